// The pieces of the go-plugin start-up conversation that are plain text:
// the environment the CLI sets, the handshake line and the debug-mode
// reattach instructions. Kept apart from the server so they can be checked
// without starting one.
#pragma once

#include <string>
#include <string_view>

#include "support/error.h"

namespace mq::plugin {

inline constexpr std::string_view kMagicCookieKey = "TF_PLUGIN_MAGIC_COOKIE";
inline constexpr std::string_view kMagicCookieValue =
    "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2";
inline constexpr int kCoreProtocolVersion = 1;

// Where the plugin listens, as the handshake and the reattach settings name
// it: network "unix" and a socket path, or "tcp" and "127.0.0.1:<port>"
// (Windows).
struct ListenAddress {
  std::string network;
  std::string address;
};

// The shells whose syntax the debug instructions use.
enum class Shells { kPosix, kWindows };
#ifdef _WIN32
inline constexpr Shells kNativeShells = Shells::kWindows;
#else
inline constexpr Shells kNativeShells = Shells::kPosix;
#endif

// A registry address is host/namespace/type, all three non-empty.
Status CheckProviderAddress(std::string_view address);

// `cookie` is the variable's value, or nullptr when it is not set.
Status CheckMagicCookie(const char* cookie);

// Picks `ours` from the comma-separated list the CLI offers in
// PLUGIN_PROTOCOL_VERSIONS (nullptr or empty: the CLI did not say, so ours is
// assumed). Entries that are not numbers are skipped as the CLI's own server
// library skips them.
Result<int> NegotiateProtocolVersion(const char* offered, int ours);

// "1|<version>|<network>|<address>|grpc|<cert>\n"
std::string HandshakeLine(int protocolVersion, const ListenAddress& at, std::string_view certBase64);

// The TF_REATTACH_PROVIDERS value for one provider listening at `at`.
std::string ReattachJson(std::string_view address, int protocolVersion, long pid, const ListenAddress& at);

// `s` as one single-quoted word of a POSIX shell.
std::string ShellQuote(std::string_view s);

// `s` as one single-quoted string of PowerShell.
std::string PowerShellQuote(std::string_view s);

// What debug mode prints: how to point the CLI at this process, in the
// syntax of the given shells (Windows: Command Prompt and PowerShell).
std::string DebugInstructions(std::string_view address, int protocolVersion, long pid, const ListenAddress& at,
                              Shells shells = kNativeShells);

}  // namespace mq::plugin
