// Conventions every resource and data source relies on.
#include <gtest/gtest.h>

#include "client/records.h"
#include "provider/common.h"
#include "testing/fake_panel/panel.h"

namespace mq::provider {
namespace {

// An identifier that would leave a request path segment empty has to be refused before use, with
// an error tied to the attribute; other text passes as it is.
TEST(UsableIdentifier, EmptyTextSendsNothingAndNamesTheAttribute) {
  tf::Diagnostics diags;
  // A slash is acceptable here because escaping is PathSegment's job: "br/0" becomes "br%2F0", so
  // the slash cannot split the path into two segments.
  EXPECT_TRUE(UsableIdentifier(tf::String::Known("br/0"), "interface_name", diags));
  EXPECT_EQ(client::PathSegment("br/0"), "br%2F0");
  EXPECT_TRUE(diags.empty());
  // Null is reported exactly like empty text, as a length of 0, so callers need no separate null
  // check.
  for (const auto& v : {tf::String::Known(""), tf::String::Null()}) {
    tf::Diagnostics d;
    EXPECT_FALSE(UsableIdentifier(v, "ext_relation_id", d));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d.items()[0].summary, "Invalid Attribute Value Length");
    ASSERT_TRUE(d.items()[0].path.has_value());
    EXPECT_EQ(d.items()[0].path->String(), "ext_relation_id");
    // rfind with position 0 matches only at the start, so this is a prefix test; wording after
    // "got: 0" may change freely.
    EXPECT_EQ(d.items()[0].detail.rfind("Attribute ext_relation_id string length must be at least 1, got: 0", 0), 0u);
  }
}

// The given spelling survives only when it equals the panel's text apart from letter case;
// otherwise the panel's text wins, which lets a real change show up.
TEST(KeepCaseOf, OnlyLetterCaseDifferencesKeepTheGivenSpelling) {
  struct Case {
    tf::String mine;
    std::string panel;
    tf::String want;
  };
  // The trailing space in "case-1 " counts as a difference. The \xc3\x84 and \xc3\xa4 pair differs
  // only in bit 0x20 of its second byte, so folding case by flipping that bit without checking for
  // A to Z would wrongly match it.
  const std::vector<Case> cases = {
      {tf::String::Known("Case-1"), "case-1", tf::String::Known("Case-1")},
      {tf::String::Known("Finn@Example.TEST"), "finn@example.test", tf::String::Known("Finn@Example.TEST")},
      {tf::String::Known("same"), "same", tf::String::Known("same")},
      {tf::String::Known("Case-1"), "case-2", tf::String::Known("case-2")},
      {tf::String::Known("Case-1"), "case-1 ", tf::String::Known("case-1 ")},
      {tf::String::Known("a-1"), "A_1", tf::String::Known("A_1")},                 // '-' and '_' are not one letter
      {tf::String::Known("\xc3\x84"), "\xc3\xa4", tf::String::Known("\xc3\xa4")},  // ASCII letters only
      {tf::String::Null(), "x", tf::String::Known("x")},
      {tf::String::Unknown(), "x", tf::String::Known("x")},
  };
  for (const auto& c : cases) EXPECT_EQ(KeepCaseOf(c.mine, c.panel), c.want) << c.panel;
}

// Only null and unknown fall back to 300. Known values go through without clamping, so 0 and -3
// reach the query as written.
TEST(ResultsQueryParam, DefaultsTo300) {
  EXPECT_EQ(ResultsQueryParam(tf::Int64::Null()), "results=300");
  EXPECT_EQ(ResultsQueryParam(tf::Int64::Unknown()), "results=300");
  EXPECT_EQ(ResultsQueryParam(tf::Int64::Known(25)), "results=25");
  EXPECT_EQ(ResultsQueryParam(tf::Int64::Known(0)), "results=0");
  EXPECT_EQ(ResultsQueryParam(tf::Int64::Known(-3)), "results=-3");
}

TEST(ParseImportID, GoStyleDetails) {
  struct Case {
    std::string id;
    bool ok;
    std::string detail;
  };
  // The long number is above the int64 maximum of 9223372036854775807, so it is a range error and
  // not a syntax error. The last case holds a real quote and newline, which must come out escaped
  // in both places where the ID is quoted.
  const std::vector<Case> cases = {
      {"12", true, ""},
      {"abc", false,
       "Could not parse server ID \"abc\" as an integer: strconv.ParseInt: parsing \"abc\": invalid syntax"},
      {"4.2", false,
       "Could not parse server ID \"4.2\" as an integer: strconv.ParseInt: parsing \"4.2\": invalid syntax"},
      {"99999999999999999999", false,
       "Could not parse server ID \"99999999999999999999\" as an integer: strconv.ParseInt: parsing "
       "\"99999999999999999999\": value out of range"},
      {"a\"b\n", false,
       "Could not parse server ID \"a\\\"b\\n\" as an integer: strconv.ParseInt: parsing \"a\\\"b\\n\": invalid "
       "syntax"},
  };
  for (const auto& c : cases) {
    tf::Diagnostics d;
    int64_t out = 0;
    EXPECT_EQ(ParseImportID(c.id, "Could not parse server ID ", " as an integer: ", out, d), c.ok) << c.id;
    // The only passing ID in the table is "12", hence the literal; another passing case would need
    // its own wanted value in Case.
    if (c.ok) {
      EXPECT_EQ(out, 12);
      EXPECT_TRUE(d.empty());
    } else {
      ASSERT_EQ(d.size(), 1u);
      EXPECT_EQ(d.items()[0].summary, "Invalid Import ID");
      EXPECT_EQ(d.items()[0].detail, c.detail);
    }
  }
}

// Nineteen digits is the length of a present-day Unix time in nanoseconds, so the ID here is 9 +
// 19 = 28 characters. Two calls in a row with the same parts must still differ.
TEST(TriggerID, KeyPartsThenNanoseconds) {
  std::string a = TriggerID({"5", "reboot"});
  std::string b = TriggerID({"5", "reboot"});
  ASSERT_EQ(a.rfind("5-reboot-", 0), 0u) << a;
  EXPECT_EQ(a.size(), std::string("5-reboot-").size() + 19) << a;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace mq::provider
