// marquellon_server settings the panel takes only at creation, the dry run,
// adoption by import and the limits checked at validate.
#include "e2e/harness.h"

namespace mq::e2e {
namespace {

// The closing brace follows the inserted text directly, so each line passed in has to end with a
// newline, as in "  storage = 40\n". An empty string also gives a valid block.
std::string Server(const std::string& extra) {
  return Fill(R"hcl(
resource "marquellon_server" "web" {
  package_id    = 1
  user_id       = 1
%EXTRA%}
)hcl",
              {{"EXTRA", extra}});
}

// Takes each setting through the same three stages: a plan that warns, an apply that refuses and a
// requested replacement that succeeds. The stages depend on their order, as the refused apply must
// leave the old server for the replacement to delete.
TEST(ServerCreateOnly, ChangeIsRefusedBeforeAnyRequestAndReplaceCarriesIt) {
  const struct {
    const char* attribute;
    const char* before;
    const char* after;
    const char* bodyKey;
  } cases[] = {
      {"storage", "40", "80", "storage"},
      {"hypervisor_id", "1", "2", "hypervisorId"},
      {"ipv4", "1", "2", "ipv4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    auto config = [&](const char* value) {
      std::string extra = std::string("  ") + c.attribute + " = " + value + "\n";
      // The server is always given a hypervisor, but when that is the setting under test it is
      // already in the text, and HCL rejects an attribute set twice.
      if (std::string(c.attribute) != "hypervisor_id") extra += "  hypervisor_id = 1\n";
      return Server(extra);
    };
    Workspace ws;
    ws.Config(config(c.before));
    ws.Apply();
    const int64_t id = ws.StateOf("marquellon_server.web").getInt("id");

    ws.Config(config(c.after));
    // The plan's warning and the apply's error must both contain this sentence. For storage it
    // ends in "it is 40, the configuration asks for 80".
    const std::string says = std::string("The panel cannot change ") + c.attribute +
                             " on an existing server: it is " + c.before + ", the configuration asks for " + c.after;
    RunResult plan = ws.Plan();
    // The plan still succeeds with changes pending, so the user can read the advice about
    // -replace. Only the apply turns the mismatch into an error.
    EXPECT_EQ(plan.exitCode, 2) << plan.all();
    EXPECT_TRUE(Contains(Flat(plan), "Warning: Server Setting Cannot Change In Place"));
    EXPECT_TRUE(Contains(Flat(plan), says));
    EXPECT_TRUE(Contains(Flat(plan), "-replace=ADDRESS"));

    ws.ClearRequests();
    RunResult apply = ApplyFails(ws);
    EXPECT_TRUE(Contains(Flat(apply), "Cannot Change Server Settings In Place"));
    EXPECT_TRUE(Contains(Flat(apply), says));
    EXPECT_EQ(Changes(ws), std::vector<std::string>{}) << "nothing is sent";
    // The old value has to stay in state; recording the new one would hide the mismatch from the
    // next plan.
    EXPECT_EQ(std::to_string(ws.StateOf("marquellon_server.web").getInt(c.attribute)), c.before);

    ws.ClearRequests();
    RunResult replaced = ws.Tofu({"apply", "-auto-approve", "-input=false", "-replace=marquellon_server.web"});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.all();
    // The id was read before the refused apply, so this also shows that the original server is the
    // one deleted, ahead of the create.
    EXPECT_EQ(Changes(ws), (std::vector<std::string>{"DELETE /api/v1/servers/" + std::to_string(id) + "?delay=0",
                                                     "POST /api/v1/servers"}));
    auto body = fake::Json::parse(BodyOf(ws, "POST /api/v1/servers"));
    ASSERT_TRUE(body);
    EXPECT_EQ(std::to_string(body->getInt(c.bodyKey)), c.after);
    EXPECT_EQ(std::to_string(ws.StateOf("marquellon_server.web").getInt(c.attribute)), c.after);
    ws.ExpectNoChanges();
  }
}

TEST(ServerCreateOnly, ValuesFirstSetOrRemovedAreOnlyRecorded) {
  Workspace ws;
  ws.Config(Server("  hypervisor_id = 1\n  inbound_network_speed = 100\n"));
  ws.Apply();
  // One speed is dropped and the other is set for the first time. Neither replaces one known value
  // with another, so the apply is accepted without a request and the state ends up with null and
  // 200.
  ws.Config(Server("  hypervisor_id = 1\n  outbound_network_speed = 200\n"));
  ws.ClearRequests();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{});
  fake::Json state = ws.StateOf("marquellon_server.web");
  EXPECT_TRUE(state["inbound_network_speed"].isNull());
  EXPECT_EQ(state.getInt("outbound_network_speed"), 200);
  ws.ExpectNoChanges();
}

TEST(ServerCreateOnly, ImportedServerMatchingThePanelPlansNoChanges) {
  Workspace ws;
  // Server 1 of the seed, as the panel reports it.
  ws.Config(Server(R"hcl(  hypervisor_id = 1
  storage       = 20
  memory        = 1024
  cores         = 1
  traffic       = 1000
  suspended     = false
)hcl"));
  RunResult r = ws.Tofu({"import", "-input=false", "marquellon_server.web", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.all();
  fake::Json state = ws.StateOf("marquellon_server.web");
  EXPECT_EQ(state.getInt("storage"), 20);
  EXPECT_EQ(state.getInt("memory"), 1024);
  EXPECT_EQ(state.getInt("cores"), 1);
  EXPECT_EQ(state.getInt("traffic"), 1000);
  // The fallback is true, so an attribute missing from state fails here instead of passing as
  // false.
  EXPECT_FALSE(state.getBool("suspended", true));
  ws.ClearRequests();
  ws.ExpectNoChanges();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{});
}

TEST(ServerDryRun, CreatesNothingAndSaysSo) {
  Workspace ws;
  ws.Config(Server("  hypervisor_id = 1\n  dry_run = true\n"));
  // A dry run ends in an error even though the panel accepted the request: there is no server, so
  // nothing may be saved to state.
  RunResult r = ApplyFails(ws);
  EXPECT_TRUE(Contains(Flat(r), "Server Not Created (Dry Run)"));
  EXPECT_TRUE(Contains(Flat(r), "set dry_run = false"));
  ASSERT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/servers"});
  auto body = fake::Json::parse(BodyOf(ws, "POST /api/v1/servers"));
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->getBool("dryRun", false));
  EXPECT_EQ(ws.Tofu({"state", "list"}).out, "");

  ws.Config(Server("  hypervisor_id = 1\n  dry_run = false\n"));
  ws.ClearRequests();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/servers"});
  EXPECT_GT(ws.StateOf("marquellon_server.web").getInt("id"), 0);
  ws.ExpectNoChanges();
}

TEST(ServerValidation, CPUThrottleOutsideItsRangeFailsAtValidate) {
  Workspace ws;
  ws.Config(Server("  hypervisor_id = 1\n  cpu_throttle = 150\n"));
  RunResult r = ws.Tofu({"validate", "-json"});
  EXPECT_NE(r.exitCode, 0) << r.all();
  // With -json the diagnostics go to stdout and are not wrapped, so the whole sentence can be
  // looked for in r.out directly.
  EXPECT_TRUE(Contains(r.out, "Attribute cpu_throttle value must be between 0 and 100, got: 150"));
  RunResult plan = ws.Plan();
  EXPECT_EQ(plan.exitCode, 1);
  EXPECT_TRUE(ws.Calls().empty());
}

}  // namespace
}  // namespace mq::e2e
