// marquellon_server and the server lookups under the real CLI.
#include "e2e/harness.h"

namespace mq::e2e {
namespace {

// extra goes in directly before the closing brace, so each line passed must end in its own
// newline; otherwise the brace would land on the attribute's line. An empty string leaves just the
// three ids.
std::string Server(const std::string& extra) {
  return Fill(R"hcl(
resource "marquellon_server" "web" {
  package_id    = 1
  user_id       = 1
  hypervisor_id = 1
%EXTRA%}
)hcl",
              {{"EXTRA", extra}});
}

TEST(Server, MinimalCreateThenNoChangesThenDestroy) {
  Workspace ws;
  ws.Config(Server(""));
  ws.Apply();
  auto changes = Changes(ws);
  // The whole list is compared, so a follow-up write after the create would fail here as well as a
  // missing one.
  ASSERT_EQ(changes, std::vector<std::string>{"POST /api/v1/servers"});
  auto body = fake::Json::parse(BodyOf(ws, "POST /api/v1/servers"));
  ASSERT_TRUE(body);
  // ipv4 and dryRun are not in the configuration: the body has to carry them with their defaults,
  // 1 and false.
  EXPECT_EQ(*body, *fake::Json::parse(R"({"packageId":1,"userId":1,"hypervisorId":1,"ipv4":1,"dryRun":false})"));

  fake::Json state = ws.StateOf("marquellon_server.web");
  // Read now because the DELETE path below needs it and the destroy empties the state.
  const int64_t id = state.getInt("id");
  EXPECT_GT(id, 0);
  EXPECT_FALSE(state.getString("uuid").empty());
  EXPECT_FALSE(state.getString("hostname").empty());
  EXPECT_FALSE(state.getString("name").empty()) << "name comes from the panel";
  // An unset memory stays null in state, unlike the name, which is filled in from the panel.
  EXPECT_TRUE(state["memory"].isNull());

  ws.ExpectNoChanges();

  // Drops the create's POST from the record, so that the comparison below sees only what the
  // destroy sends.
  ws.ClearRequests();
  ws.Destroy();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"DELETE /api/v1/servers/" + std::to_string(id) + "?delay=0"});
}

TEST(Server, InPlaceChangesMakeOneCallEach) {
  // With backup false the backup_plan_id line is left out altogether, which is how the last step
  // removes the plan; the other arguments always produce a line.
  auto config = [](const char* name, int memory, int package, bool suspended, bool backup) {
    return Fill(R"hcl(
resource "marquellon_server" "web" {
  package_id = %PACKAGE%
  user_id = 1
  hypervisor_id = 1
  name = "%NAME%"
  memory = %MEMORY%
  suspended = %SUSPENDED%
%BACKUP%}
)hcl",
                {{"PACKAGE", std::to_string(package)},
                 {"NAME", name},
                 {"MEMORY", std::to_string(memory)},
                 {"SUSPENDED", suspended ? "true" : "false"},
                 {"BACKUP", backup ? "  backup_plan_id = 1\n" : ""}});
  };
  Workspace ws;
  ws.Config(config("alpha", 2048, 1, false, true));
  ws.Apply();
  const std::string base = "/api/v1/servers/" + std::to_string(ws.StateOf("marquellon_server.web").getInt("id"));

  struct Step {
    const char* name;
    std::string config;
    std::vector<std::string> calls;
  };
  // The steps build on each other: each configuration is applied over the one before it. The
  // second keeps memory at 4096 from the first and changes alpha to beta and package 1 to 2, hence
  // two calls. Reordering the steps changes the calls to expect.
  const std::vector<Step> steps = {
      {"memory only", config("alpha", 4096, 1, false, true), {"PUT " + base + "/modify/memory"}},
      {"name and package: name first",
       config("beta", 4096, 2, false, true),
       {"PUT " + base + "/modify/name", "PUT " + base + "/package/2"}},
      {"suspend", config("beta", 4096, 2, true, true), {"POST " + base + "/suspend"}},
      {"unsuspend", config("beta", 4096, 2, false, true), {"POST " + base + "/unsuspend"}},
      {"backup plan removed", config("beta", 4096, 2, false, false), {"PUT " + base + "/backups/plan/0"}},
  };
  for (const auto& s : steps) {
    ws.Config(s.config);
    ws.ClearRequests();
    ws.Apply();
    EXPECT_EQ(Changes(ws), s.calls) << s.name;
    // Also makes sure the state has settled, so that the next step's calls come from its own
    // change and not from a leftover difference.
    ws.ExpectNoChanges();
  }
}

TEST(Server, MemoryChangeSendsTheNewSize) {
  Workspace ws;
  ws.Config(Server("  memory = 2048\n"));
  ws.Apply();
  const std::string base = "/api/v1/servers/" + std::to_string(ws.StateOf("marquellon_server.web").getInt("id"));
  ws.Config(Server("  memory = 4096\n"));
  ws.ClearRequests();
  ws.Apply();
  ASSERT_EQ(Changes(ws), std::vector<std::string>{"PUT " + base + "/modify/memory"});
  // The call list shows only method and path; the body proves that the new size, 4096, is sent
  // rather than the old 2048 or the difference.
  EXPECT_EQ(*fake::Json::parse(BodyOf(ws, "PUT " + base + "/modify/memory")),
            *fake::Json::parse(R"({"memory":4096})"));
  EXPECT_EQ(ws.StateOf("marquellon_server.web").getInt("memory"), 4096);
  ws.ExpectNoChanges();
}

TEST(Server, ImportThenPlanProposesPackageAndOwner) {
  Workspace ws;
  ws.Config(R"hcl(
resource "marquellon_server" "web" {
  package_id    = 2
  user_id       = 1
  hypervisor_id = 1
  owner_user_id = 2
}
)hcl");
  // Server 1 is already on the panel; nothing in this test creates it. The configuration
  // deliberately asks for another package and owner than the import will find.
  RunResult r = ws.Tofu({"import", "-input=false", "marquellon_server.web", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.all();
  fake::Json state = ws.StateOf("marquellon_server.web");
  EXPECT_EQ(state.getInt("id"), 1);
  EXPECT_EQ(state.getString("name"), "web-1");
  // Package and owner come from the panel, the create-time inputs take their
  // defaults: what the configuration differs in is what the apply changes.
  EXPECT_EQ(state.getInt("package_id"), 1);
  EXPECT_EQ(state.getInt("user_id"), 1);
  EXPECT_EQ(state.getInt("ipv4"), 1);
  EXPECT_FALSE(state.getBool("dry_run", true));
  // Import leaves the owner null although the configuration says 2. That difference is what makes
  // the apply send the owner call.
  EXPECT_TRUE(state["owner_user_id"].isNull());

  ws.ClearRequests();
  ws.Apply();
  // Owner goes from null to 2 and package from 1 to 2, one call each and owner first. The other
  // inputs agree with the imported state and cause no call.
  EXPECT_EQ(Changes(ws),
            (std::vector<std::string>{"PUT /api/v1/servers/1/owner/2", "PUT /api/v1/servers/1/package/2"}));
  ws.ExpectNoChanges();

  // The first workspace already manages this address, and the CLI refuses a second import to it,
  // so the malformed ID needs a workspace of its own.
  Workspace bad;
  bad.Config(Server(""));
  r = bad.Tofu({"import", "-input=false", "marquellon_server.web", "abc"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.all(), "Invalid Import ID"));
  EXPECT_TRUE(Contains(r.all(), "Could not parse server ID \"abc\" as an integer"));
}

TEST(Server, DeletedInThePanel) {
  Workspace ws;
  ws.Config(Server(""));
  ws.Apply();
  const int64_t id = ws.StateOf("marquellon_server.web").getInt("id");
  // Removed on the panel directly, so the state still holds an id that no longer exists.
  ASSERT_TRUE(ws.panel().remove("servers", id));

  // A refresh drops it, and the plan wants to create it again.
  RunResult r = ws.Plan();
  // Plan exit codes: 0 is no changes, 1 an error, 2 changes pending. A vanished server has to end
  // as 2, not as a failed read.
  EXPECT_EQ(r.exitCode, 2) << r.all();
  EXPECT_TRUE(Contains(r.all(), "will be created"));

  // Destroying a server that is already gone succeeds.
  ws.Destroy();
}

TEST(Server, DestroyOfServerGoneBetweenRefreshAndDelete) {
  Workspace ws;
  ws.Config(Server(""));
  ws.Apply();
  // The fault matches DELETE only, so the refresh before the destroy still finds the server and
  // the provider really sends the call that gets the 404.
  ws.panel().injectFault(
      {"DELETE", "/api/v1/servers/*", 404, R"({"message":"Server not found."})", "application/json", 0, -1});
  ws.Destroy();
  RunResult r = ws.Tofu({"state", "list"});
  // An empty list shows that the 404 was taken as deleted and the server was dropped from state.
  EXPECT_EQ(r.out, "");
}

TEST(Server, FollowUpFailureAtCreateLeavesTaintedServer) {
  Workspace ws;
  ws.Config(Server(R"hcl(
  cpu_throttle = 50
  vnc_enabled = true
)hcl"));
  // The path uses a wildcard because the id is not known before the create. The fault has to be
  // used up by the first apply: the second sends the same throttle call for the new server and
  // must succeed.
  ws.panel().injectFault({"PUT", "/api/v1/servers/*/modify/cpuThrottle", 500, "", "application/json", 0, 1});
  RunResult r = ws.Tofu({"apply", "-auto-approve", "-input=false"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.all(), "Error Setting CPU Throttle"));
  EXPECT_TRUE(Contains(r.all(), "Marquellon API error 500"));
  // The VNC call after the failed one was not made.
  for (const auto& c : Changes(ws)) EXPECT_EQ(c.find("/vnc"), std::string::npos) << c;

  fake::Json state = ws.StateOf("marquellon_server.web");
  const int64_t first = state.getInt("id");
  EXPECT_GT(first, 0) << "the created server is recorded";
  r = ws.Plan();
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.all(), "tainted"));

  ws.ClearRequests();
  ws.Apply();
  auto changes = Changes(ws);
  // Searched for rather than compared as a whole list, since the replacement also sends a create
  // and both follow-up settings.
  EXPECT_NE(std::find(changes.begin(), changes.end(), "DELETE /api/v1/servers/" + std::to_string(first) + "?delay=0"),
            changes.end());
  // A different id proves the tainted server was replaced and not repaired in place.
  EXPECT_NE(ws.StateOf("marquellon_server.web").getInt("id"), first);
  ws.ExpectNoChanges();
}

TEST(Server, FailureInTheMiddleOfAnUpdateRepeatsNothing) {
  Workspace ws;
  ws.Config(Server(R"hcl(
  memory = 2048
  vnc_enabled = false
  custom_xml = "<a/>"
)hcl"));
  ws.Apply();
  const std::string base = "/api/v1/servers/" + std::to_string(ws.StateOf("marquellon_server.web").getInt("id"));

  // Memory and VNC succeed, the custom XML call fails.
  ws.Config(Server(R"hcl(
  memory = 4096
  vnc_enabled = true
  custom_xml = "<b/>"
)hcl"));
  ws.panel().injectFault({"POST", "/api/v1/servers/*/customXML", 500, "", "application/json", 0, 1});
  ws.ClearRequests();
  RunResult r = ws.Tofu({"apply", "-auto-approve", "-input=false"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.all(), "Error Setting Custom XML"));
  // Settings go out in a fixed order: memory, VNC, custom XML. The last one is recorded too,
  // although it was answered with 500.
  EXPECT_EQ(Changes(ws), (std::vector<std::string>{"PUT " + base + "/modify/memory", "POST " + base + "/vnc",
                                                   "POST " + base + "/customXML"}));
  fake::Json state = ws.StateOf("marquellon_server.web");
  // State must mix new and old values: what succeeded is stored, what failed keeps "<a/>". Storing
  // "<b/>" would hide the difference from the next plan, and storing the old memory or VNC value
  // would repeat those calls.
  EXPECT_EQ(state.getInt("memory"), 4096);
  EXPECT_TRUE(state.getBool("vnc_enabled"));
  EXPECT_EQ(state.getString("custom_xml"), "<a/>");

  // The next apply only retries the failed setting: VNC is not toggled back.
  ws.ClearRequests();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST " + base + "/customXML"});
  ws.ExpectNoChanges();
}

TEST(ServerLookups, EveryPageInOrder) {
  Workspace ws;
  // These 60 join the two servers the panel starts with, 62 in all. At 25 per page that takes
  // three requests, of 25, 25 and 12.
  for (int i = 0; i < 60; ++i) {
    fake::Json s = fake::Json::object();
    s["name"] = "bulk-" + std::to_string(i);
    s["uuid"] = "uuid-" + std::to_string(i);
    s["hostname"] = "bulk-" + std::to_string(i) + ".test";
    s["ownerId"] = 2;
    s["hypervisorId"] = 1;
    s["suspended"] = false;
    ws.panel().insert("servers", std::move(s));
  }
  ws.Config(R"(
data "marquellon_servers" "all" {
  results = 25
}
data "marquellon_servers_by_user" "ben" {
  user_id = 2
}
data "marquellon_server" "one" {
  id = 1
}
output "names" { value = [for s in data.marquellon_servers.all.servers : s.name] }
output "ben" { value = length(data.marquellon_servers_by_user.ben.servers) }
output "one" { value = data.marquellon_server.one }
)");
  ws.Apply();
  fake::Json names = ws.Output("names");
  // Stops the test on a wrong count, because the elements at 2 and 61 are read next. The two
  // starting servers take places 0 and 1, so bulk-0 is at 2 and bulk-59 at 61.
  ASSERT_EQ(names.size(), 62u);
  EXPECT_EQ(names.elements()[2].asString(), "bulk-0");
  EXPECT_EQ(names.elements()[61].asString(), "bulk-59");
  // Counted on the panel instead of assuming 60, as a starting server may belong to user 2 as
  // well. The lower bound below keeps two empty results from passing as equal.
  int64_t owned = 0;
  for (const auto& s : ws.panel().list("servers")) owned += s.getInt("ownerId") == 2 ? 1 : 0;
  EXPECT_EQ(ws.Output("ben").asInt(), owned);
  EXPECT_GE(owned, 60);
  fake::Json one = ws.Output("one");
  EXPECT_EQ(one.getString("name"), "web-1");
  EXPECT_EQ(one.getInt("memory"), 1024);
  EXPECT_EQ(one.getInt("cpu_cores"), 1);

  std::vector<std::string> pages;
  // Keeps list requests only; a path such as /api/v1/servers/1 does not match.
  for (const auto& c : ws.Calls()) {
    if (c.find("/servers?") != std::string::npos) pages.push_back(c);
  }
  // More requests are allowed, but the first three must be one walk through the pages in order.
  // The first carries no page parameter; numbering starts with page=2.
  ASSERT_GE(pages.size(), 3u);
  EXPECT_EQ(pages[0], "GET /api/v1/servers?results=25");
  EXPECT_EQ(pages[1], "GET /api/v1/servers?results=25&page=2");
  EXPECT_EQ(pages[2], "GET /api/v1/servers?results=25&page=3");
  // results stays null where the configuration leaves it out, and keeps the given 25 where it is
  // set.
  EXPECT_TRUE(ws.StateOf("data.marquellon_servers_by_user.ben")["results"].isNull());
  EXPECT_EQ(ws.StateOf("data.marquellon_servers.all").getInt("results"), 25);
  ws.ExpectNoChanges();
}

TEST(ServerLookups, MissingServerIsAnError) {
  Workspace ws;
  ws.Config(R"hcl(
data "marquellon_server" "gone" {
  id = 999
}
)hcl");
  // A data source is read during the plan, so the missing id already fails here with exit code 1.
  // For a managed server the same absence leads to a planned create instead.
  RunResult r = ws.Plan();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.all(), "Error Reading Server"));
  EXPECT_TRUE(Contains(r.all(), "Marquellon API error 404"));
}

}  // namespace
}  // namespace mq::e2e
