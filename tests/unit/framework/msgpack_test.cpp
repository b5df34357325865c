/*
 * Pins the msgpack coding of values to exact bytes in both directions, and checks how stored JSON
 * state is read. Decoding is led by a type, so the same bytes may be accepted for one type and
 * refused for another. The tables hold handwritten input, which catches a mistake that an encoder
 * and decoder might share and a round trip would miss. Malformed msgpack must give an error,
 * whereas the JSON reader accepts attributes the type no longer has.
 */
#include "framework/msgpack.h"

#include <gtest/gtest.h>

#include "framework/json_state.h"

namespace mq::tf {
namespace {

// Takes ints because a byte such as 0xc0 would be a narrowing error in a list of signed chars.
// Appending one at a time also keeps zero bytes, which a C string would end at.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s += static_cast<char>(c);
  return s;
}

// Shared by the nested decoding case and the round trip, so both cover a map, a list of objects
// and scalars inside one object.
Type ServerType() {
  return Type::Object({{"id", Type::Number()},
                       {"name", Type::String()},
                       {"tags", Type::Map(Type::String())},
                       {"ok", Type::Bool()},
                       {"list", Type::List(Type::Object({{"port", Type::String()}}))}});
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  Type type;
  Value want;
};

// The type decides what a number may look like: the string "12" decodes to the number 12 when a
// number is wanted. An integral float32 must equal the integer 2, and a 20-digit number must keep
// all its digits.
TEST(Msgpack, DecodesGoldenBytes) {
  const std::vector<DecodeCase> cases = {
      {"nil", Bytes({0xc0}), Type::String(), Value::Null()},
      {"plain unknown", Bytes({0xd4, 0x00, 0x00}), Type::String(), Value::Unknown()},
      // A refined unknown: extension 12 holding a map of refinements.
      {"refined unknown", Bytes({0xc7, 0x03, 0x0c, 0x81, 0x01, 0xc3}), Type::String(), Value::Unknown()},
      {"positive fixint", Bytes({0x2a}), Type::Number(), Value::Int(42)},
      {"negative fixint", Bytes({0xff}), Type::Number(), Value::Int(-1)},
      {"uint16", Bytes({0xcd, 0x10, 0x00}), Type::Number(), Value::Int(4096)},
      {"int64 min", Bytes({0xd3, 0x80, 0, 0, 0, 0, 0, 0, 0}), Type::Number(), Value::Int(INT64_MIN)},
      {"float64", Bytes({0xcb, 0x40, 0x25, 0, 0, 0, 0, 0, 0}), Type::Number(), Value::Float(10.5)},
      {"float32 integral", Bytes({0xca, 0x40, 0x00, 0x00, 0x00}), Type::Number(), Value::Int(2)},
      {"number as string", Bytes({0xa2, '1', '2'}), Type::Number(), Value::Int(12)},
      {"huge number as string", Bytes({0xb4, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0',
                                       '1',  '2', '3', '4', '5', '6', '7', '8', '9', '0'}),
       Type::Number(), Value::Num(Number::Decimal("12345678901234567890"))},
      {"string", Bytes({0xa2, 'h', 'i'}), Type::String(), Value::String("hi")},
      {"bool", Bytes({0xc3}), Type::Bool(), Value::Bool(true)},
      {"nested object", Bytes({0x85, 0xa2, 'i',  'd',  0x05, 0xa4, 'n',  'a',  'm', 'e', 0xc0, 0xa4, 't', 'a',
                               'g',  's',  0x81, 0xa1, 'a',  0xa1, 'b',  0xa2, 'o', 'k', 0xd4, 0,    0,   0xa4,
                               'l',  'i',  's',  't',  0x91, 0x81, 0xa4, 'p',  'o', 'r', 't',  0xa2, '2', '2'}),
       ServerType(),
       Value::Object({{"id", Value::Int(5)},
                      {"name", Value::Null()},
                      {"tags", Value::Object({{"a", Value::String("b")}})},
                      {"ok", Value::Unknown()},
                      {"list", Value::List({Value::Object({{"port", Value::String("22")}})})}})},
  };
  for (const auto& c : cases) {
    auto got = msgpack::Decode(c.bytes, c.type);
    // Asserted before the result is used, as a failed decode has no value to compare.
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// An object must hold each attribute of its type exactly once. Counting entries is not enough: id
// given twice makes two entries, as many as the type has, yet name is missing.
TEST(Msgpack, RejectsMalformedInput) {
  const Type obj = Type::Object({{"id", Type::Number()}, {"name", Type::String()}});
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"missing attribute", Bytes({0x81, 0xa2, 'i', 'd', 0x01})},
      // Two entries, as many as the attributes, but one of them twice.
      {"repeated attribute in place of another", Bytes({0x82, 0xa2, 'i', 'd', 0x01, 0xa2, 'i', 'd', 0x02})},
      {"missing attribute out of order",
       Bytes({0x82, 0xa4, 'n', 'a', 'm', 'e', 0xc0, 0xa4, 'n', 'a', 'm', 'e', 0xc0})},
      {"extra attribute", Bytes({0x83, 0xa2, 'i', 'd', 0x01, 0xa4, 'n', 'a', 'm', 'e', 0xc0, 0xa1, 'x', 0xc0})},
      {"wrong type", Bytes({0x82, 0xa2, 'i', 'd', 0xa1, 'x', 0xa4, 'n', 'a', 'm', 'e', 0xc0})},
      {"truncated", Bytes({0x82, 0xa2, 'i'})},
      {"trailing bytes", Bytes({0xc0, 0xc0})},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_FALSE(msgpack::Decode(bytes, obj).ok()) << name;
  }
}

TEST(Msgpack, EncodesSmallestIntegersAndRoundTrips) {
  EXPECT_EQ(msgpack::Encode(Value::Int(5)), Bytes({0x05}));
  // One below -32, the lowest value that fits in a single byte, so it needs a marker and one more
  // byte.
  EXPECT_EQ(msgpack::Encode(Value::Int(-33)), Bytes({0xd0, 0xdf}));
  // 300 is 0x012c, too big for one byte, so two follow the marker, high byte first.
  EXPECT_EQ(msgpack::Encode(Value::Int(300)), Bytes({0xcd, 0x01, 0x2c}));
  EXPECT_EQ(msgpack::Encode(Value::Unknown()), Bytes({0xd4, 0x00, 0x00}));
  EXPECT_EQ(msgpack::Encode(Value::Float(10.5)), Bytes({0xcb, 0x40, 0x25, 0, 0, 0, 0, 0, 0}));
  // Beyond the range of int64, so it goes out as a string; 0xb4 is 0xa0 plus the length of 20
  // digits.
  EXPECT_EQ(msgpack::Encode(Value::Num(Number::Decimal("12345678901234567890")))[0], '\xb4');

  // Picks values that need longer forms, such as a 300-character string, whose length doesn't fit
  // in one byte. The null map and the empty list must come back as different things.
  const Value v = Value::Object({{"id", Value::Int(1234567890123LL)},
                                 {"name", Value::String(std::string(300, 'x'))},
                                 {"tags", Value::Null()},
                                 {"ok", Value::Bool(false)},
                                 {"list", Value::List({})}});
  auto back = msgpack::Decode(msgpack::Encode(v), ServerType());
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(*back, v);
}

// State may have been stored under another schema: an attribute the type lacks is skipped and one
// the state lacks becomes null. Here removed_long_ago vanishes and added is null.
TEST(JSONState, DecodesWithCurrentSchemaIgnoringRemovedAttributes) {
  const Type t = Type::Object({{"id", Type::Number()}, {"name", Type::String()}, {"added", Type::Bool()}});
  auto v = ValueFromJSON(R"({"id": 7, "name": "web", "removed_long_ago": [1, 2]})", t);
  ASSERT_TRUE(v.ok()) << v.error().message();
  EXPECT_EQ(*v, Value::Object({{"id", Value::Int(7)}, {"name", Value::String("web")}, {"added", Value::Null()}}));

  // Leniency ends at the type: a string for a bool is an error, as is text that isn't JSON.
  EXPECT_FALSE(ValueFromJSON(R"({"id": "seven"})", Type::Object({{"id", Type::Bool()}})).ok());
  EXPECT_FALSE(ValueFromJSON("{not json", t).ok());
}

}  // namespace
}  // namespace mq::tf
