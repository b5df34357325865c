// Writes reach the panel at most once per attempt the retry rules allow:
// not again on a new connection by the transport, and not again after an
// answer that does not say the panel refused them.
#include "e2e/harness.h"

namespace mq::e2e {
namespace {

// The default maxWait of 30 is what the "longer than retry_max_wait (30 seconds)" text expected in
// WriteRetries relies on.
std::string ProviderBlock(Workspace& ws, int maxRetries, int maxWait = 30) {
  return Fill(R"hcl(provider "marquellon" {
  endpoint       = "%ENDPOINT%"
  api_token      = "%TOKEN%"
  max_retries    = %RETRIES%
  retry_max_wait = %WAIT%
}
)hcl",
              {{"ENDPOINT", ws.panel().baseURL()},
               {"TOKEN", ws.panel().token()},
               {"RETRIES", std::to_string(maxRetries)},
               {"WAIT", std::to_string(maxWait)}});
}

// Matches by prefix, so "POST /api/v1/servers" also counts a POST to /api/v1/servers/5/vnc. The
// configurations counted here must not make such calls.
size_t CountOf(const std::vector<std::string>& calls, const std::string& prefix) {
  size_t n = 0;
  for (const auto& c : calls) n += c.starts_with(prefix) ? 1 : 0;
  return n;
}

// A user is created first in the same apply, so that the write under test
// goes out on a kept connection: the case where libcurl would send it again.
const char* kUser = R"hcl(
resource "marquellon_user" "first" {
  name            = "Kept Connection"
  email           = "kept@example.test"
  ext_relation_id = "kept-connection"
}
)hcl";

TEST(WriteOnce, AConnectionClosedAfterTheWorkIsNotASecondWrite) {
  const struct {
    const char* name;
    std::string config;
    const char* faultPath;
    const char* collection;
  } cases[] = {
      {"SSH key", std::string(kUser) + R"hcl(
resource "marquellon_ssh_key" "k" {
  user_id    = 1
  name       = "once"
  public_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOnceOnlyKeyForTestsOnly000000000000000000 o@box"
  depends_on = [marquellon_user.first]
}
)hcl",
       "/api/v1/ssh_keys", "sshKeys"},
      {"credit", std::string(kUser) + R"hcl(
resource "marquellon_self_service_credit" "c" {
  amount        = 10.5
  currency_code = "USD"
  user_id       = 1
  depends_on    = [marquellon_user.first]
}
)hcl",
       "/api/v1/selfService/credit", "credits"},
  };
  // With 0 retries a second write could come only from the transport; with 3 the provider's own
  // retry rule has to hold back too.
  for (int retries : {0, 3}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", max_retries " + std::to_string(retries));
      Workspace ws;
      ws.Config(c.config, ProviderBlock(ws, retries));
      // Counted before the apply, so that entries the panel already holds do not matter.
      const size_t before = ws.panel().list(c.collection).size();
      // The panel stores the object, then closes the connection without an answer. With times at 1
      // a repeated POST would be served normally and show up as a second call and a second object.
      ws.panel().injectFault([&] {
        fake::Fault f{"POST", c.faultPath, 0};
        f.closeAfterWork = true;
        f.times = 1;
        return f;
      }());
      RunResult r = ApplyFails(ws);
      EXPECT_EQ(CountOf(ws.Calls(), std::string("POST ") + c.faultPath), 1u);
      EXPECT_EQ(ws.panel().list(c.collection).size(), before + 1) << "the panel did the work once";
      EXPECT_TRUE(Contains(Flat(r), "closed the kept-alive connection without answering"));
      EXPECT_TRUE(Contains(Flat(r), "not sent again"));
    }
  }
}

// A toggle sent twice would end where it began, with VNC off, so a repeat here would undo the
// change instead of adding a visible duplicate.
TEST(WriteOnce, AVNCToggleIsSentOnce) {
  for (int retries : {0, 3}) {
    SCOPED_TRACE("max_retries " + std::to_string(retries));
    Workspace ws;
    auto config = [](const char* name, bool vnc) {
      return Fill(R"hcl(
resource "marquellon_server" "web" {
  package_id    = 1
  user_id       = 1
  hypervisor_id = 1
  name          = "%NAME%"
  vnc_enabled   = %VNC%
}
)hcl",
                  {{"NAME", name}, {"VNC", vnc ? "true" : "false"}});
    };
    ws.Config(config("one", false), ProviderBlock(ws, retries));
    ws.Apply();
    const int64_t id = ws.StateOf("marquellon_server.web").getInt("id");
    const std::string vnc = "/api/v1/servers/" + std::to_string(id) + "/vnc";
    // The rename goes first, on the connection the toggle then reuses.
    ws.Config(config("two", true), ProviderBlock(ws, retries));
    fake::Fault f{"POST", vnc, 0};
    f.closeAfterWork = true;
    f.times = 1;
    ws.panel().injectFault(f);
    ws.ClearRequests();
    RunResult r = ApplyFails(ws);
    EXPECT_EQ(CountOf(ws.Calls(), "POST " + vnc), 1u);
    auto server = ws.panel().get("servers", id);
    ASSERT_TRUE(server);
    // One toggle turns the initial false into true; two would give false again. A missing value
    // counts as off and fails as well.
    EXPECT_TRUE((*server)["vnc"].getBool("enabled", false)) << "toggled once: on";
    EXPECT_TRUE(Contains(Flat(r), "Error Toggling VNC"));
  }
}

TEST(WriteRetries, OnlyRefusalsAreSentAgain) {
  const char* server = R"hcl(
resource "marquellon_server" "web" {
  package_id    = 1
  user_id       = 1
  hypervisor_id = 1
}
)hcl";
  // times is how many POSTs get the fault. Two 429 answers and one accepted POST make three,
  // within the three retries allowed. The other cases fault a single POST, so a wrongly sent
  // second one would succeed and break both wantPosts and wantOK.
  const struct {
    const char* name;
    int status;
    const char* retryAfter;
    int times;
    size_t wantPosts;
    bool wantOK;
    const char* wantText;
  } cases[] = {
      {"429 twice with Retry-After: 1, then accepted", 429, "1", 2, 3, true, ""},
      {"504: may have been acted on, sent once", 504, "", 1, 1, false,
       "not retried: a POST answered 504 Gateway Timeout may have been acted on"},
      {"Retry-After longer than retry_max_wait", 503, "120", 1, 1, false,
       "not retried: the panel asked to wait 120 seconds (Retry-After), longer than retry_max_wait (30 seconds)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    ws.Config(server, ProviderBlock(ws, 3));
    fake::Fault f = Answer("POST", "/api/v1/servers", c.status, "", c.times);
    f.retryAfter = c.retryAfter;
    ws.panel().injectFault(f);
    // A steady clock, because a wall clock may be adjusted during the run and spoil the measured
    // wait.
    const auto started = std::chrono::steady_clock::now();
    RunResult r = ws.Tofu({"apply", "-auto-approve", "-input=false"});
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(CountOf(ws.Calls(), "POST /api/v1/servers"), c.wantPosts);
    EXPECT_EQ(r.exitCode == 0, c.wantOK) << r.all();
    if (c.wantOK) {
      // Two refusals at one second each give at least two seconds. There is no upper bound, as the
      // CLI's own running time is included.
      EXPECT_GE(took, std::chrono::seconds(2)) << "waited as Retry-After asked";
      ws.ExpectNoChanges();
    } else {
      EXPECT_TRUE(Contains(Flat(r), "Error Creating Server"));
      EXPECT_TRUE(Contains(Flat(r), c.wantText));
      // A create that failed without an id must leave nothing in state, not even a tainted server.
      EXPECT_EQ(ws.Tofu({"state", "list"}).out, "");
    }
  }
}

}  // namespace
}  // namespace mq::e2e
