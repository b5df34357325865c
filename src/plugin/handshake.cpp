/*
 * Checks what the CLI passed at start-up and builds the text that is sent back to it or shown to a
 * person. The checks return an Error that carries the whole message; the builders only join
 * strings and leave the printing to their caller. DebugInstructions takes the text of ReattachJson
 * and quotes it for the chosen shells.
 */
#include "plugin/handshake.h"

#include <charconv>
#include <vector>

#include "support/json.h"

namespace mq::plugin {
namespace {

// ReattachJson puts the result straight between colons and commas, so the quotes must come from
// here.
std::string JsonString(std::string_view s) {
  std::string out;
  json::AppendQuoted(out, s);
  return out;
}

// std::from_chars skips no leading blanks, and the check for a fully used item would refuse
// trailing ones, so "5, 6" needs its items stripped.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

Status CheckProviderAddress(std::string_view address) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t slash = address.find('/', start);
    // With no further slash the length is npos and the part runs to the end. "a/b/" thus gives
    // three parts with the last one empty, and is refused like "a//b".
    parts.push_back(address.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  bool ok = parts.size() == 3;
  for (auto p : parts) ok = ok && !p.empty();
  if (!ok) {
    return Error::New("invalid provider address \"" + std::string(address) +
                      "\": expected three non-empty parts, hostname/namespace/type");
  }
  return {};
}

Status CheckMagicCookie(const char* cookie) {
  // The null test comes first because a string_view must not be built from a null pointer.
  if (cookie != nullptr && std::string_view(cookie) == kMagicCookieValue) return {};
  return Error::New(
      "this program is a provider plugin for Terraform and OpenTofu and is not meant to be run "
      "directly; the CLI starts it when a configuration uses the provider (start it with -debug "
      "to attach a debugger)");
}

Result<int> NegotiateProtocolVersion(const char* offered, int ours) {
  if (offered == nullptr || *offered == '\0') return ours;
  std::string_view rest(offered);
  std::string valid;
  while (true) {
    size_t comma = rest.find(',');
    std::string_view item = Trim(rest.substr(0, comma));
    int v = 0;
    auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    // The number must fill the item: "6x" parses as 6 but stops at the x, so it is skipped, as is
    // a value too large for int. With "5, x,6" and ours 6, the 5 is noted for the message, x is
    // dropped and 6 is returned.
    if (ec == std::errc() && end == item.data() + item.size() && !item.empty()) {
      if (v == ours) return ours;
      if (!valid.empty()) valid += ", ";
      valid += std::string(item);
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return Error::New("the CLI accepts plugin protocol version(s) " + (valid.empty() ? std::string("(none)") : valid) +
                    ", but this provider speaks only version " + std::to_string(ours) +
                    "; use Terraform 1.0 or newer, or OpenTofu");
}

std::string HandshakeLine(int protocolVersion, const ListenAddress& at, std::string_view certBase64) {
  // An empty certificate still leaves its bar in place, so the line has six fields either way, as
  // in "1|6|unix|/tmp/p|grpc|".
  std::string line = std::to_string(kCoreProtocolVersion) + "|" + std::to_string(protocolVersion) + "|" + at.network +
                     "|" + at.address + "|grpc|" + std::string(certBase64);
  line += '\n';
  return line;
}

std::string ReattachJson(std::string_view address, int protocolVersion, long pid, const ListenAddress& at) {
  // Test must be true: without it the CLI treats the process as its own,
  // assumes protocol 5 and may end it after one run.
  return "{" + JsonString(address) +
         ":{\"Protocol\":\"grpc\",\"ProtocolVersion\":" + std::to_string(protocolVersion) +
         ",\"Pid\":" + std::to_string(pid) + ",\"Test\":true,\"Addr\":{\"Network\":" + JsonString(at.network) +
         ",\"String\":" + JsonString(at.address) + "}}}";
}

std::string ShellQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Nothing can be escaped inside POSIX single quotes, so this closes the string, adds a
      // double-quoted single quote and opens it again: it's becomes 'it'"'"'s'.
      out += "'\"'\"'";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string PowerShellQuote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    out += c;
    // The quote was already copied above, so this second one makes the pair: it's becomes 'it''s'.
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

std::string DebugInstructions(std::string_view address, int protocolVersion, long pid, const ListenAddress& at,
                              Shells shells) {
  std::string text = "Provider " + std::string(address) + " is running in debug mode (pid " + std::to_string(pid) +
                     ").\n";
  const std::string reattach = ReattachJson(address, protocolVersion, pid, at);
  if (shells == Shells::kWindows) {
    // Command Prompt's set takes everything between its quotes as it is;
    // PowerShell's single quotes only need theirs doubled.
    text +=
        "To use it, run the line for your shell in the shell where you run tofu or terraform; they "
        "will talk to this process instead of starting the provider themselves:\n\n";
    text += "Command Prompt:\tset \"TF_REATTACH_PROVIDERS=" + reattach + "\"\n";
    text += "PowerShell:\t$env:TF_REATTACH_PROVIDERS=" + PowerShellQuote(reattach) + "\n\n";
  } else {
    text +=
        "To use it, run this line in the shell where you run tofu or terraform; they will talk to "
        "this process instead of starting the provider themselves:\n\n";
    text += "export TF_REATTACH_PROVIDERS=" + ShellQuote(reattach) + "\n\n";
  }
  text += "Press Ctrl-C to stop the provider.\n";
  return text;
}

}  // namespace mq::plugin
