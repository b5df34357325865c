// List resources with `terraform query`, the configuration it generates,
// and the actions: run under the Terraform CLI that speaks them (1.15.9),
// skipped where this machine has none.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "e2e/harness.h"

namespace mq::e2e {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Whole strings are compared, so a call with "&page=2" at its end is not counted as the same call
// without it.
size_t Count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

// A panel holding one more of each thing a query finds: a third SSH key (of
// user 2), a traffic block on server 1, and an enabled firewall with a rule
// on server 1.
void SeedPanel(fake::Panel& panel) {
  // The record names no id. The tests below expect it as key 3, after the two keys of user 1.
  panel.insert("sshKeys", *fake::Json::parse(R"({"name": "ben-desk", "type": "ssh-ed25519",
      "publicKey": "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeKeyForTestsOnlyBenDesk000000000000 ben",
      "enabled": true, "userId": 2})"));
  // Expected below as block 2 of server 1, next to the outbound block 1 of server 2.
  panel.insert("trafficBlocks", *fake::Json::parse(R"({"type": "inbound", "serverId": 1})"));
  // The firewall is stored per interface inside the server record, so it is added by updating
  // server 1 and is then listed as "web-1 eth0".
  panel.update("servers", 1, [](fake::Json& s) {
    s["_firewalls"]["eth0"] = *fake::Json::parse(
        R"({"enabled": true, "rules": [{"action": "accept", "direction": "in", "protocol": "tcp", "port": "22",
            "ip": "0.0.0.0/0"}]})");
  });
}

// A workspace run by the query CLI, with the provider block as main.tf.
class QueryWorkspace : public Workspace {
 public:
  // Seeding here gives the tests one common set of objects. Their ids, and the ten imports
  // expected further down, depend on it, so a change to the seed must be carried into those
  // expectations.
  QueryWorkspace() {
    cli = QueryCLIPath();
    SeedPanel(panel());
    Config("");
  }
};

// Every list block, each with the filters its data source counterpart has;
// a page size of 1 makes every collection come in several pages.
const char* kEveryList = R"hcl(
list "marquellon_server" "all" {
  provider = marquellon
  config {
    results = 1
  }
}
list "marquellon_server" "of_ben" {
  provider = marquellon
  config {
    user_id = 2
  }
}
list "marquellon_ssh_key" "of_ada" {
  provider = marquellon
  config {
    user_id = 1
    results = 1
  }
}
list "marquellon_ssh_key" "of_ben" {
  provider = marquellon
  config {
    user_id = 2
  }
}
list "marquellon_user" "known" {
  provider = marquellon
  config {
    ext_relation_ids = ["ext-1", "ext-2", "nobody"]
  }
}
list "marquellon_server_firewall" "all" {
  provider = marquellon
}
list "marquellon_server_traffic_block" "all" {
  provider = marquellon
  config {
    results = 1
  }
}
list "marquellon_server_traffic_block" "of_db" {
  provider = marquellon
  config {
    server_id = 2
  }
}
list "marquellon_self_service_resource_pack" "known" {
  provider = marquellon
  config {
    ids = [1, 404]
  }
}
)hcl";

TEST(Query, ListsEveryObjectWithTheFiltersOverSeveralPages) {
  // This comes before the workspace is built, so a machine without the CLI leaves the test before
  // its path is needed.
  MQ_NEEDS_QUERY_CLI();
  QueryWorkspace ws;
  ws.WriteFile("found.tfquery.hcl", kEveryList);
  RunResult r = ws.Tofu({"query"});
  ASSERT_EQ(r.exitCode, 0) << r.all();
  const std::string out = Flat(r);
  // A line is the list's address, the object's identity and its display name. An identity of
  // several attributes is written as name=value pairs joined by commas, as in
  // "interface_name=eth0,server_id=1". With a page size of 1, db-1 can only come from the second
  // page of the server list.
  for (const char* line : {
           "list.marquellon_server.all id=1 web-1",
           "list.marquellon_server.all id=2 db-1",
           "list.marquellon_server.of_ben id=2 db-1",
           "list.marquellon_ssh_key.of_ada id=1 ada-laptop",
           "list.marquellon_ssh_key.of_ada id=2 ada-ci",
           "list.marquellon_ssh_key.of_ben id=3 ben-desk",
           "list.marquellon_user.known ext_relation_id=ext-1 Ada Operator",
           "list.marquellon_user.known ext_relation_id=ext-2 Ben Customer",
           "list.marquellon_server_firewall.all interface_name=eth0,server_id=1 web-1 eth0",
           "list.marquellon_server_traffic_block.all id=1,server_id=2 outbound block 1 of server 2",
           "list.marquellon_server_traffic_block.all id=2,server_id=1 inbound block 2 of server 1",
           "list.marquellon_server_traffic_block.of_db id=1,server_id=2 outbound block 1 of server 2",
           "list.marquellon_self_service_resource_pack.known id=1 Ben's starter pack",
       }) {
    EXPECT_TRUE(Has(out, line)) << line << "\n" << out;
  }
  // The filters: no one else's servers or keys, no user the panel lacks, no
  // block of another server.
  EXPECT_FALSE(Has(out, "list.marquellon_server.of_ben id=1")) << out;
  EXPECT_FALSE(Has(out, "list.marquellon_ssh_key.of_ben id=1")) << out;
  // The config asks for "nobody" and for pack 404 on purpose. Something the panel lacks yields no
  // line, and the query still exits with 0.
  EXPECT_FALSE(Has(out, "nobody")) << out;
  EXPECT_FALSE(Has(out, "list.marquellon_server_traffic_block.of_db id=2")) << out;
  EXPECT_FALSE(Has(out, "id=404")) << out;
  // Every page was fetched, through the page merge of the data sources.
  const auto calls = ws.Calls();
  // Exactly one fetch of page 2 shows that paging went on past the first page and did not repeat
  // itself.
  EXPECT_EQ(Count(calls, "GET /api/v1/servers?results=1&page=2"), 1u) << ::testing::PrintToString(calls);
  EXPECT_EQ(Count(calls, "GET /api/v1/ssh_keys/user/1?results=1&page=2"), 1u);
  // Traffic blocks are requested server by server. Server 2 has a single block, so one page is
  // enough even at a size of 1, and the of_db list, which sets no page size, must not add to this
  // count.
  EXPECT_EQ(Count(calls, "GET /api/v1/servers/2/traffic/blocks?results=1"), 1u);
  // A query only reads.
  for (const auto& c : calls) EXPECT_EQ(c.rfind("GET ", 0), 0u) << c;
}

TEST(Query, GeneratedConfigurationImportsEverythingWithoutChanges) {
  MQ_NEEDS_QUERY_CLI();
  QueryWorkspace ws;
  ws.WriteFile("found.tfquery.hcl", R"hcl(
list "marquellon_server" "all" {
  provider = marquellon
}
list "marquellon_ssh_key" "of_ada" {
  provider = marquellon
  config {
    user_id = 1
  }
}
list "marquellon_user" "known" {
  provider = marquellon
  config {
    ext_relation_ids = ["ext-1", "ext-2"]
  }
}
list "marquellon_server_firewall" "all" {
  provider = marquellon
}
list "marquellon_server_traffic_block" "all" {
  provider = marquellon
}
list "marquellon_self_service_resource_pack" "known" {
  provider = marquellon
  config {
    ids = [1]
  }
}
)hcl");
  // The query writes its generated configuration into the workspace, where the following plan
  // picks it up next to main.tf.
  RunResult q = ws.Tofu({"query", "-generate-config-out=found.tf"});
  ASSERT_EQ(q.exitCode, 0) << q.all();
  // The query's own requests are dropped so that the checks below see only what plan and apply
  // send.
  ws.ClearRequests();

  RunResult plan = ws.Plan();
  // Exit code 2 means the plan succeeded and has something to do, here the imports.
  ASSERT_EQ(plan.exitCode, 2) << plan.all();
  // The ten are 2 servers, 2 keys of user 1, 2 users, 1 firewall, 2 traffic blocks and 1 resource
  // pack. Key 3 belongs to user 2 and is left out by the filter. Any add or change would mean the
  // generated configuration differs from what the provider reads back.
  EXPECT_TRUE(Has(Flat(plan), "Plan: 10 to import, 0 to add, 0 to change, 0 to destroy.")) << plan.all();
  EXPECT_TRUE(Changes(ws).empty()) << ::testing::PrintToString(Changes(ws));

  // Applying imports only fills the state, so the panel must still have received no changing
  // request afterwards, and a further plan must find nothing left to do.
  ws.Apply();
  EXPECT_TRUE(Changes(ws).empty()) << ::testing::PrintToString(Changes(ws));
  ws.ExpectNoChanges();
  // What was imported is what the panel holds, the firewall rule included.
  fake::Json fw = ws.StateOf("marquellon_server_firewall.all_0");
  // Generated resources are named after the list block plus an index from 0: all_0 is the one
  // firewall and all_1 the second server.
  const fake::Json* rules = fw.find("rules");
  ASSERT_TRUE(rules != nullptr && rules->size() == 1);
  EXPECT_EQ(rules->elements()[0].getString("port"), "22");
  EXPECT_EQ(ws.StateOf("marquellon_server.all_1").getInt("package_id"), 2);
}

// A server record without its package: the generated configuration leaves
// package_id without a value, and validate names it.
TEST(Query, GeneratedConfigurationNamesWhatThePanelCannotReport) {
  MQ_NEEDS_QUERY_CLI();
  QueryWorkspace ws;
  // A packageId of 0 plays the part of a server whose package is not known.
  ws.panel().update("servers", 2, [](fake::Json& s) { s["packageId"] = 0; });
  ws.WriteFile("found.tfquery.hcl", R"hcl(
list "marquellon_server" "of_ben" {
  provider = marquellon
  config {
    user_id = 2
  }
}
)hcl");
  RunResult q = ws.Tofu({"query", "-generate-config-out=found.tf"});
  // The gap does not fail the query itself. It shows only when the generated file is validated,
  // which is why the two exit codes are expected to differ.
  ASSERT_EQ(q.exitCode, 0) << q.all();
  RunResult v = ws.Tofu({"validate"});
  EXPECT_NE(v.exitCode, 0) << v.all();
  EXPECT_TRUE(Has(Flat(v), "package_id")) << v.all();
}

TEST(Query, InvalidFiltersAreRefusedBeforeAnyRequest) {
  MQ_NEEDS_QUERY_CLI();
  QueryWorkspace ws;
  ws.WriteFile("found.tfquery.hcl", R"hcl(
list "marquellon_ssh_key" "bad" {
  provider = marquellon
  config {
    user_id = 0
  }
}
)hcl");
  // Clearing here means the final check covers the query run alone.
  ws.ClearRequests();
  RunResult r = ws.Tofu({"query"});
  EXPECT_NE(r.exitCode, 0) << r.all();
  // A user_id of 0 must be turned down by the provider's own check, as the empty call list below
  // confirms.
  EXPECT_TRUE(Has(Flat(r), "Invalid User ID")) << r.all();
  EXPECT_TRUE(ws.Calls().empty()) << ::testing::PrintToString(ws.Calls());
}

TEST(Query, APanelFailureIsAnErrorNamingTheList) {
  MQ_NEEDS_QUERY_CLI();
  QueryWorkspace ws;
  // This is the path that user_id = 1 leads to, so the fault hits the only list in the file. It is
  // set before the query runs.
  ws.panel().injectFault(Answer("GET", "/api/v1/ssh_keys/user/1", 500));
  ws.WriteFile("found.tfquery.hcl", R"hcl(
list "marquellon_ssh_key" "of_ada" {
  provider = marquellon
  config {
    user_id = 1
  }
}
)hcl");
  RunResult r = ws.Tofu({"query"});
  EXPECT_NE(r.exitCode, 0) << r.all();
  EXPECT_TRUE(Has(Flat(r), "Error Listing SSH Keys")) << r.all();
  // The status code must reach the user together with the summary, so that the cause can be told
  // from the output.
  EXPECT_TRUE(Has(Flat(r), "500")) << r.all();
}

// An action block by itself does nothing on a plain apply. It runs when named with -invoke or when
// a resource's action_trigger refers to it, and the two tests below take one way each.
const char* kPowerAction = R"hcl(
action "marquellon_server_power" "restart" {
  config {
    server_id = 1
    action    = "restart"
  }
}
)hcl";

TEST(Actions, InvokeSendsOnePowerRequestAndShowsItsProgress) {
  MQ_NEEDS_QUERY_CLI();
  QueryWorkspace ws;
  ws.Config(kPowerAction);
  ws.ClearRequests();
  RunResult r = ws.Tofu({"apply", "-auto-approve", "-invoke=action.marquellon_server_power.restart"});
  ASSERT_EQ(r.exitCode, 0) << r.all();
  // Comparing the whole vector proves both the request and that it was the only changing one.
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/servers/1/power/restart"});
  const std::string out = Flat(r);
  EXPECT_TRUE(Has(out, "Server 1 accepted restart")) << out;
  EXPECT_TRUE(Has(out, "Actions: 1 invoked.")) << out;
  // Nothing is kept: the state stays empty.
  EXPECT_FALSE(Has(Flat(ws.Tofu({"state", "list"})), "marquellon_"));
}

TEST(Actions, ATriggerAfterCreateRunsOnce) {
  MQ_NEEDS_QUERY_CLI();
  QueryWorkspace ws;
  // The first operand is made a std::string because two C strings cannot be joined with +.
  ws.Config(std::string(kPowerAction) + R"hcl(
resource "marquellon_ssh_key" "k" {
  user_id    = 1
  name       = "deploy"
  public_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeKeyForTestsOnlyDeploy00000000000000 deploy"
  lifecycle {
    action_trigger {
      events  = [after_create, after_update]
      actions = [action.marquellon_server_power.restart]
    }
  }
}
)hcl");
  ws.ClearRequests();
  // The first apply creates the key and fires after_create. The second finds nothing to change, so
  // no event fires. As after_update is listed too, a false difference on the key would restart the
  // server again and raise the count to 2.
  ws.Apply();
  ws.Apply();
  ws.ExpectNoChanges();
  EXPECT_EQ(Count(ws.Calls(), "POST /api/v1/servers/1/power/restart"), 1u) << ::testing::PrintToString(ws.Calls());
}

TEST(Actions, InvalidConfigurationsAreRefusedAtValidateWithNothingSent) {
  MQ_NEEDS_QUERY_CLI();
  QueryWorkspace ws;
  // Three blocks are wrong in different ways. "Suspend" differs from an accepted value only in its
  // capital letter, so the comparison must respect case.
  ws.Config(R"hcl(
action "marquellon_server_power" "bad" {
  config {
    server_id = 0
    action    = "reboot"
  }
}
action "marquellon_server_reinstall" "bad" {
  config {
    server_id = 1
    name      = "again"
    osid      = -1
  }
}
action "marquellon_self_service_pack_servers" "bad" {
  config {
    pack_id = 1
    action  = "Suspend"
  }
}
)hcl");
  ws.ClearRequests();
  RunResult v = ws.Tofu({"validate"});
  EXPECT_NE(v.exitCode, 0);
  const std::string out = Flat(v);
  // The texts all come from one validate run, so an error in one block must not hide those of the
  // others.
  for (const char* text :
       {"Invalid Server ID", "server_id must be a positive integer.", "Invalid Power Action",
        "action must be one of: boot, shutdown, restart, poweroff. Got: \"reboot\"", "Invalid OS ID",
        "Invalid Pack Servers Action", "action must be one of: suspend, unsuspend, delete. Got: \"Suspend\""}) {
    EXPECT_TRUE(Has(out, text)) << text << "\n" << out;
  }
  // Invoking a bad action must be refused as well. The requests were last cleared before validate,
  // so the empty list below covers both commands.
  RunResult apply = ws.Tofu({"apply", "-auto-approve", "-invoke=action.marquellon_server_power.bad"});
  EXPECT_NE(apply.exitCode, 0);
  EXPECT_TRUE(ws.Calls().empty()) << ::testing::PrintToString(ws.Calls());
}

// Each action sends the request of its trigger-style resource and reports
// a failed one as that resource does.
TEST(Actions, EachSendsTheRequestOfItsResourceAndReportsItsFailure) {
  MQ_NEEDS_QUERY_CLI();
  // The call is method and path as Changes reports them, while faultPath is the same path without
  // the method, as Answer takes it. The progress text is expected from the good run and the
  // summary from the failed one.
  struct Case {
    const char* name;
    const char* config;
    const char* call;
    const char* faultPath;
    const char* summary;
    const char* progress;
  };
  // The order matters: the body check after the loop takes cases[1], which must stay the reinstall
  // case.
  const Case cases[] = {
      {"power", R"hcl(action "marquellon_server_power" "a" {
  config {
    server_id = 2
    action    = "poweroff"
  }
})hcl",
       "POST /api/v1/servers/2/power/poweroff", "/api/v1/servers/2/power/poweroff",
       "Error Performing Server Power Action", "Server 2 accepted poweroff"},
      {"reinstall", R"hcl(action "marquellon_server_reinstall" "a" {
  config {
    server_id = 1
    name      = "rebuilt"
    osid      = 102
    ssh_keys  = [1, 2]
  }
})hcl",
       "POST /api/v1/servers/1/build", "/api/v1/servers/1/build", "Error Building Server",
       "The panel accepted the build of server 1"},
      {"pack servers", R"hcl(action "marquellon_self_service_pack_servers" "a" {
  config {
    pack_id = 1
    action  = "suspend"
  }
})hcl",
       "POST /api/v1/selfService/resourcePack/1/servers/suspend",
       "/api/v1/selfService/resourcePack/1/servers/suspend", "Error Suspending Pack Servers",
       "The panel accepted suspend for the servers of resource pack 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QueryWorkspace ws;
    ws.Config(c.config);
    // The prefix 'action "' is 8 characters long, so the type starts at index 8 and runs to the
    // next quote. For the power case that quote is at 31, giving the 23 characters of
    // "marquellon_server_power". A config must therefore start with the word action, with no line
    // break before it.
    const std::string type = std::string(c.config).substr(8, std::string(c.config).find('"', 8) - 8);
    // The label is fixed, so a new case has to name its action "a".
    const std::string address = "-invoke=action." + type + ".a";
    ws.ClearRequests();
    RunResult r = ws.Tofu({"apply", "-auto-approve", address});
    ASSERT_EQ(r.exitCode, 0) << r.all();
    EXPECT_EQ(Changes(ws), std::vector<std::string>{c.call});
    EXPECT_TRUE(Has(Flat(r), c.progress)) << r.all();

    // The fault is set only after the good run, so the same command is seen to succeed first and
    // then to fail because of the panel's answer.
    ws.panel().injectFault(Answer("POST", c.faultPath, 500));
    RunResult failed = ws.Tofu({"apply", "-auto-approve", address});
    EXPECT_NE(failed.exitCode, 0);
    EXPECT_TRUE(Has(Flat(failed), c.summary)) << failed.all();
  }
  // The build body is the resource's: name, OS, keys and the three flags.
  QueryWorkspace ws;
  ws.Config(cases[1].config);
  ws.ClearRequests();
  ASSERT_EQ(ws.Tofu({"apply", "-auto-approve", "-invoke=action.marquellon_server_reinstall.a"}).exitCode, 0);
  // The loop checks only method and path, so the body is read here from a new workspace whose
  // panel has no fault set.
  auto body = fake::Json::parse(BodyOf(ws, "POST /api/v1/servers/1/build"));
  ASSERT_TRUE(body);
  EXPECT_EQ(body->getString("name"), "rebuilt");
  EXPECT_EQ(body->getInt("operatingSystemId"), 102);
  const fake::Json* keys = body->find("sshKeys");
  // The size is asserted first because the next line reads the second key. The configured [1, 2]
  // must arrive in that order.
  ASSERT_TRUE(keys != nullptr && keys->size() == 2);
  EXPECT_EQ(keys->elements()[1].asInt(), 2);
  // Presence is checked on its own, so that a flag left out of the body is not taken for one sent
  // as false.
  EXPECT_TRUE(body->contains("vnc"));
  EXPECT_FALSE(body->getBool("vnc", true));
}

}  // namespace
}  // namespace mq::e2e

namespace mq::e2e {
namespace {

// The examples of the list resources and actions (which the CLIs the other
// examples are checked with do not read) validate under the CLI that does,
// and are formatted.
TEST(Query, ExamplesOfListResourcesAndActionsValidate) {
  MQ_NEEDS_QUERY_CLI();
  namespace fs = std::filesystem;
  const fs::path examples = fs::path(SourceDir()) / "examples";
  int files = 0;
  for (const char* kind : {"list-resources", "actions", "query"}) {
    // The iterator throws if the directory does not exist, so a renamed examples folder fails the
    // test. It also yields subdirectories, which the loop skips.
    for (const auto& e : fs::recursive_directory_iterator(examples / kind)) {
      if (!e.is_regular_file()) continue;
      SCOPED_TRACE(e.path().string());
      // Counted for the total checked at the end.
      ++files;
      std::ifstream in(e.path());
      // A workspace per file keeps equal block names in two examples from clashing.
      QueryWorkspace ws;
      // The file name is kept because its ending tells the CLI how to read it: .tfquery.hcl files
      // hold list blocks, .tf files the ordinary configuration.
      ws.WriteFile(e.path().filename().string(),
                   std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
      // The -query flag makes validate take in the .tfquery.hcl files as well.
      RunResult v = ws.Tofu({"validate", "-query"});
      EXPECT_EQ(v.exitCode, 0) << v.all();
      // The format check runs on the source file rather than the copy. With -check, fmt reports a
      // difference through its exit code and does not rewrite the file.
      RunResult fmt = ws.Tofu({"fmt", "-check", "-diff", e.path().string()});
      EXPECT_EQ(fmt.exitCode, 0) << "not in canonical format:\n" << fmt.all();
    }
  }
  // A fixed total keeps the test from passing when the loop found too few files. It has to be
  // adjusted when an example is added or removed.
  EXPECT_EQ(files, 10);
}

}  // namespace
}  // namespace mq::e2e
