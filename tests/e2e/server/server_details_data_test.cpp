// The server detail data sources (templates, traffic, traffic blocks, VNC,
// backups, firewall) under the real CLI.
#include <algorithm>
#include <map>

#include "e2e/harness.h"

namespace mq::e2e {
namespace {

// Picks the recorded calls that contain `needle` anywhere, in the order ws.Calls() lists them. The
// method is not filtered, so a write to a matching path would show up too and break the exact
// comparisons below. Callers compare the whole list, which also catches repeated or surplus
// requests.
std::vector<std::string> Gets(const Workspace& ws, const std::string& needle) {
  std::vector<std::string> out;
  for (const auto& c : ws.Calls())
    if (c.find(needle) != std::string::npos) out.push_back(c);
  return out;
}

// One of each, server 1 unless said otherwise.
std::string AllSix(int64_t server, const std::string& firewallExtra = "") {
  const std::string id = std::to_string(server);
  // %FIREWALL% stands directly before the closing brace, so a non-empty firewallExtra has to end
  // in a newline: HCL wants a line break after an attribute in a multi-line block. With the empty
  // default the brace is alone on its line.
  return Fill(R"hcl(
data "marquellon_server_templates" "t" {
  server_id = %ID%
}
data "marquellon_server_traffic" "t" {
  server_id = %ID%
}
data "marquellon_server_traffic_blocks" "t" {
  server_id = %ID%
}
data "marquellon_server_vnc" "t" {
  server_id = %ID%
}
data "marquellon_server_backups" "t" {
  server_id = %ID%
}
data "marquellon_server_firewall" "t" {
  server_id = %ID%
%FIREWALL%}
)hcl",
              {{"ID", id}, {"FIREWALL", firewallExtra}});
}

// One apply reads the six sources, and the outputs are compared with what the fake panel holds,
// then with the state and the request log. The no-changes check comes last, under a configuration
// without the VNC output, because that output differs after every read.
TEST(ServerDetailsData, EveryDetailReadIntoOutputsThenNoChanges) {
  Workspace ws;
  // The firewall block from AllSix(1) names no interface, so the rule is put on eth0, the
  // interface the provider is expected to fall back to. A rule stored under another name would be
  // missing from the answer.
  ws.panel().update("servers", 1, [](fake::Json& s) {
    fake::Json rule = fake::Json::object();
    rule["action"] = "accept";
    rule["direction"] = "in";
    rule["protocol"] = "tcp";
    rule["port"] = "22";
    rule["ip"] = "198.51.100.0/24";
    s["_firewalls"]["eth0"]["enabled"] = true;
    s["_firewalls"]["eth0"]["rules"].push(std::move(rule));
  });
  // Server 1 has no traffic blocks and server 2 has one seeded outbound block. The second source
  // is there so that both the empty and the filled list are read.
  ws.Config(AllSix(1) + R"(
data "marquellon_server_traffic_blocks" "two" {
  server_id = 2
}
output "templates" { value = data.marquellon_server_templates.t.templates }
output "traffic" { value = data.marquellon_server_traffic.t }
output "blocks" { value = data.marquellon_server_traffic_blocks.t.blocks }
output "blocks_two" { value = data.marquellon_server_traffic_blocks.two.blocks }
output "backups" { value = data.marquellon_server_backups.t.backups }
output "firewall" { value = data.marquellon_server_firewall.t }
output "vnc" {
  value     = data.marquellon_server_vnc.t.url
  sensitive = true
}
)");
  ws.Apply();

  EXPECT_EQ(ws.Output("templates"),
            *fake::Json::parse(R"([{"id":101,"name":"Debian 12"},{"id":102,"name":"Ubuntu 24.04"}])"));
  fake::Json traffic = ws.Output("traffic");
  EXPECT_EQ(traffic.getInt("used"), 123);
  EXPECT_EQ(traffic.getInt("limit"), 1000);
  EXPECT_EQ(ws.Output("blocks"), fake::Json::array()) << "no blocks is an empty list, not null";
  EXPECT_EQ(ws.Output("blocks_two"), *fake::Json::parse(R"([{"id":1,"type":"outbound"}])"));
  EXPECT_EQ(ws.Output("backups"), *fake::Json::parse(R"([
    {"id":1,"type":"automatic","created_at":"2024-05-01T02:00:00+00:00"},
    {"id":2,"type":"automatic","created_at":"2024-05-02T02:00:00+00:00"},
    {"id":3,"type":"manual","created_at":"2024-05-02T14:20:00+00:00"}])"));
  fake::Json fw = ws.Output("firewall");
  EXPECT_EQ(fw.getString("interface_name"), "eth0");
  EXPECT_TRUE(fw.getBool("enabled"));
  EXPECT_EQ(fw["rules"],
            *fake::Json::parse(
                R"([{"action":"accept","direction":"in","protocol":"tcp","port":"22","ip":"198.51.100.0/24"}])"));
  EXPECT_TRUE(fw["results"].isNull());
  const std::string url = ws.Output("vnc").asString();
  EXPECT_TRUE(Contains(url, "/vnc/1?token="));

  // `results` stays null in the state when the configuration leaves it out, although the requests
  // checked next ask for results=300. The default goes into the query and is not stored.
  for (const char* addr : {"data.marquellon_server_templates.t", "data.marquellon_server_backups.t",
                           "data.marquellon_server_traffic_blocks.t"})
    EXPECT_TRUE(ws.StateOf(addr)["results"].isNull()) << addr;
  EXPECT_EQ(Gets(ws, "/templates"), std::vector<std::string>{"GET /api/v1/servers/1/templates?results=300"});
  EXPECT_EQ(Gets(ws, "/backups/"), std::vector<std::string>{"GET /api/v1/backups/server/1?results=300"});
  // The CLI reads data sources in parallel: the two block lists come in either order.
  auto blockGets = Gets(ws, "/traffic/blocks");
  std::sort(blockGets.begin(), blockGets.end());
  EXPECT_EQ(blockGets, (std::vector<std::string>{"GET /api/v1/servers/1/traffic/blocks?results=300",
                                                 "GET /api/v1/servers/2/traffic/blocks?results=300"}));
  // The default interface name is part of the path, and no `results` parameter is sent, as this is
  // one record and not a paged list.
  EXPECT_EQ(Gets(ws, "/firewall"), std::vector<std::string>{"GET /api/v1/servers/1/firewall/eth0"});

  // The VNC URL carries an access token: it stays out of plan output (the
  // panel hands out a fresh token on every read, so the output changes), and
  // an output that is not marked sensitive is refused.
  RunResult plan = ws.Plan();
  EXPECT_EQ(plan.all().find("token="), std::string::npos) << plan.all();
  EXPECT_TRUE(Contains(plan.all(), "(sensitive value)"));
  ws.Config(AllSix(1) + R"hcl(
output "leak" { value = data.marquellon_server_vnc.t.url }
)hcl");
  RunResult leak = ws.Plan();
  // Exit code 1 is a plan that failed. A plan that worked and has changes to make ends with 2, as
  // with -detailed-exitcode.
  EXPECT_EQ(leak.exitCode, 1);
  EXPECT_TRUE(Contains(leak.all(), "Output refers to sensitive values"));

  ws.Config(AllSix(1) + R"hcl(
output "traffic" { value = data.marquellon_server_traffic.t }
)hcl");
  // This apply drops the outputs saved from the first configuration; without it the plan would
  // still report their removal. The VNC source stays in the configuration, since its changing
  // token is no planned change as long as no output carries it.
  ws.Apply();
  ws.ExpectNoChanges();
}

// Small `results` values force several pages, so the test can show that the pages are joined in
// order and that the configured page size is sent with each request and kept in the state.
TEST(ServerDetailsData, ListsFollowEveryPageAndKeepResults) {
  Workspace ws;
  // Adds four backups dated 2024-06-01 to 2024-06-04 and four blocks that alternate from outbound
  // (i = 0) to inbound (i = 3), so a lost, repeated or swapped page changes the expected lists.
  for (int i = 0; i < 4; ++i) {
    fake::Json b = fake::Json::object();
    b["serverId"] = 2;
    b["type"] = "manual";
    b["created"] = "2024-06-0" + std::to_string(i + 1) + "T00:00:00Z";
    ws.panel().insert("backups", std::move(b));
    fake::Json t = fake::Json::object();
    t["serverId"] = 2;
    t["type"] = i % 2 ? "inbound" : "outbound";
    ws.panel().insert("trafficBlocks", std::move(t));
  }
  // Server 2 has package 2, which offers three of the seeded templates.
  ws.Config(R"(
data "marquellon_server_templates" "t" {
  server_id = 2
  results   = 2
}
data "marquellon_server_backups" "b" {
  server_id = 2
  results   = 3
}
data "marquellon_server_traffic_blocks" "tb" {
  server_id = 2
  results   = 2
}
output "templates" { value = [for t in data.marquellon_server_templates.t.templates : t.id] }
output "backups" { value = [for b in data.marquellon_server_backups.b.backups : b.created_at] }
output "blocks" { value = [for b in data.marquellon_server_traffic_blocks.tb.blocks : b.type] }
)");
  ws.Apply();
  EXPECT_EQ(ws.Output("templates"), *fake::Json::parse("[101,102,103]"));
  EXPECT_EQ(ws.Output("backups"), *fake::Json::parse(R"(["2024-06-01T00:00:00Z","2024-06-02T00:00:00Z",
                                                         "2024-06-03T00:00:00Z","2024-06-04T00:00:00Z"])"));
  EXPECT_EQ(ws.Output("blocks"), *fake::Json::parse(R"(["outbound","outbound","inbound","outbound","inbound"])"))
      << "the seeded block, then the four added ones";
  // Three templates at two per page take two requests. The first one carries no `page` parameter;
  // counting starts to show in the query with page=2. The four backups at three per page work the
  // same way.
  EXPECT_EQ(Gets(ws, "/templates"), (std::vector<std::string>{"GET /api/v1/servers/2/templates?results=2",
                                                              "GET /api/v1/servers/2/templates?results=2&page=2"}));
  EXPECT_EQ(Gets(ws, "/backups/"), (std::vector<std::string>{"GET /api/v1/backups/server/2?results=3",
                                                             "GET /api/v1/backups/server/2?results=3&page=2"}));
  // Five blocks at two per page give pages of 2, 2 and 1. Reading stops after the third, with no
  // extra request for an empty page.
  EXPECT_EQ(Gets(ws, "/traffic/blocks"),
            (std::vector<std::string>{"GET /api/v1/servers/2/traffic/blocks?results=2",
                                      "GET /api/v1/servers/2/traffic/blocks?results=2&page=2",
                                      "GET /api/v1/servers/2/traffic/blocks?results=2&page=3"}));
  EXPECT_EQ(ws.StateOf("data.marquellon_server_templates.t").getInt("results"), 2);
  EXPECT_EQ(ws.StateOf("data.marquellon_server_traffic_blocks.tb").getInt("results"), 2);
  ws.ExpectNoChanges();
}

TEST(ServerDetailsData, FirewallInterfaceNames) {
  struct Case {
    const char* name;
    std::string attribute;  // the interface_name line, empty for none
    std::string segment;    // as sent in the path
    std::string stored;     // interface_name in state
  };
  // Leaving the name out and setting it to "" both end up as eth0. In the last case `/` is sent as
  // %2F and `?` as %3F, so the name stays one path segment and starts no query, while `=` is sent
  // as it is. The state keeps the unescaped name.
  const std::vector<Case> cases = {
      {"absent", "", "eth0", "eth0"},
      {"empty", R"hcl(interface_name = "")hcl", "eth0", "eth0"},
      {"eth1", R"hcl(interface_name = "eth1")hcl", "eth1", "eth1"},
      {"slash and question mark", R"hcl(interface_name = "br/0?x=1")hcl", "br%2F0%3Fx=1", "br/0?x=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    // Only the interface that should be read is enabled.
    ws.panel().update("servers", 1, [&](fake::Json& s) {
      // The key is the plain name, not the escaped segment. `enabled` therefore reads true below
      // only if the path was decoded back to exactly this interface.
      s["_firewalls"][c.stored]["enabled"] = true;
      s["_firewalls"][c.stored]["rules"] = fake::Json::array();
    });
    ws.Config(Fill(R"hcl(
data "marquellon_server_firewall" "f" {
  server_id = 1
  %INTERFACE%
}
)hcl",
                   {{"INTERFACE", c.attribute}}));
    ws.Apply();
    EXPECT_EQ(Gets(ws, "/firewall"), std::vector<std::string>{"GET /api/v1/servers/1/firewall/" + c.segment});
    fake::Json state = ws.StateOf("data.marquellon_server_firewall.f");
    EXPECT_EQ(state.getString("interface_name"), c.stored);
    EXPECT_TRUE(state.getBool("enabled"));
    EXPECT_EQ(state["rules"], fake::Json::array());
    if (c.attribute.empty()) ws.ExpectNoChanges();
  }
}

// Address and the object as named in its summaries.
const std::vector<std::pair<std::string, std::string>> kMembers = {
    {"data.marquellon_server_templates.t", "Server Templates"},
    {"data.marquellon_server_traffic.t", "Server Traffic"},
    {"data.marquellon_server_traffic_blocks.t", "Server Traffic Blocks"},
    {"data.marquellon_server_vnc.t", "Server VNC"},
    {"data.marquellon_server_backups.t", "Server Backups"},
    {"data.marquellon_server_firewall.t", "Server Firewall"},
};

// Runs the shared lookup failures against all six sources in one configuration. Each source must
// report its own error, so one failure does not hide the others.
TEST(ServerDetailsData, FailuresNameTheDataSourceAndTheCause) {
  // Well-formed JSON whose `data` fits neither a single record nor a list of them.
  const std::string wrongTypes = R"({"current_page":1,"last_page":1,"data":[{"id":"seven"}]})";
  for (const auto& c : LookupFailures("unknown server", wrongTypes)) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    ws.Config(AllSix(c.id));
    // Cases without a fault depend on c.id alone to make the lookup fail. The fault has to be in
    // place before PlanErrors runs the plan that reads the sources.
    if (c.fault) ws.panel().injectFault(*c.fault);
    auto errors = PlanErrors(ws);
    // The count is checked as well as the single errors, so an extra diagnostic or two for the
    // same source would be noticed.
    EXPECT_EQ(errors.size(), kMembers.size());
    for (const auto& [address, object] : kMembers) {
      ExpectLookupError(errors, address, object, c);
    }
    RunResult state = ws.Tofu({"state", "list"});
    EXPECT_EQ(state.out, "") << "nothing is saved after a failure";
  }
}

}  // namespace
}  // namespace mq::e2e
