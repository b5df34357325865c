/*
 * Exercises the JSON record codec in both directions: Decode turns text into structs and Encode
 * turns structs into text. MQ_JSON_RECORD tables tie members to keys, and their flags decide what
 * is written for an empty member. Both calls return a result that has to be checked with ok()
 * before its value is read, and the error messages are pinned word for word. The decoding tests
 * cover raw elements, missing and null members, spare string room, key matching and number limits;
 * the encoding tests cover key order and omission, and end with a round trip.
 */
#include "support/json/codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records.h"

namespace jt {

// Puts records inside a list, which the error test needs to see how a path is named through one.
struct Envelope {
  std::vector<Sample> Data;
};
MQ_JSON_RECORD(Envelope, MQ_JSON_FIELD("data", Data))

struct Req {
  int64_t PackageID = 0;
  // Has no flag in the table, so an absent value drops the key, while a present 0 is written as
  // "memory":0.
  std::optional<int64_t> Memory;
  std::string Hostname;
  std::vector<int64_t> SSHKeys;
  bool Email = false;
  std::optional<std::vector<Inner>> Rules;
  double Amount = 0;
};
// The order of these rows is the order of the keys in the output. With kOmitEmpty an empty string
// or list drops its key; with kNullWhenAbsent an absent optional is written as null.
MQ_JSON_RECORD(Req, MQ_JSON_FIELD("packageId", PackageID), MQ_JSON_FIELD("memory", Memory),
               MQ_JSON_FIELD("hostname", Hostname, ::mq::json::kOmitEmpty),
               MQ_JSON_FIELD("sshKeys", SSHKeys, ::mq::json::kOmitEmpty), MQ_JSON_FIELD("email", Email),
               MQ_JSON_FIELD("rules", Rules, ::mq::json::kNullWhenAbsent), MQ_JSON_FIELD("amount", Amount))

}  // namespace jt

namespace {

using mq::json::Decode;
using mq::json::Encode;

struct Paged {
  int32_t Last = 0;
  // Offers the elements as text with their count, together with the member's kind and whether it
  // was there at all. A missing member and a null one both have kind Null, and only present tells
  // them apart.
  mq::json::RawElements Items;
};
MQ_JSON_RECORD(Paged, MQ_JSON_FIELD("last", Last), MQ_JSON_FIELD("items", Items))

// A RawElements field gives the same items, as exact text, as splitting the
// raw member afterwards; other kinds keep their own text.
TEST(JsonRaw, ElementsFieldSplitsWhileDecoding) {
  struct Case {
    const char* json;
    bool present;
    mq::json::Kind kind;
    size_t count;
    std::string text;
  } cases[] = {
      {R"({"last":2,"items":[ {"a" : [1, {"b":"]"}] } ,"s\u0041",  12.50e1 ,null,[ ],true
]})",
       true, mq::json::Kind::Array, 6, R"({"a" : [1, {"b":"]"}] },"s\u0041",12.50e1,null,[ ],true)"},
      {R"({"items":[]})", true, mq::json::Kind::Array, 0, ""},
      {R"({"items":null})", true, mq::json::Kind::Null, 0, "null"},
      {R"({"items":{"k":1} })", true, mq::json::Kind::Object, 0, R"({"k":1})"},
      {R"({"last":1})", false, mq::json::Kind::Null, 0, ""},
      // The last of duplicate (case-folded) keys wins.
      {R"({"items":[1],"ITEMS":[2,3]})", true, mq::json::Kind::Array, 2, "2,3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto r = mq::json::Decode<Paged>(c.json);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->Items.present, c.present);
    EXPECT_EQ(r->Items.kind, c.kind);
    EXPECT_EQ(r->Items.count, c.count);
    EXPECT_EQ(r->Items.text, c.text);
  }
  // Invalid JSON inside an item fails the whole decode.
  EXPECT_FALSE(mq::json::Decode<Paged>(R"({"items":[{"a":tru}]})").ok());
}

TEST(JsonDecode, FillsEveryKindOfField) {
  // The key "ID" is in capitals on purpose, amount is a whole number going into a double, and
  // "unknown" has no matching member and must be skipped without an error.
  auto r = Decode<jt::Sample>(R"({
    "ID": 7, "small": -3, "amount": 2, "enabled": true, "name": "a\"b",
    "cpu": {"cores": 4}, "plain": null, "keys": [1, 2], "traffic": {"used": 1},
    "data": [ 1 ], "errors": {"email": ["taken"], "name": ["a", "b"]}, "unknown": [{"x": 1}]
  })");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->ID, 7);
  EXPECT_EQ(r->Small, -3);
  EXPECT_EQ(r->Amount, 2.0);
  EXPECT_TRUE(r->Enabled);
  EXPECT_EQ(r->Name, "a\"b");
  ASSERT_TRUE(r->CPU.has_value());
  EXPECT_EQ(r->CPU->Cores, 4);
  EXPECT_EQ(r->Plain.Cores, 0);
  EXPECT_EQ(r->Keys, (std::vector<int64_t>{1, 2}));
  // Traffic and Data take the text of their value unparsed, so the spaces inside {"used": 1} and [
  // 1 ] have to survive.
  EXPECT_EQ(r->Traffic, std::optional<std::string>(R"({"used": 1})"));
  EXPECT_EQ(r->Data, "[ 1 ]");
  EXPECT_EQ(r->Errors.size(), 2u);
  EXPECT_EQ(r->Errors["name"], (std::vector<std::string>{"a", "b"}));
}

TEST(JsonDecode, MissingAndNullGiveZeroValues) {
  auto r = Decode<jt::Sample>(R"({"id":null,"name":null,"cpu":null,"keys":null,"traffic":null,
                                  "data":null})");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->ID, 0);
  EXPECT_FALSE(r->CPU.has_value());
  EXPECT_FALSE(r->Traffic.has_value());
  // A raw field keeps the member's text, whatever it is.
  EXPECT_EQ(r->Data, "null");
  auto empty = Decode<jt::Sample>("{}");
  ASSERT_TRUE(empty.ok());
  // A missing raw member leaves an empty string, whereas an explicit null gives the text "null",
  // so the two can be told apart.
  EXPECT_EQ(empty->Data, "");
  EXPECT_FALSE(empty->CPU.has_value());
  auto cpuEmpty = Decode<jt::Sample>(R"({"cpu":{}})");
  ASSERT_TRUE(cpuEmpty.ok());
  // An empty object still makes the optional present; only null or a missing key leaves it empty.
  EXPECT_TRUE(cpuEmpty->CPU.has_value());
  EXPECT_TRUE(Decode<jt::Sample>("null").ok());
}

// A string with room for the parser's padding is read where it is; one that
// must be mended (invalid UTF-8, a lone surrogate) is still decoded from a
// mended copy. Either way the outcome is that of the same text as a view.
TEST(JsonDecode, StringsWithSpareRoomDecodeLikeTheirText) {
  // The rows cover valid text, bytes that are not UTF-8, lone surrogates, a missing closing brace,
  // text after the object and a wrong type. The test does not say which of them must decode, only
  // that all three ways of passing the text agree.
  const std::string cases[] = {
      R"({"id":7,"name":"web","data":{"a":[1,2]}})",
      "{\"id\":8,\"name\":\"caf\xe9\",\"data\":\"\xff\"}",
      R"({"id":9,"name":"\ud800x","data":"\udc00"})",
      R"({"id":10,"name":"web")",
      R"({"id":11} trailing)",
      R"({"id":"12"})",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    // A view says nothing about room behind its text, so its result is the baseline for the two
    // strings.
    auto view = Decode<jt::Sample>(std::string_view(text));
    std::string exact(text);
    // This is only a request that the library may ignore. The roomy string is the one whose
    // capacity is asserted.
    exact.shrink_to_fit();
    std::string roomy;
    // Reserving first lets the assignment reuse the larger buffer, which leaves at least the
    // padding free after the text. The assertion below confirms it, since without that room the
    // loop would not try the in-place path.
    roomy.reserve(text.size() + mq::json::kDecodePadding);
    roomy = text;
    ASSERT_GE(roomy.capacity() - roomy.size(), mq::json::kDecodePadding);
    for (const std::string* s : {&exact, &roomy}) {
      auto r = Decode<jt::Sample>(*s);
      ASSERT_EQ(r.ok(), view.ok());
      if (!r.ok()) {
        EXPECT_EQ(r.error().message(), view.error().message());
        continue;
      }
      EXPECT_EQ(r->ID, view->ID);
      EXPECT_EQ(r->Name, view->Name);
      EXPECT_EQ(r->Data, view->Data);
    }
  }
}

TEST(JsonDecode, KeyMatching) {
  // Exact match wins over a case-folded one only by field; between keys the
  // later one overwrites, as each key is matched on its own.
  struct Case {
    const char* text;
    // With "ID":3 before "id":4 the result is 4, and in the reverse order it is 3. The key "i d"
    // matches no member, so the default 0 stays.
    int64_t id;
  } cases[] = {
      {R"({"id":1})", 1},        {R"({"Id":2})", 2},  {R"({"ID":3,"id":4})", 4},
      {R"({"id":4,"ID":3})", 3}, {R"({"i d":5})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = Decode<jt::Sample>(c.text);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->ID, c.id);
  }
}

// The number is quoted when the member takes numbers but not this one: 1.5, 1e2 although it equals
// 100, or 9223372036854775808, one above the int64 maximum. Where the kind itself is wrong, as for
// a number given to a bool, only the kind is named.
TEST(JsonDecode, WrongTypesFailNamingFieldAndType) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"id":"12"})", "json: cannot decode string into field Sample.id of type int64"},
      {R"({"id":1.5})", "json: cannot decode number 1.5 into field Sample.id of type int64"},
      {R"({"id":1e2})", "json: cannot decode number 1e2 into field Sample.id of type int64"},
      {R"({"id":9223372036854775808})",
       "json: cannot decode number 9223372036854775808 into field Sample.id of type int64"},
      {R"({"small":2147483648})", "json: cannot decode number 2147483648 into field Sample.small of type int32"},
      {R"({"amount":"1"})", "json: cannot decode string into field Sample.amount of type float64"},
      {R"({"enabled":1})", "json: cannot decode number into field Sample.enabled of type bool"},
      {R"({"name":5})", "json: cannot decode number into field Sample.name of type string"},
      {R"({"cpu":[]})", "json: cannot decode array into field Sample.cpu of type Inner"},
      {R"({"cpu":{"cores":true}})", "json: cannot decode bool into field Sample.cpu.cores of type int64"},
      {R"({"keys":{}})", "json: cannot decode object into field Sample.keys of type []int64"},
      {R"({"errors":[]})", "json: cannot decode array into field Sample.errors of type map[string][]string"},
      {R"({"errors":{"a":"x"}})", "json: cannot decode string into field Sample.errors of type []string"},
      {R"([1])", "json: cannot decode array into value of type Sample"},
      {R"("x")", "json: cannot decode string into value of type Sample"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = Decode<jt::Sample>(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.message);
  }
  auto list = Decode<jt::Envelope>(R"({"data":[{"id":1},{"id":"2"}]})");
  ASSERT_FALSE(list.ok());
  // The path starts at the outermost record and carries no list index, so the message does not say
  // that the second element failed.
  EXPECT_EQ(list.error().message(), "json: cannot decode string into field Envelope.data.id of type int64");
}

// The lowest int64 and int32 must be accepted; the values one past the upper ends are refused in
// the test above.
TEST(JsonDecode, LimitsOfNumbers) {
  auto r = Decode<jt::Sample>(R"({"id":-9223372036854775808,"small":-2147483648,"amount":1e300})");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->ID, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(r->Small, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(r->Amount, 1e300);
}

TEST(JsonEncode, OrderOptionalAndOmitted) {
  jt::Req req;
  req.PackageID = 3;
  // Memory, Hostname and SSHKeys leave no key, while a false email and a zero amount are still
  // written, because those rows have no flag.
  EXPECT_EQ(*Encode(req), R"({"packageId":3,"email":false,"rules":null,"amount":0})");
  req.Memory = 0;
  req.Hostname = "h";
  req.SSHKeys = {1, 2};
  req.Email = true;
  // Makes the list present but empty, so the output changes from null to [].
  req.Rules.emplace();
  req.Amount = 12.5;
  EXPECT_EQ(*Encode(req), R"({"packageId":3,"memory":0,"hostname":"h","sshKeys":[1,2],"email":true,)"
                          R"("rules":[],"amount":12.5})");
  req.Rules->push_back({9});
  // Has to come out as 0.1, not as a longer expansion of the nearest double.
  req.Amount = 0.1;
  EXPECT_EQ(*Encode(req), R"({"packageId":3,"memory":0,"hostname":"h","sshKeys":[1,2],"email":true,)"
                          R"("rules":[{"cores":9}],"amount":0.1})");
  // JSON has no way to write NaN, so Encode has to fail rather than produce text.
  req.Amount = std::nan("");
  auto bad = Encode(req);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "json: unsupported value: NaN");
}

TEST(JsonEncode, RoundTripsThroughDecode) {
  jt::Sample s;
  s.ID = std::numeric_limits<int64_t>::min();
  // Has no finite decimal form, so the exact comparison below holds only if enough digits are
  // written.
  s.Amount = 1.0 / 3;
  // The length 8 counts bytes: q, a quote, a backslash, a control character, a newline and three
  // bytes of one UTF-8 character. The quote, the backslash and the control characters all need
  // escaping in JSON.
  s.Name = std::string("q\"\\\x01\n\xe2\x82\xac", 8);
  s.Keys = {5};
  s.Traffic = R"({"used":1})";
  // Raw members must be written as JSON, not as quoted strings; otherwise the text read back would
  // gain quotes and differ.
  s.Data = "[1,2]";
  s.Errors = {{"f", {"m"}}};
  auto text = Encode(s);
  ASSERT_TRUE(text.ok());
  auto back = Decode<jt::Sample>(*text);
  ASSERT_TRUE(back.ok()) << back.error().message() << " in " << *text;
  EXPECT_EQ(back->ID, s.ID);
  EXPECT_EQ(back->Amount, s.Amount);
  EXPECT_EQ(back->Name, s.Name);
  EXPECT_EQ(back->Traffic, s.Traffic);
  EXPECT_EQ(back->Data, s.Data);
  EXPECT_EQ(back->Errors, s.Errors);
}

}  // namespace
