// The provider against the panel over HTTPS under the real CLI: where trust
// roots come from, what a bad certificate does, proxies and redirects.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "e2e/harness.h"
#include "testing/fake_panel/test_certs.h"

namespace mq::e2e {
namespace {

namespace fs = std::filesystem;

// Reading this data source makes the provider ask the panel for its servers during a plan, so a
// test can exercise the TLS connection without creating anything.
const char* kLookup = R"hcl(
data "marquellon_servers" "all" {}
)hcl";

// A folder of throwaway certificates: the panel's CA, a second CA nobody
// trusts, and server certificates.
struct Certs {
  std::string dir;
  // Tests declare Certs before their Workspace, so the panel using these files is torn down before
  // the folder is removed.
  std::unique_ptr<fake::TestCA> ca, stranger;
  Certs() {
    // mkdtemp writes the chosen name over the X's in place, so the template has to be a writable
    // array and not a string literal.
    char tmpl[] = "/tmp/mq-e2e-tls-XXXXXX";
    dir = mkdtemp(tmpl);
    ca = std::make_unique<fake::TestCA>(dir, "ca");
    stranger = std::make_unique<fake::TestCA>(dir, "stranger", "Somebody Else's CA");
  }
  ~Certs() {
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Issues a server certificate signed by `by` and valid for `names`, and returns panel options
  // pointing at its files. The caller picks signer and names separately, so a test can make either
  // one wrong on its own.
  fake::PanelOptions Panel(const fake::TestCA& by, const std::vector<std::string>& names,
                           const std::string& stem = "panel") const {
    fake::CertFiles files = by.issue(stem, names);
    fake::PanelOptions o;
    o.tlsCertFile = files.cert;
    o.tlsKeyFile = files.key;
    return o;
  }
  // An existing folder is accepted, so asking for the same name again returns the same path.
  std::string Subdir(const std::string& name) const {
    fs::create_directories(dir + "/" + name);
    return dir + "/" + name;
  }
};

// Spells out the provider block for a test that must reach the panel by a host name of its
// choosing.
std::string Block(const std::string& endpoint, const std::string& token) {
  return Fill(R"hcl(
provider "marquellon" {
  endpoint  = "%ENDPOINT%"
  api_token = "%TOKEN%"
}
)hcl",
              {{"ENDPOINT", endpoint}, {"TOKEN", token}});
}

// The panel's requests as "METHOD target".
std::vector<std::string> Seen(Workspace& ws) { return ws.Calls(); }

TEST(HTTPS, TrustedCertificateAuthority) {
  Certs certs;
  const std::string hashed = certs.Subdir("hashed");
  certs.ca->installHashed(hashed);
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
  };
  // Only "empty" is created for the list case; "missing" never exists. The value reads
  // <dir>/missing:<dir>/empty:<dir>/hashed, so the lookup has to get past an absent entry and one
  // without certificates before it meets the CA.
  const Case cases[] = {
      {"SSL_CERT_FILE", {{"SSL_CERT_FILE", certs.ca->certFile()}}},
      {"SSL_CERT_DIR", {{"SSL_CERT_DIR", hashed}}},
      // Missing entries are skipped; the CA is only in the last directory.
      {"SSL_CERT_DIR list", {{"SSL_CERT_DIR", certs.dir + "/missing:" + certs.Subdir("empty") + ":" + hashed}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows trusts its system store and SSL_CERT_FILE, as Go programs
    // there do; SSL_CERT_DIR is a Unix setting.
    if (UnderWine() && c.env.contains("SSL_CERT_DIR")) continue;
    Workspace ws(certs.Panel(*certs.ca, {"127.0.0.1"}));
    // Without this check, a panel that served plain HTTP would let every case pass with no
    // certificate verified.
    ASSERT_TRUE(ws.panel().baseURL().starts_with("https://")) << ws.panel().baseURL();
    ws.Config(kLookup + std::string(R"hcl(
output "n" { value = length(data.marquellon_servers.all.servers) }
)hcl"));
    RunResult r = ws.Tofu({"apply", "-auto-approve", "-input=false"}, c.env);
    ASSERT_EQ(r.exitCode, 0) << r.all();
    // A positive count shows that the answer was decoded, and the request check below shows that
    // it came from this panel.
    EXPECT_GT(ws.Output("n").asInt(), 0);
    EXPECT_TRUE(Contains(testing::PrintToString(Seen(ws)), "GET /api/v1/servers"));
  }

  // A server made, planned and destroyed over HTTPS.
  Workspace ws(certs.Panel(*certs.ca, {"127.0.0.1"}));
  // Set on the workspace, not on one run, because the apply, the plan and the destroy below all
  // need the CA.
  ws.env["SSL_CERT_FILE"] = certs.ca->certFile();
  ws.Config(R"hcl(
resource "marquellon_server" "web" {
  package_id = 1
  user_id = 1
  hypervisor_id = 1
}
)hcl");
  ws.Apply();
  ws.ExpectNoChanges();
  ws.Destroy();
}

// Whether the panel saw nothing at all: the handshake failed before a
// request (and the token in it) was sent.
TEST(HTTPS, CertificateProblemsStopBeforeTheRequest) {
  Certs certs;
  struct Case {
    const char* name;
    std::vector<std::string> names;  // on the panel's certificate
    bool strangerSigned;
    std::string want;
  };
  const Case cases[] = {
      {"untrusted CA", {"127.0.0.1"}, true, "SSL certificate problem: unable to get local issuer certificate"},
      {"host name mismatch",
       {"panel.example.com"},
       false,
       "no alternative certificate subject name matches target host name '127.0.0.1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has a single defect: the stranger's certificate names the right host, and the
    // mismatched one is signed by the trusted CA. The expected message therefore identifies which
    // check failed.
    Workspace ws(certs.Panel(c.strangerSigned ? *certs.stranger : *certs.ca, c.names));
    ws.env["SSL_CERT_FILE"] = certs.ca->certFile();
    ws.Config(kLookup);
    RunResult r = ws.Plan();
    EXPECT_EQ(r.exitCode, 1) << r.all();
    const std::string out = Flat(r);
    EXPECT_TRUE(Contains(out, c.want));
    // The diagnostic must also name the roots that were consulted, so that a user can see which
    // setting took effect.
    EXPECT_TRUE(
        Contains(out, std::string(UnderWine() ? "trusted roots: the system store, file " : "trusted roots: file ") +
                          certs.ca->certFile()));
    EXPECT_TRUE(ws.Requests().empty()) << testing::PrintToString(Seen(ws));
    // The token must not leak through the error text either.
    EXPECT_EQ(out.find(ws.panel().token()), std::string::npos);
  }
}

TEST(HTTPS, NoTrustRootsAtAll) {
  if (UnderWine())
    GTEST_SKIP() << "Windows always has its system certificate store: there is no machine without roots";
  Certs certs;
  Workspace ws(certs.Panel(*certs.ca, {"127.0.0.1"}));
  ws.Config(kLookup);
  // Both settings name paths this test never creates, so neither the file nor the directory can
  // supply a root.
  RunResult r = ws.Plan({{"SSL_CERT_FILE", certs.dir + "/none.pem"}, {"SSL_CERT_DIR", certs.dir + "/none"}});
  EXPECT_EQ(r.exitCode, 1) << r.all();
  const std::string out = Flat(r);
  EXPECT_TRUE(Contains(out, "no trusted root certificates found"));
  EXPECT_TRUE(Contains(out, "set SSL_CERT_FILE to a PEM file of CA certificates"));
  EXPECT_TRUE(ws.Requests().empty());

  // A bundle that holds no certificates.
  std::ofstream(certs.dir + "/empty.pem") << "no certificates here\n";
  // This file exists but has no PEM data, which gets its own error naming the file instead of the
  // one for missing roots. The stream that wrote it was a temporary, so it was flushed and closed
  // before this run.
  r = ws.Plan({{"SSL_CERT_FILE", certs.dir + "/empty.pem"}, {"SSL_CERT_DIR", certs.dir + "/none"}});
  EXPECT_EQ(r.exitCode, 1) << r.all();
  EXPECT_TRUE(Contains(Flat(r), "error setting certificate file: " + certs.dir +
                                    "/empty.pem (no PEM certificates could be read from it; SSL_CERT_FILE names"));
  EXPECT_TRUE(ws.Requests().empty());

  // A plain http endpoint needs no roots.
  Workspace plain;
  plain.Config(kLookup);
  r = plain.Plan({{"SSL_CERT_FILE", certs.dir + "/none.pem"}, {"SSL_CERT_DIR", certs.dir + "/none"}});
  // 1 is the CLI's exit code for an error, so success is tested as anything but 1.
  EXPECT_NE(r.exitCode, 1) << r.all();
}

// The machine's own roots are found without any setting (here Debian's
// bundle): the throwaway CA is not among them.
TEST(HTTPS, SystemRootsAreUsedWithoutSettings) {
  Certs certs;
  Workspace ws(certs.Panel(*certs.ca, {"127.0.0.1"}));
  ws.Config(kLookup);
  RunResult r = ws.Plan({{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}});
  EXPECT_EQ(r.exitCode, 1) << r.all();
  // The two checks work as a pair: a certificate problem without the message about missing roots
  // means that roots were loaded and the throwaway CA was not one of them.
  EXPECT_TRUE(Contains(Flat(r), "SSL certificate problem"));
  EXPECT_EQ(Flat(r).find("no trusted root certificates found"), std::string::npos) << r.all();
}

// Each layout of /etc/ssl that distributions use, shown to the CLI and the
// provider in a mount namespace of their own with the throwaway CA as the
// system's only root.
TEST(HTTPS, DistributionLayoutsOfEtcSsl) {
  if (UnderWine()) GTEST_SKIP() << "Windows takes its roots from the system store, not from /etc/ssl";
  if (!CanBindMount()) GTEST_SKIP() << "no mount namespaces here (unshare -rm)";
  if (fs::exists("/etc/pki")) GTEST_SKIP() << "/etc/pki exists here and would hold roots of its own";
  Certs certs;
  struct Case {
    const char* name;
    std::string file;  // under the replaced /etc/ssl; "" = none
    bool hashed;       // the CA also in /etc/ssl/certs under its hash name
    bool found;
  };
  const Case cases[] = {
      {"Debian, Ubuntu", "certs/ca-certificates.crt", false, true},
      {"openSUSE", "ca-bundle.pem", false, true},
      {"Alpine", "cert.pem", false, true},
      {"hashed directory only", "", true, true},
      {"nothing", "", false, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh folder, etc-ssl-0 to etc-ssl-4. In a shared one, the bundles of
    // earlier cases would still be there and the "nothing" case would find a root.
    const std::string etcSsl = certs.Subdir("etc-ssl-" + std::to_string(n++));
    if (!c.file.empty()) {
      // For "certs/ca-certificates.crt" this creates the certs folder; for "cert.pem" the parent
      // is the case's own folder, which already exists.
      fs::create_directories(fs::path(etcSsl + "/" + c.file).parent_path());
      fs::copy_file(certs.ca->certFile(), etcSsl + "/" + c.file);
    }
    if (c.hashed) certs.ca->installHashed(etcSsl + "/certs");
    Workspace ws(certs.Panel(*certs.ca, {"127.0.0.1"}));
    // The bind covers the whole of /etc/ssl, so the machine's own bundle there cannot satisfy a
    // case by accident.
    ws.binds = {{etcSsl, "/etc/ssl"}};
    ws.Config(kLookup);
    RunResult r = ws.Plan({{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}});
    if (c.found) {
      EXPECT_NE(r.exitCode, 1) << r.all();
      EXPECT_FALSE(ws.Requests().empty());
    } else {
      EXPECT_EQ(r.exitCode, 1) << r.all();
      EXPECT_TRUE(Contains(Flat(r), "no trusted root certificates found"));
      EXPECT_TRUE(Contains(Flat(r), "SSL_CERT_FILE"));
    }
  }
}

// An HTTP proxy that only tunnels (CONNECT), counts its tunnels and sends
// every one to 127.0.0.1 at the requested port, whatever the host name.
class ConnectProxy {
 public:
  ConnectProxy() {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the kernel picks a free one and getsockname reads it back. The
    // socket is listening before the constructor returns, so url() can be used at once.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 64) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("proxy: cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    // Started in the constructor body because the loop uses mu_ and workers_, which are declared
    // after accepter_ and would not exist yet in the initializer list.
    accepter_ = std::thread([this] { AcceptLoop(); });
  }
  ~ConnectProxy() {
    // Set before the shutdown, so that when the blocked accept fails, the loop sees the flag and
    // returns instead of retrying.
    stopping_ = true;
    shutdown(listen_, SHUT_RDWR);
    close(listen_);
    // Once the accepter has ended, no thread can be added to workers_ while the loop below walks
    // it.
    accepter_.join();
    std::lock_guard lock(mu_);
    for (auto& t : workers_) t.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Returns a copy made under the lock, because workers may append while the test reads.
  std::vector<std::string> tunnels() const {
    std::lock_guard lock(mu_);
    return tunnels_;
  }

 private:
  void AcceptLoop() {
    while (!stopping_) {
      int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (stopping_) return;
        continue;
      }
      std::lock_guard lock(mu_);
      // Finished workers stay in the list until the destructor joins them.
      workers_.emplace_back([this, fd] { Serve(fd); });
    }
  }
  void Serve(int client) {
    std::string head;
    char buf[16384];
    // The head may arrive in several pieces, so the search covers everything collected so far. A
    // client that closes before the blank line gets no reply.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      ssize_t n = read(client, buf, sizeof buf);
      if (n <= 0) {
        close(client);
        return;
      }
      head.append(buf, static_cast<size_t>(n));
    }
    // "CONNECT host:port HTTP/1.1"
    std::string line = head.substr(0, head.find("\r\n"));
    // "CONNECT panel.test:8443 HTTP/1.1" becomes "panel.test:8443 HTTP/1.1" here and
    // "panel.test:8443" after the next cut. In a line without a space, npos + 1 wraps to 0, the
    // whole line is kept, and the check below rejects it.
    std::string target = line.substr(line.find(' ') + 1);
    target = target.substr(0, target.find(' '));
    if (!line.starts_with("CONNECT ") || target.rfind(':') == std::string::npos) {
      const char* no = "HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n";
      (void)!write(client, no, strlen(no));
      close(client);
      return;
    }
    {
      // Recorded before the client hears of success, so a tunnel that carried a request is already
      // in the list when the test reads it. An attempt that ends in 502 counts too.
      std::lock_guard lock(mu_);
      tunnels_.push_back(target);
    }
    int upstream = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(std::stoi(target.substr(target.rfind(':') + 1))));
    if (connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      const char* bad = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
      (void)!write(client, bad, strlen(bad));
      close(upstream);
      close(client);
      return;
    }
    const char* ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    (void)!write(client, ok, strlen(ok));
    // Bytes after the request head already belong to the tunnel.
    std::string early = head.substr(head.find("\r\n\r\n") + 4);
    if (!early.empty()) (void)!write(upstream, early.data(), early.size());
    pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
    while (!stopping_) {
      // The 200 ms timeout lets a quiet tunnel notice stopping_; otherwise the destructor's join
      // would wait for traffic.
      if (poll(fds, 2, 200) < 0) break;
      bool done = false;
      for (int i = 0; i < 2 && !done; ++i) {
        // Hang-ups and errors go on to the read as well, which reports them as n <= 0 and ends the
        // loop.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        // 1 - i is the other end: bytes from the client (0) go to the upstream (1) and the
        // reverse. The end of either side, or a short write, closes both directions.
        if (n <= 0 || write(fds[1 - i].fd, buf, static_cast<size_t>(n)) != n) done = true;
      }
      if (done) break;
    }
    close(upstream);
    close(client);
  }

  int listen_ = -1;
  int port_ = 0;
  // Atomic because the destructor writes it while the accepter and the workers read it without the
  // lock.
  std::atomic<bool> stopping_{false};
  std::thread accepter_;
  // Guards workers_ and tunnels_; mutable so that the const tunnels() can lock it.
  mutable std::mutex mu_;
  std::vector<std::thread> workers_;
  std::vector<std::string> tunnels_;
};

TEST(HTTPS, ProxyFromTheEnvironment) {
  if (!CanBindMount()) GTEST_SKIP() << "no mount namespaces here (unshare -rm) for a host name of the panel";
  Certs certs;
  // A name for the panel that is no loopback name (those never go through
  // a proxy): the proxy maps it to 127.0.0.1, /etc/hosts does for direct
  // connections.
  const std::string hosts = certs.dir + "/hosts";
  std::ofstream(hosts) << "127.0.0.1 localhost\n127.0.0.1 panel.test\n";
  ConnectProxy proxy;
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    bool tunnelled;
  };
  const Case cases[] = {
      {"HTTPS_PROXY", {{"HTTPS_PROXY", proxy.url()}}, true},
      {"https_proxy", {{"https_proxy", proxy.url()}}, true},
      {"HTTP_PROXY is not for https", {{"HTTP_PROXY", proxy.url()}}, false},
      {"NO_PROXY names the host", {{"HTTPS_PROXY", proxy.url()}, {"NO_PROXY", "other.example,panel.test"}}, false},
      {"no_proxy names the domain", {{"HTTPS_PROXY", proxy.url()}, {"no_proxy", ".test"}}, false},
      {"NO_PROXY for another host", {{"HTTPS_PROXY", proxy.url()}, {"NO_PROXY", "panel.example"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The certificate names panel.test, the host in the endpoint, since verification goes by that
    // name whether or not a proxy is in between.
    Workspace ws(certs.Panel(*certs.ca, {"panel.test"}));
    ws.env["SSL_CERT_FILE"] = certs.ca->certFile();
    ws.binds = {{hosts, "/etc/hosts"}};
    const std::string endpoint = "https://panel.test:" + std::to_string(ws.panel().port());
    ws.Config(kLookup, Block(endpoint, ws.panel().token()));
    // One proxy serves all cases and its list only grows, so each case is judged against the count
    // before its run.
    const size_t before = proxy.tunnels().size();
    RunResult r = ws.Plan(c.env);
    EXPECT_NE(r.exitCode, 1) << r.all();
    EXPECT_FALSE(ws.Requests().empty());
    auto tunnels = proxy.tunnels();
    if (c.tunnelled) {
      // More than before, not exactly one more, as a run may open several connections.
      ASSERT_GT(tunnels.size(), before);
      // The proxy must be handed the host name itself, not an address the client resolved through
      // /etc/hosts.
      EXPECT_EQ(tunnels.back(), "panel.test:" + std::to_string(ws.panel().port()));
    } else {
      EXPECT_EQ(tunnels.size(), before);
    }
  }
}

TEST(HTTPS, RedirectToPlainHTTPIsRefused) {
  Certs certs;
  // A live panel, so that a redirect wrongly followed would show up in its requests and not just
  // fail to connect.
  Workspace plain;  // where the redirect points
  struct Case {
    const char* name;
    bool toPlain;
  };
  for (const Case& c : {Case{"to plain http", true}, Case{"to https", false}}) {
    SCOPED_TRACE(c.name);
    Workspace ws(certs.Panel(*certs.ca, {"127.0.0.1"}));
    ws.env["SSL_CERT_FILE"] = certs.ca->certFile();
    fake::Fault moved = Answer("GET", "/api/v1/servers", 302, "", 1);
    // The query string tells the followed request apart from the first one, which has the same
    // path.
    moved.location = (c.toPlain ? plain.panel().baseURL() : ws.panel().baseURL()) + "/api/v1/servers?moved=1";
    ws.panel().injectFault(moved);
    plain.ClearRequests();
    ws.Config(kLookup);
    RunResult r = ws.Plan();
    if (c.toPlain) {
      EXPECT_EQ(r.exitCode, 1) << r.all();
      EXPECT_TRUE(Contains(Flat(r), "refusing to follow a redirect (302 Found) from https to \"" +
                                        plain.panel().baseURL() + "/api/v1/servers?moved=1\""));
      // Nothing may arrive over plain HTTP, since a followed request could carry the token
      // unencrypted.
      EXPECT_TRUE(plain.Requests().empty());
    } else {
      EXPECT_NE(r.exitCode, 1) << r.all();
      // The counterpart: a redirect that stays on https is followed, so the refusal concerns the
      // downgrade and not redirects as such.
      EXPECT_TRUE(Contains(testing::PrintToString(Seen(ws)), "GET /api/v1/servers?moved=1"));
    }
  }
}

}  // namespace
}  // namespace mq::e2e
