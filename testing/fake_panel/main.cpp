// marquellon-fake-panel: the fake panel as a process, for the demo and for
// tests driven from a shell.
//
//   marquellon-fake-panel [--listen 127.0.0.1:PORT] [--token T] [--seed FILE]
//                         [--tls-cert FILE --tls-key FILE] [--latency-ms MS]
//
// With a certificate and its key (PEM files) it speaks HTTPS.
// The token may also come from MARQUELLON_FAKE_PANEL_TOKEN. With port 0 a
// free port is chosen; the first line on stdout always names the address.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "testing/fake_panel/panel.h"

namespace {

int usage(const char* why) {
  std::cerr << "marquellon-fake-panel: " << why << "\n"
            << "usage: marquellon-fake-panel [--listen 127.0.0.1:PORT] [--token TOKEN] [--seed FILE]\n"
            << "                             [--tls-cert FILE --tls-key FILE] [--latency-ms MS]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  mq::fake::PanelOptions options;
  if (const char* env = std::getenv("MARQUELLON_FAKE_PANEL_TOKEN"); env && *env) options.token = env;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* flag) -> const char* {
      std::string prefix = std::string(flag) + "=";
      if (arg.rfind(prefix, 0) == 0) return argv[i] + prefix.size();
      if (arg == flag && i + 1 < argc) return argv[++i];
      return nullptr;
    };
    if (const char* v = value("--listen")) {
      std::string listen = v;
      auto colon = listen.rfind(':');
      if (colon == std::string::npos) return usage("--listen needs HOST:PORT");
      std::string host = listen.substr(0, colon);
      if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
      char* end = nullptr;
      long port = std::strtol(listen.c_str() + colon + 1, &end, 10);
      if (*end != '\0' || colon + 1 == listen.size() || port < 0 || port > 65535)
        return usage("--listen has an invalid port");
      if (!mq::fake::isLoopbackHost(host)) return usage("refusing to listen on a non-loopback address");
      options.host = host;
      options.port = static_cast<int>(port);
    } else if (const char* v = value("--token")) {
      options.token = v;
    } else if (const char* v = value("--seed")) {
      options.seedFile = v;
    } else if (const char* v = value("--tls-cert")) {
      options.tlsCertFile = v;
    } else if (const char* v = value("--tls-key")) {
      options.tlsKeyFile = v;
    } else if (const char* v = value("--latency-ms")) {
      char* end = nullptr;
      long ms = std::strtol(v, &end, 10);
      if (*v == '\0' || *end != '\0' || ms < 0 || ms > 60000) return usage("--latency-ms must be 0 to 60000");
      options.latencyMs = static_cast<int>(ms);
    } else if (arg == "-h" || arg == "--help") {
      usage("an in-memory stand-in for the Marquellon panel API");
      return 0;
    } else {
      return usage(("unknown argument " + arg).c_str());
    }
  }
  if (options.token.empty()) return usage("the token must not be empty");
  if (options.tlsCertFile.empty() != options.tlsKeyFile.empty())
    return usage("--tls-cert and --tls-key go together");

  // Block the stop signals before the server starts its threads, so that
  // only the sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    mq::fake::Panel panel(options);
    std::printf("listening on %s\n", panel.baseURL().c_str());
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
