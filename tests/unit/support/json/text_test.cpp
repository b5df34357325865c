/*
 * Checks the text helpers that work below the JSON grammar: UTF-8 validation, replacement of
 * invalid bytes, and recognition of number text. Both tests are tables, so a new case is one more
 * entry.
 */
#include "support/json/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonText, MendsInvalidUTF8) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    bool valid;
    // Valid input comes back unchanged. Otherwise each rejected byte gets its own U+FFFD, not each
    // sequence: the cut-off pair e2 82 gives two.
    std::string mended;
  } cases[] = {
      {"", true, ""},
      {"plain \xc3\xa9\xf0\x9f\x98\x80", true, "plain \xc3\xa9\xf0\x9f\x98\x80"},
      {"a\xff"
       "b",
       false, "a" + fffd + "b"},
      {"\xc3", false, fffd},                                   // cut short at the end
      {"\xc0\xaf", false, fffd + fffd},                        // overlong
      {"\xed\xa0\x80", false, fffd + fffd + fffd},             // an encoded surrogate
      {"\xf4\x90\x80\x80", false, fffd + fffd + fffd + fffd},  // past U+10FFFF
      {"x\xe2\x82", false, "x" + fffd + fffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(mq::json::IsValidUTF8(c.in), c.valid);
    EXPECT_EQ(mq::json::ToValidUTF8(c.in), c.mended);
    // Mended text must itself pass validation, whatever went in.
    EXPECT_TRUE(mq::json::IsValidUTF8(mq::json::ToValidUTF8(c.in)));
  }
}

TEST(JsonText, NumberText) {
  // Wider than JSON's own number grammar, which refuses "+1", ".5" and "5."; length is no limit
  // either, as the 30-digit entry shows.
  for (const char* s :
       {"0", "-1", "+1", "12.50", ".5", "5.", "1e9", "1E+9", "-2.5e-3", "123456789012345678901234567890"}) {
    EXPECT_TRUE(mq::json::IsNumberText(s)) << s;
  }
  // A digit is required in the mantissa and, after an "e", in the exponent; blanks, hex and names
  // are refused.
  for (const char* s : {"", "-", ".", "e5", "1e", "1e+", "1.2.3", "1 ", " 1", "0x10", "NaN", "Infinity", "1,5"}) {
    EXPECT_FALSE(mq::json::IsNumberText(s)) << s;
  }
}

}  // namespace
