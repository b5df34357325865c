// Shared by the fuzz targets: a failed property aborts, which libFuzzer
// reports as a crash with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "framework/value.h"
#include "support/json.h"

#define MQ_FUZZ_CHECK(cond)                                                            \
  do {                                                                                 \
    if (!(cond)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

namespace mq::fuzz {

// Every string of a value, keys included, is valid UTF-8: anything else
// would be refused by the CLI.
inline bool AllStringsValid(const tf::Value& v) {
  switch (v.kind()) {
    case tf::Value::Kind::String: return json::IsValidUTF8(v.asString());
    case tf::Value::Kind::Collection:
      for (const auto& e : v.elements()) {
        if (!AllStringsValid(e)) return false;
      }
      return true;
    case tf::Value::Kind::Mapping:
      for (const auto& [k, e] : v.members()) {
        if (!json::IsValidUTF8(k) || !AllStringsValid(e)) return false;
      }
      return true;
    default: return true;
  }
}

// A type with every kind the schemas use, nested, so that one input can
// reach each branch of a decoder.
inline const tf::Type& RichType() {
  using tf::Type;
  static const Type t = [] {
    Type inner = Type::Object({{"name", Type::String()},
                               {"size", Type::Number()},
                               {"on", Type::Bool()},
                               {"tags", Type::List(Type::String())}});
    return Type::Object({{"id", Type::Number()},
                         {"name", Type::String()},
                         {"enabled", Type::Bool()},
                         {"ports", Type::List(Type::Number())},
                         {"labels", Type::Map(Type::String())},
                         {"groups", Type::Set(Type::String())},
                         {"rules", Type::List(inner)},
                         {"meta", inner},
                         {"matrix", Type::List(Type::List(Type::Number()))}});
  }();
  return t;
}

}  // namespace mq::fuzz
