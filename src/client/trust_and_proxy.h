// Where HTTPS trust roots and proxies come from: the environment and the
// places Linux distributions keep their CA bundles, looked up the way Go
// programs (the CLI, other providers) do, so that one setting serves all.
//
// Both lookups take the environment and the file system as functions, so
// that every layout can be tried without changing the machine.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace mq::client {

// The value of an environment variable, "" when unset.
using EnvLookup = std::function<std::string(const char* name)>;

struct FileProbe {
  std::function<bool(const std::string&)> isFile;  // an existing, readable regular file
  std::function<bool(const std::string&)> isDir;   // an existing directory
};

// The process environment and the real file system.
std::string ProcessEnv(const char* name);
FileProbe RealFiles();

// CA bundles, the first existing one is used: Debian, Ubuntu and Alpine;
// Fedora and RHEL; openSUSE; OpenELEC; CentOS and RHEL 7; Alpine.
inline constexpr std::array<const char*, 6> kCertFiles = {
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/ssl/ca-bundle.pem",
    "/etc/pki/tls/cacert.pem",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
    "/etc/ssl/cert.pem",
};
// Directories of certificates, every existing one is used.
inline constexpr std::array<const char*, 2> kCertDirs = {"/etc/ssl/certs", "/etc/pki/tls/certs"};

// Where the system keeps its trust roots: files and directories (Linux,
// the lists above), or a certificate store of its own (Windows, which the
// TLS library reads; macOS's keychain, client/keychain_roots.h), as Go
// programs find them.
enum class SystemRoots { kFiles, kStore };
#if defined(_WIN32) || defined(__APPLE__)
inline constexpr SystemRoots kSystemRoots = SystemRoots::kStore;
#else
inline constexpr SystemRoots kSystemRoots = SystemRoots::kFiles;
#endif

struct TrustRoots {
  bool store = false;             // the system's certificate store
  std::string file;               // a PEM bundle; "" for none
  std::vector<std::string> dirs;  // directories with hashed certificate names
  // Why nothing was found, for the error of an https request.
  std::string missing;

  bool empty() const { return !store && file.empty() && dirs.empty(); }
  std::string DirList() const;   // joined with ":"
  std::string Describe() const;  // "file /a, directory /b" ("the system store, file /a")
};

// kFiles: SSL_CERT_FILE, when set, replaces the list of bundles;
// SSL_CERT_DIR (a ":"-separated list), when set, replaces the list of
// directories. Each setting stands on its own: a bundle from SSL_CERT_FILE
// is used together with the default directories that exist.
// kStore: the system's store, and SSL_CERT_FILE's bundle beside it (a
// private CA); SSL_CERT_FILE set to what is not a readable file is an error,
// as on Linux.
TrustRoots FindTrustRoots(const EnvLookup& env, const FileProbe& files, SystemRoots system = kSystemRoots);

// The proxy settings of the environment: HTTPS_PROXY for https requests,
// HTTP_PROXY for http ones, NO_PROXY for the hosts reached directly; upper
// case first, lower case when that is unset or empty.
//
// NO_PROXY is a comma-separated list of:
//   "*"                      every host is reached directly;
//   an IP address or CIDR    "10.1.2.3", "10.0.0.0/8", "::1", "[fd00::1]:8443";
//   a host name              "example.com" matches it and every name below it;
//   ".example.com"           (or "*.example.com") only the names below it;
//   any of these with ":PORT" only requests to that port (the scheme's
//                            default port when the URL names none).
// Entries are trimmed and compared ignoring case; empty ones are skipped. A
// CIDR entry takes no port. "localhost" and loopback addresses are always
// reached directly. In a CGI environment (REQUEST_METHOD set) HTTP_PROXY may
// come from a request header and is refused.
class ProxySelector {
 public:
  explicit ProxySelector(const EnvLookup& env);

  // The proxy for a request to scheme://host:port (host without brackets,
  // port as decimal text, "" for the scheme's default), as a URL libcurl
  // takes: "" for a direct connection.
  Result<std::string> For(std::string_view scheme, std::string_view host, std::string_view port) const;

 private:
  struct IPEntry {
    unsigned char addr[16];
    int bits;          // prefix length over 128 bits (v4 mapped into v6)
    std::string port;  // "" = any
  };
  struct NameEntry {
    std::string suffix;  // ".example.com"
    bool matchesItself;  // the entry was "example.com", not ".example.com"
    std::string port;
  };
  bool IsDirect(std::string_view host, std::string_view port) const;

  std::string httpProxy_, httpsProxy_;
  bool cgi_ = false;
  bool all_ = false;
  std::vector<IPEntry> ips_;
  std::vector<NameEntry> names_;
};

}  // namespace mq::client
