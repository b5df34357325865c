/*
 * Checks the tree reader: a text is parsed into a document whose root hands out elements by
 * iteration or by key. Parse returns a result, so tests of good input assert ok() before using the
 * value. The last test gives the same broken texts to two further readers and expects all three to
 * refuse them.
 */
#include "support/json/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records.h"
#include "support/json/codec.h"
#include "support/json/raw.h"

namespace {

using mq::json::Decode;
using mq::json::Kind;

TEST(JsonDocument, WalksValuesInDocumentOrder) {
  auto doc = mq::json::Document::Parse(R"({"b":1,"a":[true,null,"x\n\u00e9",-5,18446744073709551615,1.5],"b":{}})");
  ASSERT_TRUE(doc.ok()) << doc.error().message();
  auto root = doc->root();
  ASSERT_EQ(root.kind(), Kind::Object);
  // Repeated keys are kept as separate members: "b" counts twice, giving 3 for two distinct names.
  EXPECT_EQ(root.size(), 3u);
  std::vector<std::string> keys;
  for (auto [k, v] : root.members()) keys.emplace_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b"}));
  // The last of repeated keys wins, as for records.
  EXPECT_EQ(root.get("b")->kind(), Kind::Object);
  auto arr = *root.get("a");
  std::vector<mq::json::Element> items;
  for (auto e : arr.elements()) items.push_back(e);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_TRUE(items[0].asBool());
  EXPECT_TRUE(items[1].isNull());
  EXPECT_EQ(items[2].asString(), "x\n\xc3\xa9");
  EXPECT_TRUE(items[3].isInt64());
  EXPECT_EQ(items[3].asInt64(), -5);
  // 18446744073709551615 is 2^64-1, past the int64 maximum, so it has to be reported as unsigned
  // only.
  EXPECT_FALSE(items[4].isInt64());
  EXPECT_TRUE(items[4].isUint64());
  EXPECT_EQ(items[4].asUint64(), 18446744073709551615u);
  EXPECT_FALSE(items[5].isInt64());
  EXPECT_EQ(items[5].asDouble(), 1.5);
  EXPECT_FALSE(root.get("missing").has_value());
}

TEST(JsonDocument, ElementsOutliveAMove) {
  auto doc = mq::json::Document::Parse(R"({"k":"v"})");
  ASSERT_TRUE(doc.ok());
  mq::json::Document moved = std::move(doc).value();
  // The root is taken from the new owner, so the lookup must work without the moved-from result.
  EXPECT_EQ(moved.root().get("k")->asString(), "v");
}

// The three readers (tree, raw text, records) reject the same broken texts.
TEST(JsonDocument, RejectsInvalidText) {
  for (const char* text : {"", "  ", "{", "{} x", "[1,]", "{\"a\":tru}", "\"\\x\"", "[1] [2]"}) {
    SCOPED_TRACE(text);
    auto doc = mq::json::Document::Parse(text);
    EXPECT_FALSE(doc.ok());
    auto raw = mq::json::RawArrayElements(text);
    EXPECT_FALSE(raw.ok());
    auto dec = Decode<jt::Sample>(text);
    EXPECT_FALSE(dec.ok());
  }
  EXPECT_EQ(Decode<jt::Sample>("").error().message(), "unexpected end of JSON input");
}

}  // namespace
