/*
 * Turns an argument list and an optional environment token into panel options, or into one message
 * saying why it cannot. parseCommandLine walks the arguments once and stops at the first bad one,
 * then checks rules that span several flags, so the order of flags does not affect those checks. A
 * random token is made last, when everything else has passed. The other functions build texts such
 * as the help and the remote warning. Nothing here prints, opens a file or exits; that is left to
 * the caller.
 */
#include "testing/fake_panel/cli.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace mq::fake {

namespace {

// One entry per flag: the sections keep related flags together in --help.
struct Flag {
  // helpText starts a heading whenever this differs from the entry before, so entries of one
  // section must stay adjacent or the heading appears twice.
  const char* section;
  const char* usage;
  // May span lines separated by \n, with none at the end: helpText indents every piece, and a
  // trailing \n would add a blank indented line.
  const char* text;
};

// Feeds helpText alone. parseCommandLine spells the flag names itself, so a new flag needs an
// entry here and a branch there.
constexpr Flag kFlags[] = {
    {"Listening", "--listen HOST:PORT",
     "address to listen on (default 127.0.0.1:0, where port 0 picks a free port;\n"
     "a bare PORT means 127.0.0.1:PORT). The first line on stdout is\n"
     "\"listening on http://HOST:PORT\"."},
    {"Listening", "--allow-remote",
     "allow a HOST that is not a loopback address (0.0.0.0, a LAN address);\n"
     "prints a warning. Anyone who can reach the port and knows the token can\n"
     "read the recorded requests and rewrite the panel's data."},
    {"Authentication", "--token TOKEN",
     "bearer token of the API and of the control interface (default: the\n"
     "MARQUELLON_FAKE_PANEL_TOKEN environment variable; without either, a\n"
     "random token is made and printed as \"token: TOKEN\" on the second line)."},
    {"TLS", "--tls-cert FILE",
     "certificate (chain) in PEM form: the panel speaks HTTPS, and the first line\n"
     "says https://. Goes with --tls-key."},
    {"TLS", "--tls-key FILE", "the certificate's private key in PEM form."},
    {"Data", "--seed FILE",
     "start from this seed document (JSON) instead of the built-in one;\n"
     "POST /_control/reset with an empty body goes back to it."},
    {"Data", "--print-seed", "print the built-in seed document and exit."},
    {"Testing", "--latency-ms MS",
     "answer every API request MS milliseconds (0 to 60000) after it was read,\n"
     "as a distant panel would; the control interface is never delayed\n"
     "(GET and PUT /_control/latency read and change it)."},
    {"Other", "-h, --help", "print this text and exit."},
};

// Takes digits only, which shuts out the signs and leading spaces strtol would accept. Five
// characters cap the value at 99999, so strtol cannot overflow and the 65535 test settles the
// rest. Port 0 is valid, and `port` is left alone on failure.
bool parsePort(const std::string& text, int& port) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > 65535) return false;
  port = static_cast<int>(value);
  return true;
}

// "HOST:PORT", "[V6]:PORT" or a bare "PORT".
bool parseListen(const std::string& listen, std::string& host, int& port, std::string& error) {
  // Splits at the last colon, since an IPv6 host has colons of its own: [::1]:8080 gives host
  // [::1] and port 8080, and the brackets are stripped below. A bare ::1 splits into ":" and "1";
  // the colon left in the host leads to the message about brackets.
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) {
    if (!parsePort(listen, port)) {
      error = "--listen needs HOST:PORT or PORT, not \"" + listen + "\"";
      return false;
    }
    host = "127.0.0.1";
    return true;
  }
  host = listen.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    error = "--listen: write an IPv6 address in brackets, as [::1]:PORT";
    return false;
  }
  // Catches both ":8080" and "[]:8080", as the brackets are gone by now.
  if (host.empty()) {
    error = "--listen needs a host before the port, as 127.0.0.1:PORT";
    return false;
  }
  if (!parsePort(listen.substr(colon + 1), port)) {
    error = "--listen has an invalid port in \"" + listen + "\"";
    return false;
  }
  return true;
}

}  // namespace

std::string randomToken() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop asks
    // for the remainder until all 16 are there.
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too; retrying on it could loop forever.
    if (n <= 0) throw std::runtime_error("no random source to make a token with; give --token");
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High nibble first: byte 0xa7 becomes "a7", so 16 bytes give 32 digits.
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

std::string remoteWarning(const std::string& host) {
  return "marquellon-fake-panel: warning: " + host +
         " is not a loopback address: other hosts that can reach the port and know the token "
         "can read the recorded requests and change the panel through /_control";
}

std::string helpText() {
  std::string out =
      "usage: marquellon-fake-panel [options]\n"
      "\n"
      "An in-memory stand-in for the Marquellon panel's REST API (under /api/v1), for\n"
      "testing modules that use the Marquellon provider. Its control interface under\n"
      "/_control lists the requests it received, injects faults and changes its data.\n"
      "Every request needs \"Authorization: Bearer TOKEN\". SIGTERM or SIGINT stop it\n"
      "(exit status 0).\n";
  const char* section = nullptr;
  for (const Flag& f : kFlags) {
    // Compares contents through std::string; comparing the two pointers would compare addresses,
    // and equal literals need not share one.
    if (!section || std::string(section) != f.section) {
      section = f.section;
      out += "\n" + std::string(section) + ":\n";
    }
    out += "  " + std::string(f.usage) + "\n";
    std::string text = f.text;
    size_t start = 0;
    // With "a\nb", start goes 0, 2, 4 and the loop ends after two lines. The <= lets an empty text
    // still produce one line.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out += "      " + text.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  return out;
}

CliParse parseCommandLine(const std::vector<std::string>& args, const char* envToken) {
  CliOptions o;
  // Drops whatever default the options carry, so that an empty token further down means none was
  // given. An environment token goes in first and --token overwrites it.
  o.panel.token.clear();
  if (envToken && *envToken) o.panel.token = envToken;
  bool tokenFlag = false;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // "--flag VALUE" and "--flag=VALUE"; `missing` is set when the value is
    // absent.
    bool missing = false;
    // Has three outcomes: a value; nothing with `missing` set, when this flag is the last
    // argument; nothing with `missing` clear, when the argument is another flag. For {"--token",
    // "abc"} it moves i onto "abc", so the outer loop does not read the value as a flag. Whatever
    // follows is taken, even text starting with "--". "--token=" yields an empty string, not a
    // missing value.
    auto value = [&](const std::string& flag) -> std::optional<std::string> {
      if (arg.rfind(flag + "=", 0) == 0) return arg.substr(flag.size() + 1);
      if (arg != flag) return std::nullopt;
      if (i + 1 >= args.size()) {
        missing = true;
        return std::nullopt;
      }
      return args[++i];
    };
    auto need = [&](const std::string& flag) { return CliParse{std::nullopt, flag + " needs a value"}; };

    // Each test of `missing` must directly follow the lookup of its own flag; further down the
    // chain it would blame the wrong one. A repeated flag overwrites the earlier value.
    if (auto v = value("--listen")) {
      std::string error;
      if (!parseListen(*v, o.panel.host, o.panel.port, error)) return {std::nullopt, error};
    } else if (missing) {
      return need("--listen");
    } else if (auto v = value("--token")) {
      // An explicit empty token is an error, so it never falls through to the generated one.
      if (v->empty()) return {std::nullopt, "--token must not be empty"};
      o.panel.token = *v;
      tokenFlag = true;
    } else if (missing) {
      return need("--token");
    } else if (auto v = value("--seed")) {
      if (v->empty()) return {std::nullopt, "--seed needs a file name"};
      o.panel.seedFile = *v;
    } else if (missing) {
      return need("--seed");
    } else if (auto v = value("--tls-cert")) {
      if (v->empty()) return {std::nullopt, "--tls-cert needs a file name"};
      o.panel.tlsCertFile = *v;
    } else if (missing) {
      return need("--tls-cert");
    } else if (auto v = value("--tls-key")) {
      if (v->empty()) return {std::nullopt, "--tls-key needs a file name"};
      o.panel.tlsKeyFile = *v;
    } else if (missing) {
      return need("--tls-key");
    } else if (auto v = value("--latency-ms")) {
      char* end = nullptr;
      const long ms = std::strtol(v->c_str(), &end, 10);
      // The empty check is needed because strtol leaves `end` at the terminator for "" as well.
      // "12x" stops at x, and a number too large for long comes back as LONG_MAX, which the upper
      // bound refuses.
      if (v->empty() || *end != '\0' || ms < 0 || ms > 60000)
        return {std::nullopt, "--latency-ms must be 0 to 60000"};
      o.panel.latencyMs = static_cast<int>(ms);
    } else if (missing) {
      return need("--latency-ms");
    } else if (arg == "--allow-remote") {
      o.panel.allowRemote = true;
    } else if (arg == "--print-seed") {
      o.printSeed = true;
    } else if (arg == "-h" || arg == "--help") {
      // Parsing continues after this, so "--help --bogus" is still an error; the caller sees
      // `help` only when the whole line is usable.
      o.help = true;
    } else {
      return {std::nullopt, "unknown argument \"" + arg + "\""};
    }
  }

  if (o.panel.tlsCertFile.empty() != o.panel.tlsKeyFile.empty())
    return {std::nullopt, "--tls-cert and --tls-key go together"};
  // Waits until the loop is done so that --allow-remote may come after --listen.
  if (!o.panel.allowRemote && !isLoopbackHost(o.panel.host))
    return {std::nullopt, "refusing to listen on " + o.panel.host +
                              ", which is not a loopback address (give --allow-remote to do it anyway)"};
  // Help and the seed listing need no token, so they work even without a random source. Otherwise
  // randomToken may throw, and the exception leaves this function.
  if (o.panel.token.empty() && !tokenFlag && !o.help && !o.printSeed) {
    o.panel.token = randomToken();
    o.tokenGenerated = true;
  }
  return {std::move(o), ""};
}

}  // namespace mq::fake
