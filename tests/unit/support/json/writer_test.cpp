/*
 * Checks JSON output at two levels: quoting a single string, and a chained writer that builds
 * nested values into one text. Callers only open, close and supply keys and values; the expected
 * strings show the writer placing commas and colons itself. Quoted results are also parsed back
 * with the tree reader.
 */
#include "support/json/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "support/json/document.h"
#include "support/json/text.h"

namespace {

TEST(JsonWriter, QuotingKeepsOutputValid) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\t\r\n\x1f", R"("\t\r\n\u001f")"},
      {"\xc3\xa9\xf0\x9f\x98\x80", "\"\xc3\xa9\xf0\x9f\x98\x80\""},
      {"bad\xff\xc3", R"("bad\ufffd\ufffd")"},
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate
  };
  for (const auto& c : cases) {
    std::string out;
    // The text is appended to the target, so each case starts with a fresh string.
    mq::json::AppendQuoted(out, c.in);
    EXPECT_EQ(out, c.out);
    EXPECT_TRUE(mq::json::Document::Parse(out).ok()) << out;
  }
  mq::json::Writer w;
  w.BeginObject().Key("a").BeginArray().Value(int64_t{1}).Null().Value("x").EndArray();
  // Raw inserts its argument unquoted, yet it still counts as the value of "c".
  w.Key("b").BeginObject().EndObject().Key("c").Raw("[true]").EndObject();
  EXPECT_EQ(w.str(), R"({"a":[1,null,"x"],"b":{},"c":[true]})");
}

TEST(JsonWriter, NumbersAndNesting) {
  mq::json::Writer w;
  // The extremes of both 64-bit types must be written digit for digit, which a detour through
  // double would lose.
  w.BeginArray().Value(std::numeric_limits<uint64_t>::max());
  w.Value(std::numeric_limits<int64_t>::min()).Value(int32_t{-7}).Value(true).Value(1.5);
  w.BeginArray().EndArray().BeginObject().Key("k").BeginArray().Null().EndArray().EndObject();
  w.EndArray();
  EXPECT_TRUE(w.ok());
  EXPECT_EQ(w.str(), R"([18446744073709551615,-9223372036854775808,-7,true,1.5,[],{"k":[null]}])");
  // JSON has no infinity, so the writer records an error instead of throwing; check ok() after the
  // last value, not only midway.
  w.Value(std::numeric_limits<double>::infinity());
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(w.errorText(), "json: unsupported value: +Inf");
}

}  // namespace
