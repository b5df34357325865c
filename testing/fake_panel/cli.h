// The command line of marquellon-fake-panel, kept apart from main() so that
// tests can parse argument lists without starting a process.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "testing/fake_panel/panel.h"

namespace mq::fake {

struct CliOptions {
  PanelOptions panel;
  // No --token and no MARQUELLON_FAKE_PANEL_TOKEN: the token was made up at
  // start and is printed after the address.
  bool tokenGenerated = false;
  bool help = false;
  bool printSeed = false;
};

struct CliParse {
  std::optional<CliOptions> options;  // set when the arguments are usable
  std::string error;                  // otherwise, why not
};

// Parses the arguments after the program name. `envToken` is the value of
// MARQUELLON_FAKE_PANEL_TOKEN (null when unset). Generates the token when
// none is given.
CliParse parseCommandLine(const std::vector<std::string>& args, const char* envToken);

// The text of --help.
std::string helpText();

// 32 hex digits from the system's random source; throws std::runtime_error
// when there is none.
std::string randomToken();

// The warning printed when the panel listens on an address other hosts can
// reach.
std::string remoteWarning(const std::string& host);

}  // namespace mq::fake
