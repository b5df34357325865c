// Command-line flags of the provider executable, parsed the way Go's flag
// package parses them, so the binary behaves like every other provider
// binary users and scripts already know.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mq::plugin {

struct Flags {
  bool debug = false;
};

struct FlagParse {
  enum class Outcome { kOk, kHelp, kError };
  Outcome outcome = Outcome::kOk;
  Flags flags;
  // For kError: the complaint printed before the usage text.
  std::string error;
};

// Parses the arguments after the program name. Parsing stops at the first
// argument that is not a flag, or after "--"; everything after is ignored.
FlagParse ParseFlags(const std::vector<std::string>& args);

// The usage text: the flag and its help sentence.
std::string Usage(std::string_view program);

}  // namespace mq::plugin
