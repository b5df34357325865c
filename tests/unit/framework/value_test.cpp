#include "framework/value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mq::tf {
namespace {

std::vector<std::string> Names(const Value::Members& m) {
  std::vector<std::string> out;
  for (const auto& [name, _] : m) out.push_back(name);
  return out;
}

// Members keep name order whatever order they are added in, since the
// encoders write them as they iterate and lookups search them by name.
TEST(ValueMembers, KeepNameOrderAndMapSemantics) {
  Value::Members m;
  EXPECT_TRUE(m.Emplace("b", Value::Int(1)).second);
  EXPECT_TRUE(m.Emplace("d", Value::Int(2)).second);
  EXPECT_TRUE(m.Emplace("a", Value::Int(3)).second);
  m.InsertOrAssign("c", Value::Int(4));
  m["e"];  // added as null
  EXPECT_EQ(Names(m), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

  // Emplace keeps what is there; InsertOrAssign and [] replace it.
  EXPECT_FALSE(m.Emplace("b", Value::Int(9)).second);
  EXPECT_EQ(m.find("b")->second, Value::Int(1));
  m.InsertOrAssign("d", Value::String("x"));
  m["a"] = Value::Bool(true);
  EXPECT_EQ(Value::Object(m).debugString(), R"({"a":true,"b":1,"c":4,"d":"x","e":null})");

  EXPECT_EQ(m.find("ab"), m.end());
  EXPECT_EQ(m.find(""), m.end());
  EXPECT_FALSE(m.contains("zz"));
  EXPECT_EQ(m.Erase("c"), 1u);
  EXPECT_EQ(m.Erase("c"), 0u);
  EXPECT_EQ(Names(m), (std::vector<std::string>{"a", "b", "d", "e"}));

  // A list of members reads as a map's would: sorted, the first of a name kept.
  Value::Members listed{{"y", Value::Int(1)}, {"x", Value::Int(2)}, {"y", Value::Int(3)}};
  EXPECT_EQ(Value::Object(listed).debugString(), R"({"x":2,"y":1})");
  EXPECT_EQ(listed, (Value::Members{{"x", Value::Int(2)}, {"y", Value::Int(1)}}));
  EXPECT_NE(listed, (Value::Members{{"x", Value::Int(2)}}));
}

}  // namespace
}  // namespace mq::tf
