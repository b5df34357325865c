// An endpoint whose path is not the panel's API answers 404 to everything:
// that must never read as "every object is gone".
#include "e2e/harness.h"

namespace mq::e2e {
namespace {

// Three resource types, because each reports a failed read under its own summary and each has to
// keep its object.
const char* kObjects = R"hcl(
resource "marquellon_server" "web" {
  package_id    = 1
  user_id       = 1
  hypervisor_id = 1
}
resource "marquellon_ssh_key" "k" {
  user_id    = 1
  name       = "wrong-endpoint-key"
  public_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIWrongEndpointKeyForTestsOnly0000000000000 w@box"
}
resource "marquellon_user" "u" {
  name            = "Wrong Endpoint"
  email           = "wrong-endpoint@example.test"
  ext_relation_id = "wrong-endpoint"
}
)hcl";

// The token is the panel's real one, so the endpoint's path is the only thing wrong.
std::string ProviderAt(Workspace& ws, const std::string& endpoint) {
  return "provider \"marquellon\" {\n  endpoint  = \"" + endpoint + "\"\n  api_token = \"" + ws.panel().token() +
         "\"\n}\n";
}

const std::vector<std::string> kAddresses = {"marquellon_server.web", "marquellon_ssh_key.k", "marquellon_user.u"};

TEST(WrongEndpoint, NothingIsForgottenOrReportedDestroyed) {
  Workspace ws;
  ws.Config(kObjects);
  ws.Apply();

  for (const std::string suffix : {"/admin", "/api/v2"}) {
    SCOPED_TRACE(suffix);
    // The provider appends /api/v1 to the endpoint: the suffix /admin leads to /admin/api/v1, and
    // the message has to show that full address.
    const std::string wrong = ws.panel().baseURL() + suffix;
    ws.Config(kObjects, ProviderAt(ws, wrong));
    ws.ClearRequests();

    RunResult plan = ws.Plan();
    // 1 is an error; 2 would mean the plan took the 404s as missing objects and proposed changes.
    EXPECT_EQ(plan.exitCode, 1) << plan.all();
    EXPECT_FALSE(Contains(Flat(plan), "will be created")) << "no object may be planned again";
    EXPECT_TRUE(Contains(Flat(plan), "nothing was removed from state"));
    EXPECT_TRUE(Contains(Flat(plan), wrong + "/api/v1"));
    for (const char* summary : {"Error Reading Server", "Error Reading SSH Key", "Error reading user"}) {
      EXPECT_TRUE(Contains(Flat(plan), summary));
    }
    // Without the refresh, which would fail first, the delete calls themselves meet the 404 that
    // otherwise counts as already deleted.
    RunResult destroy = ws.Tofu({"destroy", "-auto-approve", "-input=false", "-refresh=false"});
    EXPECT_NE(destroy.exitCode, 0) << destroy.all();
    EXPECT_TRUE(Contains(Flat(destroy), "nothing was removed from state"));
    RunResult list = ws.Tofu({"state", "list"});
    for (const auto& a : kAddresses) EXPECT_TRUE(Contains(list.out, a));
  }

  // Back on the right endpoint: everything is still there, nothing to do.
  ws.Config(kObjects);
  ws.ExpectNoChanges();

  // A 404 from the panel that answers still means gone.
  const int64_t key = ws.StateOf("marquellon_ssh_key.k").getInt("id");
  // The counterpart to the loop above: here the endpoint is right and only the key is gone, so the
  // plan must create it again.
  ASSERT_TRUE(ws.panel().remove("sshKeys", key));
  RunResult r = ws.Plan();
  EXPECT_EQ(r.exitCode, 2) << r.all();
  EXPECT_TRUE(Contains(Flat(r), "marquellon_ssh_key.k will be created"));
  ws.Destroy();
  EXPECT_EQ(ws.Tofu({"state", "list"}).out, "");
}

TEST(WrongEndpoint, AnUnconfirmedRootIsNotTrustedEither) {
  Workspace ws;
  ws.Config(kObjects);
  ws.Apply();
  const int64_t id = ws.StateOf("marquellon_server.web").getInt("id");
  ws.panel().injectFault(Answer("GET", ("/api/v1/servers/" + std::to_string(id)).c_str(), 404));
  // After a 404 for the server, the provider checks the API root with this list request. A 503
  // neither confirms nor rules out the endpoint, so the server has to stay in state and the plan
  // has to fail.
  ws.panel().injectFault(Answer("GET", "/api/v1/servers?results=1", 503));
  RunResult plan = ws.Plan();
  EXPECT_EQ(plan.exitCode, 1) << plan.all();
  EXPECT_TRUE(Contains(Flat(plan), "could not be confirmed"));
  EXPECT_TRUE(Contains(Flat(plan), "Marquellon API error 503"));
  EXPECT_TRUE(Contains(Flat(plan), "nothing was removed from state"));
  EXPECT_TRUE(Contains(ws.Tofu({"state", "list"}).out, "marquellon_server.web"));
}

}  // namespace
}  // namespace mq::e2e
