// marquellon-fake-panel: the fake panel as a process, for module tests in
// CI, the demo and tests driven from a shell. See --help (cli.cpp) and
// docs/guides/testing-modules.md.
//
// Standard output carries "listening on http(s)://HOST:PORT" as its first line
// and, when the token was made up, "token: TOKEN" as its second; nothing
// else is printed there, so scripts can read both.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "testing/fake_panel/cli.h"
#include "testing/fake_panel/panel.h"

int main(int argc, char** argv) {
  using namespace mq::fake;
  CliParse parsed;
  try {
    parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                              std::getenv("MARQUELLON_FAKE_PANEL_TOKEN"));
  } catch (const std::exception& e) {
    std::cerr << "marquellon-fake-panel: " << e.what() << "\n";
    return 1;
  }
  if (!parsed.options) {
    std::cerr << "marquellon-fake-panel: " << parsed.error << "\n"
              << "Run marquellon-fake-panel --help for the options.\n";
    return 2;
  }
  const CliOptions& options = *parsed.options;
  if (options.help) {
    std::cout << helpText();
    return 0;
  }
  if (options.printSeed) {
    std::cout << defaultSeed();
    return 0;
  }

  // Block the stop signals before the server starts its threads, so that
  // only the sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (!isLoopbackHost(options.panel.host)) std::cerr << remoteWarning(options.panel.host) << "\n";
  try {
    Panel panel(options.panel);
    std::printf("listening on %s\n", panel.baseURL().c_str());
    if (options.tokenGenerated) std::printf("token: %s\n", panel.token().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&stopSignals, &received);
    panel.stop();
  } catch (const std::exception& e) {
    std::cerr << "marquellon-fake-panel: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
