/*
 * Turns a kind into the lowercase word used in decode error messages.
 */
#include "support/json/kind.h"

namespace mq::json {

std::string_view KindName(Kind k) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Bool: return "bool";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  // Reached only for a value outside the six enumerators.
  return "value";
}

}  // namespace mq::json
