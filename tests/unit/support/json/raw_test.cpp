/*
 * Checks the readers that slice JSON without decoding it: one splits an array into elements, the
 * other finds one member of an object. Both return a result that must be ok() before use, holding
 * views into the input, so the text has to outlive them.
 */
#include "support/json/raw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(JsonRaw, ArrayElementsAreExactText) {
  std::string text = "[ {\"a\" : 1 } ,\"s\\u0041\",  12.50e1 ,null,[ ],true\n]";
  auto r = mq::json::RawArrayElements(text);
  ASSERT_TRUE(r.ok()) << r.error().message();
  std::vector<std::string> got(r->begin(), r->end());
  EXPECT_EQ(got, (std::vector<std::string>{"{\"a\" : 1 }", "\"s\\u0041\"", "12.50e1", "null", "[ ]", "true"}));
  // Views point into the caller's text.
  EXPECT_EQ((*r)[0].data(), text.data() + 2);

  // A null, even with blanks around it, counts as an empty array, while an object is an error.
  auto null = mq::json::RawArrayElements(" null ");
  ASSERT_TRUE(null.ok());
  EXPECT_TRUE(null->empty());
  auto obj = mq::json::RawArrayElements("{}");
  ASSERT_FALSE(obj.ok());
  EXPECT_EQ(obj.error().message(), "json: cannot decode object into value of type array");
}

TEST(JsonRaw, MemberTextAndCaseFolding) {
  auto r = mq::json::RawMember(R"({"data" : [1, 2] , "x":0, "DATA":{"k": "v"} })", "data");
  ASSERT_TRUE(r.ok());
  // Names match without regard to case and the last match wins, so "DATA" replaces the earlier
  // "data". The first star opens the result, the second the optional.
  EXPECT_EQ(**r, R"({"k": "v"})");
  // An absent member is a success with an empty optional; a text that is not an object is a
  // failure.
  auto missing = mq::json::RawMember(R"({"x":1})", "data");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
  EXPECT_FALSE(mq::json::RawMember("[1]", "data").ok());

  // Invalid UTF-8 is checked for structure only: the member comes back as
  // the caller's own bytes, at the right place.
  std::string bad = "{\"n\":\"\xff\xfe\",\"data\":[\"\xc3\",1]}";
  // The two invalid bytes still count as one each, which puts the opening bracket at offset 17.
  auto kept = mq::json::RawMember(bad, "data");
  ASSERT_TRUE(kept.ok()) << kept.error().message();
  ASSERT_TRUE(kept->has_value());
  EXPECT_EQ(**kept, "[\"\xc3\",1]");
  EXPECT_EQ((*kept)->data(), bad.data() + 17);
}

}  // namespace
