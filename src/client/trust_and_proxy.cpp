/*
 * Works out from environment variables and the local filesystem which root certificates to trust
 * and which proxy, if any, a request should use. Both halves read the environment through an
 * EnvLookup, and certificate paths are tested through a FileProbe; ProcessEnv and RealFiles are
 * the versions backed by the real process. FindTrustRoots returns its findings in a TrustRoots,
 * with an explanation in missing when they are unusable. ProxySelector parses its variables once,
 * in the constructor; For then picks the proxy for a target and asks IsDirect whether the parsed
 * exceptions bypass it.
 */
#include "client/trust_and_proxy.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "client/url.h"

namespace mq::client {

std::string ProcessEnv(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable and an empty one both come back as "", and the callers treat them alike. The
  // null check is needed because a std::string cannot be built from a null pointer.
  return v ? v : "";
}

FileProbe RealFiles() {
  return {
      [](const std::string& p) {
        struct stat st {};
        // stat follows symbolic links, so a link to a bundle passes as a regular file.
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), R_OK) == 0;
      },
      [](const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      },
  };
}

// Joins with ':', the separator FindTrustRoots splits SSL_CERT_DIR on; no directories gives "".
std::string TrustRoots::DirList() const {
  std::string out;
  for (const auto& d : dirs) {
    if (!out.empty()) out += ':';
    out += d;
  }
  return out;
}

std::string TrustRoots::Describe() const {
  std::string out;
  if (store) out = "the system store";
  // The separator depends on whether something was written before: the store plus /a.pem reads
  // "the system store, file /a.pem", the file alone "file /a.pem".
  if (!file.empty()) out += (out.empty() ? "file " : ", file ") + file;
  for (const auto& d : dirs) {
    if (!out.empty()) out += ", ";
    out += "directory " + d;
  }
  return out;
}

TrustRoots FindTrustRoots(const EnvLookup& env, const FileProbe& files, SystemRoots system) {
  TrustRoots roots;
  // With a system store, SSL_CERT_FILE adds to the store rather than replacing it, and
  // SSL_CERT_DIR is not consulted.
  if (system == SystemRoots::kStore) {
    const std::string certFile = env("SSL_CERT_FILE");
    if (certFile.empty()) {
      roots.store = true;
    } else if (files.isFile(certFile)) {
      roots.store = true;
      roots.file = certFile;
    } else {
      // store stays false here, so a mistyped path is reported instead of quietly falling back to
      // the store alone.
      roots.missing = "SSL_CERT_FILE names " + certFile +
                      ", which is not a readable file: set it to a PEM file of CA certificates, or unset it to "
                      "trust the system's certificate store alone";
    }
    return roots;
  }
  std::vector<std::string> fileList, dirList;
  const std::string certFile = env("SSL_CERT_FILE");
  const std::string certDir = env("SSL_CERT_DIR");
  // Each variable replaces only its own built-in list: with just SSL_CERT_FILE set, the usual
  // directories are still searched.
  if (!certFile.empty()) fileList.push_back(certFile);
  else fileList.assign(kCertFiles.begin(), kCertFiles.end());
  if (!certDir.empty()) {
    size_t start = 0;
    // Empty parts are skipped, so "/a::/b" gives /a and /b. After the last part start becomes size
    // + 1, which ends the loop.
    while (start <= certDir.size()) {
      size_t colon = certDir.find(':', start);
      if (colon == std::string::npos) colon = certDir.size();
      if (colon > start) dirList.push_back(certDir.substr(start, colon - start));
      start = colon + 1;
    }
  } else {
    dirList.assign(kCertDirs.begin(), kCertDirs.end());
  }

  // The first readable file wins, while every existing directory below is kept.
  for (const auto& f : fileList) {
    if (files.isFile(f)) {
      roots.file = f;
      break;
    }
  }
  for (const auto& d : dirList) {
    if (files.isDir(d)) roots.dirs.push_back(d);
  }
  if (roots.empty()) {
    std::string looked;
    if (!certFile.empty()) looked = "SSL_CERT_FILE names " + certFile + ", which is not a readable file";
    else looked = "none of " + std::to_string(kCertFiles.size()) + " usual CA bundles exists";
    if (!certDir.empty()) looked += "; SSL_CERT_DIR names no existing directory";
    else looked += " nor /etc/ssl/certs or /etc/pki/tls/certs";
    roots.missing = "no trusted root certificates found (" + looked +
                    "): set SSL_CERT_FILE to a PEM file of CA certificates, or SSL_CERT_DIR to a directory "
                    "of them";
  }
  return roots;
}

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    // Only ASCII letters change, whatever the locale, and the length stays the same, which For
    // relies on when it cuts a scheme by position.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string FirstSet(const EnvLookup& env, const char* upper, const char* lower) {
  std::string v = env(upper);
  // An empty upper-case variable does not switch the setting off; the lower-case one is then used.
  return v.empty() ? env(lower) : v;
}

// An IPv4 or IPv6 address as 16 bytes (IPv4 mapped into IPv6).
bool ParseIP(std::string_view text, unsigned char out[16]) {
  std::string s(text);
  in_addr v4{};
  if (::inet_pton(AF_INET, s.c_str(), &v4) == 1) {
    std::memset(out, 0, 10);
    out[10] = out[11] = 0xff;
    std::memcpy(out + 12, &v4, 4);
    return true;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
    std::memcpy(out, &v6, 16);
    return true;
  }
  return false;
}

bool IsV4(const unsigned char ip[16]) {
  static const unsigned char prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return std::memcmp(ip, prefix, 12) == 0;
}

bool IsLoopback(const unsigned char ip[16]) {
  if (IsV4(ip)) return ip[12] == 127;
  static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::memcmp(ip, one, 16) == 0;
}

// bits counts over the 16-byte form and must be 0 to 128. For 108 bits, 13 whole bytes are
// compared, then the top 4 bits of the next under mask 0xf0. The early return for rest == 0 also
// keeps 128 bits from reading a[16], past the end.
bool PrefixEqual(const unsigned char a[16], const unsigned char b[16], int bits) {
  int full = bits / 8, rest = bits % 8;
  if (std::memcmp(a, b, static_cast<size_t>(full)) != 0) return false;
  if (rest == 0) return true;
  unsigned char mask = static_cast<unsigned char>(0xff << (8 - rest));
  return (a[full] & mask) == (b[full] & mask);
}

// "host:port" or "[v6]:port" split as Go's net.SplitHostPort does for a
// NO_PROXY entry; false when the entry has no port.
bool SplitHostPort(std::string_view entry, std::string_view& host, std::string_view& port) {
  if (!entry.empty() && entry.front() == '[') {
    size_t close = entry.find(']');
    if (close == std::string_view::npos || close + 1 >= entry.size() || entry[close + 1] != ':') return false;
    // "[::1]:8080" gives host "::1" and port "8080".
    host = entry.substr(1, close - 1);
    port = entry.substr(close + 2);
    return true;
  }
  size_t colon = entry.rfind(':');
  if (colon == std::string_view::npos || entry.find(':') != colon) return false;  // bare IPv6
  host = entry.substr(0, colon);
  port = entry.substr(colon + 1);
  return true;
}

std::string DefaultPort(std::string_view scheme) { return scheme == "https" ? "443" : "80"; }

}  // namespace

ProxySelector::ProxySelector(const EnvLookup& env) {
  httpProxy_ = FirstSet(env, "HTTP_PROXY", "http_proxy");
  httpsProxy_ = FirstSet(env, "HTTPS_PROXY", "https_proxy");
  cgi_ = !env("REQUEST_METHOD").empty();
  const std::string noProxy = FirstSet(env, "NO_PROXY", "no_proxy");

  size_t start = 0;
  while (!noProxy.empty() && start <= noProxy.size()) {
    size_t comma = noProxy.find(',', start);
    if (comma == std::string::npos) comma = noProxy.size();
    std::string entry = Lower(Trim(std::string_view(noProxy).substr(start, comma - start)));
    start = comma + 1;
    if (!entry.empty()) {
      if (entry == "*") {
        // Parsing can stop because IsDirect checks all_ before it looks at either list.
        all_ = true;
        return;
      }
      IPEntry ip{};
      if (size_t slash = entry.find('/'); slash != std::string::npos) {
        // A CIDR block; anything else with a slash is no host and skipped.
        std::string_view bits = std::string_view(entry).substr(slash + 1);
        int n = 0;
        bool digits = !bits.empty() && bits.size() <= 3;
        for (char c : bits) digits = digits && c >= '0' && c <= '9', n = n * 10 + (c - '0');
        if (digits && ParseIP(std::string_view(entry).substr(0, slash), ip.addr)) {
          bool v4 = IsV4(ip.addr) && entry.find(':') == std::string::npos;
          int max = v4 ? 32 : 128;
          if (n <= max) {
            ip.bits = v4 ? 96 + n : n;
            ips_.push_back(ip);
          }
        }
      } else {
        // host starts as the whole entry because SplitHostPort leaves its outputs alone when there
        // is no port; the empty port then matches any port.
        std::string_view host = entry, port;
        if (SplitHostPort(entry, host, port) && host.empty()) host = {};
        if (!host.empty()) {
          if (ParseIP(host, ip.addr)) {
            ip.bits = 128;
            ip.port = std::string(port);
            ips_.push_back(ip);
          } else {
            std::string name(host);
            // "*.example.com" becomes ".example.com" and covers subdomains only, while plain
            // "example.com" gets the same suffix plus matchesItself, so it covers the host as
            // well.
            if (name.starts_with("*.")) name.erase(0, 1);
            NameEntry e{name, false, std::string(port)};
            if (name.front() != '.') {
              e.matchesItself = true;
              e.suffix = "." + name;
            }
            names_.push_back(std::move(e));
          }
        }
      }
    }
  }
}

bool ProxySelector::IsDirect(std::string_view rawHost, std::string_view port) const {
  const std::string host = Lower(Trim(rawHost));
  // localhost and loopback addresses go direct whatever NO_PROXY says.
  if (host == "localhost") return true;
  unsigned char ip[16];
  const bool isIP = ParseIP(host, ip);
  if (isIP && IsLoopback(ip)) return true;
  if (all_) return true;
  // A literal address is tested against address entries only, and a host name against name entries
  // only; names are not resolved here.
  if (isIP) {
    for (const auto& e : ips_) {
      if (PrefixEqual(e.addr, ip, e.bits) && (e.port.empty() || e.port == port)) return true;
    }
    return false;
  }
  for (const auto& e : names_) {
    // The suffix begins with a dot, so "example.com" does not match "notexample.com"; substr(1)
    // drops that dot to compare the name itself.
    bool hit = host.ends_with(e.suffix) || (e.matchesItself && host == std::string_view(e.suffix).substr(1));
    if (hit && (e.port.empty() || e.port == port)) return true;
  }
  return false;
}

Result<std::string> ProxySelector::For(std::string_view scheme, std::string_view host, std::string_view port) const {
  // An empty result means connect directly. Schemes other than http use the HTTPS proxy.
  const std::string& configured = scheme == "https" ? httpsProxy_ : scheme == "http" ? httpProxy_ : httpsProxy_;
  if (configured.empty()) return std::string();
  // Under CGI a client's Proxy header arrives as HTTP_PROXY, so the value may not be the
  // operator's.
  if (scheme == "http" && cgi_) {
    return Error::New("refusing to use HTTP_PROXY value in CGI environment (REQUEST_METHOD is set)");
  }
  // Filling in the port lets an entry such as "example.com:443" match an https target given
  // without one.
  const std::string effectivePort = port.empty() ? DefaultPort(scheme) : std::string(port);
  if (IsDirect(host, effectivePort)) return std::string();

  // A value without a scheme ("proxy:3128") is an http proxy.
  std::string url = configured.find("://") == std::string::npos ? "http://" + configured : configured;
  const std::string proxyScheme = Lower(url.substr(0, url.find("://")));
  std::string_view authority = std::string_view(url).substr(url.find("://") + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  const char* name = scheme == "http" ? "HTTP_PROXY" : "HTTPS_PROXY";
  if (authority.empty() || authority.front() == ':') {
    return Error::New(std::string("invalid proxy address in ") + name + " \"" + RedactURL(configured) +
                      "\": no host");
  }
  if (proxyScheme == "http" || proxyScheme == "https" || proxyScheme == "socks5h") return url;
  // A socks5 proxy resolves the target's name itself, as socks5h means to
  // libcurl.
  if (proxyScheme == "socks5") return "socks5h" + url.substr(6);
  return Error::New(std::string("invalid proxy address in ") + name + " \"" + RedactURL(configured) +
                    "\": scheme \"" + proxyScheme + "\" is not supported (http, https, socks5 or socks5h)");
}

}  // namespace mq::client
