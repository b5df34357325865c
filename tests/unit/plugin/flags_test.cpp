/*
 * Checks command-line parsing, the usage text and the log line format against fixed expected
 * strings. The largest part is a table that runs ParseFlags on an argument list and compares the
 * outcome, then whichever field that outcome makes meaningful. The tests share no set-up, though
 * the log test changes the time zone of the whole process.
 */
#include "plugin/flags.h"

#include <gtest/gtest.h>

#include "plugin/golog.h"

namespace mq::plugin {
namespace {

using Outcome = FlagParse::Outcome;

// debug is compared for kOk alone and error for kError alone; in other rows their values have no
// effect.
struct FlagCase {
  std::vector<std::string> args;
  Outcome outcome;
  bool debug;
  std::string error;  // expected complaint for kError
};

// A later flag overrides an earlier one, so -debug followed by -debug=0 ends false. An undefined
// flag is reported with one dash and without its value, so --port=1 becomes -port, while a syntax
// error quotes the argument whole.
TEST(ParseFlags, FollowsGoFlagSyntax) {
  const FlagCase cases[] = {
      {{}, Outcome::kOk, false, ""},
      {{"-debug"}, Outcome::kOk, true, ""},
      {{"--debug"}, Outcome::kOk, true, ""},
      {{"-debug=true"}, Outcome::kOk, true, ""},
      {{"-debug=1"}, Outcome::kOk, true, ""},
      {{"-debug=T"}, Outcome::kOk, true, ""},
      {{"-debug=false"}, Outcome::kOk, false, ""},
      {{"--debug=False"}, Outcome::kOk, false, ""},
      {{"-debug", "-debug=0"}, Outcome::kOk, false, ""},
      // A bool flag never takes the next argument as its value: "false" is
      // the first positional argument and is ignored.
      {{"-debug", "false"}, Outcome::kOk, true, ""},
      // Flags end at the first positional argument or at "--".
      {{"serve", "-debug"}, Outcome::kOk, false, ""},
      {{"--", "-debug"}, Outcome::kOk, false, ""},
      {{"-", "-debug"}, Outcome::kOk, false, ""},
      {{"-debug", "extra", "-unknown"}, Outcome::kOk, true, ""},
      {{"-h"}, Outcome::kHelp, false, ""},
      {{"-help"}, Outcome::kHelp, false, ""},
      {{"--help"}, Outcome::kHelp, false, ""},
      {{"-debug", "-h"}, Outcome::kHelp, false, ""},
      {{"-verbose"}, Outcome::kError, false, "flag provided but not defined: -verbose"},
      {{"-debug", "--port=1"}, Outcome::kError, false, "flag provided but not defined: -port"},
      {{"-debug=yes"}, Outcome::kError, false, "invalid boolean value \"yes\" for -debug: parse error"},
      {{"-debug="}, Outcome::kError, false, "invalid boolean value \"\" for -debug: parse error"},
      {{"---debug"}, Outcome::kError, false, "bad flag syntax: ---debug"},
      {{"-=x"}, Outcome::kError, false, "bad flag syntax: -=x"},
  };
  for (const auto& c : cases) {
    std::string label;
    // Brackets show where each argument ends: "-debug" and "false" are labelled [-debug][false].
    for (const auto& a : c.args) label += "[" + a + "]";
    FlagParse p = ParseFlags(c.args);
    EXPECT_EQ(p.outcome, c.outcome) << label;
    if (c.outcome == Outcome::kOk) {
      EXPECT_EQ(p.flags.debug, c.debug) << label;
    }
    if (c.outcome == Outcome::kError) {
      EXPECT_EQ(p.error, c.error) << label;
    }
  }
}

TEST(Usage, NamesTheFlagAndItsHelp) {
  EXPECT_EQ(Usage("/bin/prov"),
            "Usage of /bin/prov:\n"
            "  -debug\n"
            "    \tset to true to run the provider with support for debuggers like gdb\n");
}

TEST(GoLogLine, LocalTimeStampThenText) {
  // GoLogLine formats in local time, so the zone is fixed before comparing; tzset makes the C
  // library reread TZ.
  setenv("TZ", "UTC", 1);
  tzset();
  // 2024-02-29 23:59:58 UTC
  EXPECT_EQ(GoLogLine("serve failed: boom", 1709251198), "2024/02/29 23:59:58 serve failed: boom\n");
  // A trailing newline is not doubled.
  EXPECT_EQ(GoLogLine("x\n", 0), "1970/01/01 00:00:00 x\n");
}

}  // namespace
}  // namespace mq::plugin
