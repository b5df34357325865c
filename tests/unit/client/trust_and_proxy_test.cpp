// Trust roots and proxies from the environment, against fake file systems
// and environments.
#include "client/trust_and_proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace mq::client {
namespace {

// The lambda owns its copy of the map, so the lookup stays valid after the argument is gone. A
// name that is not in the map gives "", just like one set to "", so the code under test cannot
// tell unset from empty.
EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

// Two separate predicates, the first for files and the second for directories. A listed file does
// not imply its parent: "/etc/ssl/certs/ca-certificates.crt" alone leaves "/etc/ssl/certs" absent,
// which is why some rows expect a file and no directory.
FileProbe Files(const std::set<std::string>& files, const std::set<std::string>& dirs) {
  return {[files](const std::string& p) { return files.count(p) > 0; },
          [dirs](const std::string& p) { return dirs.count(p) > 0; }};
}

// A fake machine and what is to be found on it. An empty `wantFile` means that no file is
// expected. `wantDirs` is a vector because the order of the directories found is compared as well.
struct RootsCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::set<std::string> files, dirs;
  std::string wantFile;
  std::vector<std::string> wantDirs;
};

TEST(TrustRoots, LayoutsAndSettings) {
  const std::set<std::string> debianDirs = {"/etc/ssl/certs"};
  // File and directories are settled separately: an SSL_CERT_FILE that does not exist leaves the
  // file empty, yet /etc/ssl/certs is still found. SSL_CERT_DIR is split at its colons:
  // "/a::/b:/missing" gives /a, an empty part, /b and /missing, of which the empty part and the
  // directory that does not exist are dropped, leaving /a and /b.
  const RootsCase cases[] = {
      {"Debian, Ubuntu",
       {},
       {"/etc/ssl/certs/ca-certificates.crt"},
       debianDirs,
       "/etc/ssl/certs/ca-certificates.crt",
       {"/etc/ssl/certs"}},
      {"Fedora, RHEL",
       {},
       {"/etc/pki/tls/certs/ca-bundle.crt"},
       {"/etc/pki/tls/certs"},
       "/etc/pki/tls/certs/ca-bundle.crt",
       {"/etc/pki/tls/certs"}},
      {"openSUSE", {}, {"/etc/ssl/ca-bundle.pem"}, {}, "/etc/ssl/ca-bundle.pem", {}},
      {"OpenELEC", {}, {"/etc/pki/tls/cacert.pem"}, {}, "/etc/pki/tls/cacert.pem", {}},
      {"CentOS, RHEL 7",
       {},
       {"/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"},
       {},
       "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
       {}},
      {"Alpine without the Debian-style link", {}, {"/etc/ssl/cert.pem"}, {}, "/etc/ssl/cert.pem", {}},
      // The order of the list decides, not the order of the file system.
      {"first of the list wins",
       {},
       {"/etc/ssl/cert.pem", "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/certs/ca-certificates.crt"},
       {},
       "/etc/ssl/certs/ca-certificates.crt",
       {}},
      {"both directories",
       {},
       {},
       {"/etc/ssl/certs", "/etc/pki/tls/certs"},
       "",
       {"/etc/ssl/certs", "/etc/pki/tls/certs"}},
      {"SSL_CERT_FILE replaces the list",
       {{"SSL_CERT_FILE", "/opt/ca.pem"}},
       {"/opt/ca.pem", "/etc/ssl/certs/ca-certificates.crt"},
       debianDirs,
       "/opt/ca.pem",
       {"/etc/ssl/certs"}},
      {"SSL_CERT_FILE missing: no fallback to the list",
       {{"SSL_CERT_FILE", "/opt/none.pem"}},
       {"/etc/ssl/certs/ca-certificates.crt"},
       debianDirs,
       "",
       {"/etc/ssl/certs"}},
      {"SSL_CERT_DIR list replaces the directories",
       {{"SSL_CERT_DIR", "/a::/b:/missing"}},
       {"/etc/ssl/certs/ca-certificates.crt"},
       {"/a", "/b", "/etc/ssl/certs"},
       "/etc/ssl/certs/ca-certificates.crt",
       {"/a", "/b"}},
      {"empty settings count as unset",
       {{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}},
       {"/etc/ssl/cert.pem"},
       {},
       "/etc/ssl/cert.pem",
       {}},
      {"nothing at all", {}, {}, {}, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrustRoots r = FindTrustRoots(Env(c.env), Files(c.files, c.dirs));
    EXPECT_EQ(r.file, c.wantFile);
    EXPECT_EQ(r.dirs, c.wantDirs);
    // Ties the two together for every row: an empty result must come with a reason in `missing`,
    // and a usable one must leave it "".
    EXPECT_EQ(r.empty(), r.missing != "") << r.missing;
  }
}

// Looks for fragments of the message instead of the whole text, so its wording may change around
// them.
TEST(TrustRoots, NoneFoundSaysWhatToSet) {
  TrustRoots r = FindTrustRoots(Env({}), Files({}, {}));
  EXPECT_TRUE(r.empty());
  EXPECT_NE(r.missing.find("no trusted root certificates found"), std::string::npos) << r.missing;
  EXPECT_NE(r.missing.find("SSL_CERT_FILE"), std::string::npos) << r.missing;

  // Both settings are given and neither path exists, so one message has to explain both: the file
  // by its path, the directories as a group.
  r = FindTrustRoots(Env({{"SSL_CERT_FILE", "/opt/ca.pem"}, {"SSL_CERT_DIR", "/opt/certs"}}), Files({}, {}));
  EXPECT_NE(r.missing.find("SSL_CERT_FILE names /opt/ca.pem"), std::string::npos) << r.missing;
  EXPECT_NE(r.missing.find("SSL_CERT_DIR names no existing directory"), std::string::npos) << r.missing;

  // One directory without any file is enough, and the description then names just the directory.
  r = FindTrustRoots(Env({}), Files({}, {"/etc/ssl/certs"}));
  EXPECT_EQ(r.DirList(), "/etc/ssl/certs");
  EXPECT_EQ(r.Describe(), "directory /etc/ssl/certs");
}

// Windows: the system's store, SSL_CERT_FILE beside it; the Linux places
// play no part.
TEST(TrustRoots, SystemStoreWithCertFileBeside) {
  // Both Linux places exist in this fake system, so a search of them would show up in `file` or
  // `dirs` below.
  const auto linuxFiles = Files({"/etc/ssl/certs/ca-certificates.crt"}, {"/etc/ssl/certs"});
  TrustRoots r = FindTrustRoots(Env({}), linuxFiles, SystemRoots::kStore);
  EXPECT_TRUE(r.store);
  EXPECT_EQ(r.file, "");
  EXPECT_TRUE(r.dirs.empty());
  EXPECT_EQ(r.Describe(), "the system store");

  // SSL_CERT_DIR names a directory that does exist here, so an empty `dirs` shows that the setting
  // is ignored in this mode, not that the directory was not found.
  r = FindTrustRoots(Env({{"SSL_CERT_FILE", "C:/ca/private.pem"}, {"SSL_CERT_DIR", "/etc/ssl/certs"}}),
                     Files({"C:/ca/private.pem"}, {"/etc/ssl/certs"}), SystemRoots::kStore);
  EXPECT_TRUE(r.store);
  EXPECT_EQ(r.file, "C:/ca/private.pem");
  EXPECT_TRUE(r.dirs.empty());
  EXPECT_EQ(r.Describe(), "the system store, file C:/ca/private.pem");

  // A CA the user asked for and cannot have is an error, not a silent
  // fallback to the store alone.
  r = FindTrustRoots(Env({{"SSL_CERT_FILE", "C:/ca/none.pem"}}), linuxFiles, SystemRoots::kStore);
  // Holds although this mode has a store to offer: the unusable file makes the whole result empty.
  EXPECT_TRUE(r.empty());
  EXPECT_NE(r.missing.find("SSL_CERT_FILE names C:/ca/none.pem, which is not a readable file"), std::string::npos)
      << r.missing;
}

// `want` covers three results: a proxy URL, a direct connection, or a failure whose message must
// contain the given text.
struct ProxyCase {
  const char* name;
  std::map<std::string, std::string> env;
  std::string url;   // scheme://host[:port] of the request
  std::string want;  // "" = direct; "error: text" = fails with text
};

TEST(ProxySelector, FollowsTheEnvironment) {
  // The proxies have different hosts, so the result shows which variable was used: sp comes from
  // HTTPS_PROXY, p from HTTP_PROXY.
  const std::map<std::string, std::string> both = {{"HTTPS_PROXY", "http://sp:3128"},
                                                   {"HTTP_PROXY", "http://p:3128"}};
  // Copies `both` and adds or replaces entries. Since a proxy is then set for either scheme, an
  // empty result in a NO_PROXY row comes from the exemption and not from a missing proxy.
  auto with = [&](const std::map<std::string, std::string>& extra) {
    auto m = both;
    for (auto& [k, v] : extra) m[k] = v;
    return m;
  };
  const ProxyCase cases[] = {
      {"nothing set", {}, "https://panel.example.com", ""},
      {"https uses HTTPS_PROXY", both, "https://panel.example.com", "http://sp:3128"},
      {"http uses HTTP_PROXY", both, "http://panel.example.com", "http://p:3128"},
      {"https never uses HTTP_PROXY", {{"HTTP_PROXY", "http://p:3128"}}, "https://panel.example.com", ""},
      {"lower case", {{"https_proxy", "http://low:1"}}, "https://panel.example.com", "http://low:1"},
      {"upper case wins",
       {{"HTTPS_PROXY", "http://up:1"}, {"https_proxy", "http://low:1"}},
       "https://panel.example.com",
       "http://up:1"},
      {"empty upper case falls back",
       {{"HTTPS_PROXY", ""}, {"https_proxy", "http://low:1"}},
       "https://panel.example.com",
       "http://low:1"},
      {"no scheme means http",
       {{"HTTPS_PROXY", "proxy.corp:8080"}},
       "https://panel.example.com",
       "http://proxy.corp:8080"},
      {"credentials kept",
       {{"HTTPS_PROXY", "http://u:pw@proxy:8080"}},
       "https://panel.example.com",
       "http://u:pw@proxy:8080"},
      {"https proxy", {{"HTTPS_PROXY", "https://proxy:8443"}}, "https://panel.example.com", "https://proxy:8443"},
      {"socks5 resolves remotely",
       {{"HTTPS_PROXY", "socks5://s:1080"}},
       "https://panel.example.com",
       "socks5h://s:1080"},
      {"unknown scheme",
       {{"HTTPS_PROXY", "ftp://p:21"}},
       "https://panel.example.com",
       "error: scheme \"ftp\" is not supported"},
      {"password not shown",
       {{"HTTPS_PROXY", "ftp://u:secret@p:21"}},
       "https://panel.example.com",
       "error: \"ftp://u:xxxxx@p:21\""},
      {"no host", {{"HTTPS_PROXY", "http://:3128"}}, "https://panel.example.com", "error: no host"},
      {"CGI refuses HTTP_PROXY", with({{"REQUEST_METHOD", "GET"}}), "http://panel.example.com",
       "error: refusing to use HTTP_PROXY"},
      {"CGI keeps HTTPS_PROXY", with({{"REQUEST_METHOD", "GET"}}), "https://panel.example.com", "http://sp:3128"},
      // Always direct.
      {"localhost", both, "https://localhost:8443", ""},
      {"loopback v4", both, "https://127.0.0.1:8443", ""},
      {"loopback v4 block", both, "https://127.3.4.5", ""},
      {"loopback v6", both, "https://[::1]:8443", ""},
      {"a name below localhost is proxied", both, "https://a.localhost", "http://sp:3128"},
      // NO_PROXY entries.
      {"star", with({{"NO_PROXY", "*"}}), "https://panel.example.com", ""},
      {"star among other entries", with({{"NO_PROXY", "a.com,*"}}), "https://panel.example.com", ""},
      {"name matches itself", with({{"NO_PROXY", "example.com"}}), "https://example.com", ""},
      {"name matches below", with({{"NO_PROXY", "example.com"}}), "https://panel.example.com", ""},
      {"name does not match a longer label", with({{"NO_PROXY", "example.com"}}), "https://notexample.com",
       "http://sp:3128"},
      {"dot: only below", with({{"NO_PROXY", ".example.com"}}), "https://example.com", "http://sp:3128"},
      {"dot: below", with({{"NO_PROXY", ".example.com"}}), "https://panel.example.com", ""},
      {"star dot: only below", with({{"NO_PROXY", "*.example.com"}}), "https://example.com", "http://sp:3128"},
      {"star dot: below", with({{"NO_PROXY", "*.example.com"}}), "https://a.b.example.com", ""},
      {"case and blanks", with({{"NO_PROXY", " , Panel.Example.COM ,"}}), "https://PANEL.example.com", ""},
      {"host:port matches the port", with({{"NO_PROXY", "example.com:8443"}}), "https://example.com:8443", ""},
      {"host:port other port", with({{"NO_PROXY", "example.com:8443"}}), "https://example.com", "http://sp:3128"},
      {"host:port default port", with({{"NO_PROXY", "example.com:443"}}), "https://example.com", ""},
      {"http default port", with({{"NO_PROXY", "example.com:80"}}), "http://example.com", ""},
      {"ip", with({{"NO_PROXY", "10.1.2.3"}}), "https://10.1.2.3:8443", ""},
      {"ip other", with({{"NO_PROXY", "10.1.2.3"}}), "https://10.1.2.4", "http://sp:3128"},
      {"ip:port", with({{"NO_PROXY", "10.1.2.3:8443"}}), "https://10.1.2.3:8443", ""},
      {"ip:port other port", with({{"NO_PROXY", "10.1.2.3:8443"}}), "https://10.1.2.3", "http://sp:3128"},
      {"cidr", with({{"NO_PROXY", "10.0.0.0/8"}}), "https://10.200.3.4", ""},
      {"cidr outside", with({{"NO_PROXY", "10.0.0.0/8"}}), "https://11.0.0.1", "http://sp:3128"},
      {"cidr /12", with({{"NO_PROXY", "172.16.0.0/12"}}), "https://172.31.255.1", ""},
      {"cidr /12 outside", with({{"NO_PROXY", "172.16.0.0/12"}}), "https://172.32.0.1", "http://sp:3128"},
      {"v6", with({{"NO_PROXY", "fd00::1"}}), "https://[fd00::1]", ""},
      {"[v6]:port", with({{"NO_PROXY", "[fd00::1]:8443"}}), "https://[fd00::1]:8443", ""},
      {"v6 cidr", with({{"NO_PROXY", "fd00::/8"}}), "https://[fd12::3]", ""},
      {"an IP entry does not match names", with({{"NO_PROXY", "10.1.2.3"}}), "https://example.com", "http://sp:3128"},
      {"a name entry does not match IPs", with({{"NO_PROXY", "2.3"}}), "https://10.1.2.3", "http://sp:3128"},
      {"lower-case no_proxy", with({{"no_proxy", "example.com"}}), "https://example.com", ""},
      {"upper-case NO_PROXY wins", with({{"NO_PROXY", "other.com"}, {"no_proxy", "example.com"}}),
       "https://example.com", "http://sp:3128"},
      {"entry without a host skipped", with({{"NO_PROXY", ":443"}}), "https://example.com", "http://sp:3128"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.url);
    // Every row's URL must contain "://", as the split does not check for it. The 3 added on the
    // next line skips that separator.
    std::string scheme = c.url.substr(0, c.url.find("://"));
    std::string hostport = c.url.substr(c.url.find("://") + 3);
    std::string host = hostport, port;
    // An IPv6 address stands in brackets because its own colons would look like the start of a
    // port. In "[fd00::1]:8443" the closing bracket is at index 8, so the host is the 7 characters
    // from index 1, "fd00::1", and the port begins two places after the bracket. The selector is
    // given the address without brackets.
    if (hostport.front() == '[') {
      host = hostport.substr(1, hostport.find(']') - 1);
      if (size_t colon = hostport.find("]:"); colon != std::string::npos) port = hostport.substr(colon + 2);
    } else if (size_t colon = hostport.find(':'); colon != std::string::npos) {
      // Names and IPv4 addresses have no colon of their own, so the first one starts the port:
      // "example.com:8443" splits at index 11.
      host = hostport.substr(0, colon);
      port = hostport.substr(colon + 1);
    }
    auto got = ProxySelector(Env(c.env)).For(scheme, host, port);
    if (c.want.starts_with("error: ")) {
      // Fatal, like its counterpart in the other branch, because the lines after it read the
      // error. It ends the whole test, so later rows are not run.
      ASSERT_FALSE(got.ok()) << *got;
      // The prefix "error: " has 7 characters, so "error: no host" searches the message for "no
      // host".
      EXPECT_NE(got.error().message().find(c.want.substr(7)), std::string::npos) << got.error().message();
      EXPECT_EQ(got.error().message().find("secret"), std::string::npos) << got.error().message();
    } else {
      // A direct connection is a success that holds "", so rows with an empty `want` pass through
      // here too.
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(*got, c.want);
    }
  }
}

}  // namespace
}  // namespace mq::client
