/*
 * Walks the arguments once from the left, strips one or two dashes, splits at the first '=' and
 * compares the name with the ones known here. A help request or an error ends the walk at once, so
 * later arguments are not looked at. A repeated -debug overwrites the earlier value.
 */
#include "plugin/flags.h"

namespace mq::plugin {
namespace {

// Go's strconv.ParseBool accepts exactly these spellings.
bool ParseGoBool(std::string_view s, bool* out) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) return *out = true, true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) return *out = false, true;
  }
  return false;
}

FlagParse Fail(std::string message) {
  FlagParse p;
  p.outcome = FlagParse::Outcome::kError;
  p.error = std::move(message);
  return p;
}

}  // namespace

FlagParse ParseFlags(const std::vector<std::string>& args) {
  FlagParse result;
  for (const std::string& arg : args) {
    // A lone "-" or an empty string is too short to be a flag and counts as positional.
    if (arg.size() < 2 || arg[0] != '-') break;  // first positional argument
    std::string_view name(arg);
    name.remove_prefix(1);
    if (name[0] == '-') {
      name.remove_prefix(1);
      if (name.empty()) break;  // "--" ends the flags
    }
    // "---x" arrives here as "-x" and "-=1" as "=1".
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return Fail("bad flag syntax: " + arg);
    }
    std::string_view value;
    bool hasValue = false;
    if (auto eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (name == "debug") {
      bool v = true;
      // A bare -debug leaves v true, while "-debug=" has an empty value that matches no spelling
      // and fails. In "-debug false" the second word is positional, so debug stays true.
      if (hasValue && !ParseGoBool(value, &v)) {
        return Fail("invalid boolean value \"" + std::string(value) + "\" for -debug: parse error");
      }
      result.flags.debug = v;
      continue;
    }
    if (name == "h" || name == "help") {
      result.outcome = FlagParse::Outcome::kHelp;
      return result;
    }
    return Fail("flag provided but not defined: -" + std::string(name));
  }
  return result;
}

std::string Usage(std::string_view program) {
  return "Usage of " + std::string(program) +
         ":\n"
         "  -debug\n"
         "    \tset to true to run the provider with support for debuggers like gdb\n";
}

}  // namespace mq::plugin
