// The kinds of JSON value, shared by the document tree, the raw-text helpers
// and the record codec.
#pragma once

#include <string_view>

namespace mq::json {

enum class Kind { Null, Bool, Number, String, Array, Object };

// "null", "bool", "number", "string", "array", "object".
std::string_view KindName(Kind k);

}  // namespace mq::json
