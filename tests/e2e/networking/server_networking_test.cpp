// marquellon_server_firewall, marquellon_server_network_whitelist,
// marquellon_server_ipv4, marquellon_server_traffic_block and
// marquellon_ip_block_range under the real CLI.
#include "e2e/harness.h"

namespace mq::e2e {
namespace {

// Bodies of the requests, in order, that are not GETs; "" for none.
std::vector<std::string> ChangeBodies(const Workspace& ws) {
  std::vector<std::string> out;
  for (const auto& r : ws.Requests()) {
    // A request without a body still adds its "", so positions match those in Changes: after a
    // firewall create, index 0 belongs to the enable call and index 1 to the rules call.
    if (r.method != "GET") out.push_back(r.body);
  }
  return out;
}

// Parsing both sides keeps spacing out of a comparison. Text that does not parse becomes a string
// value that quotes it, so a failed check prints what was sent instead of dereferencing an empty
// result.
fake::Json J(const std::string& text) {
  auto j = fake::Json::parse(text);
  return j ? *j : fake::Json("<not JSON: " + text + ">");
}

// Hands the result back unchecked, for applies that are expected to fail and whose messages the
// test reads.
RunResult TryApply(Workspace& ws) { return ws.Tofu({"apply", "-auto-approve", "-input=false"}); }
RunResult TryDestroy(Workspace& ws) { return ws.Tofu({"destroy", "-auto-approve", "-input=false"}); }
// The CLI prints one address per line. A state with a single resource therefore equals its address
// plus a line break, and an empty state equals "".
std::string StateList(Workspace& ws) { return ws.Tofu({"state", "list"}).out; }

// --------------------------------------------------------------- firewall

// One inbound TCP rule for any source.
std::string Rule(const std::string& action, const std::string& port) {
  // The text has no line break at either end, so callers can join several rules with ", " inside
  // one list.
  return Fill(
      R"hcl({ action = "%ACTION%", direction = "in", protocol = "tcp", port = "%PORT%", ip = "0.0.0.0/0" })hcl",
      {{"ACTION", action}, {"PORT", port}});
}

// The rules attribute holding `rules` (comma-separated), for Firewall.
std::string Rules(const std::string& rules) {
  // An empty argument gives `rules = []`, a configured empty list. That is a different case from
  // no `rules` at all, which a test gets by leaving this text out of Firewall's `extra`; the
  // provider treats the two differently.
  return Fill(R"hcl(
  rules = [%RULES%]
)hcl",
              {{"RULES", rules}});
}

// The firewall "fw" on `server`, with `extra` lines in its body.
std::string Firewall(const std::string& extra, int64_t server = 1) {
  // The closing brace follows `extra` directly, so a non-empty `extra` must end with a line break.
  // Without an interface_name in it the provider uses eth0.
  return Fill(R"hcl(
resource "marquellon_server_firewall" "fw" {
  server_id = %SERVER%
%EXTRA%}
)hcl",
              {{"SERVER", std::to_string(server)}, {"EXTRA", extra}});
}

// Follows one firewall through create, update, drift and destroy. Its interface name holds a slash
// and a space, so that a name put into the URL unescaped would hit a different path.
TEST(ServerFirewall, RulesInOrderEscapedInterfaceUpdateAndDestroy) {
  Workspace ws;
  const std::string iface = R"hcl(
  interface_name = "eth0/1 x"
)hcl";
  // The slash becomes %2F and the space %20 in the URL only. The id in the state and the key in
  // the panel keep the plain "eth0/1 x", as the checks below show.
  const std::string base = "/api/v1/servers/1/firewall/eth0%2F1%20x";
  ws.Config(Firewall(iface + Rules(Rule("accept", "22") + ", " + Rule("drop", "80"))));
  ws.Apply();
  EXPECT_EQ(Changes(ws), (std::vector<std::string>{"POST " + base + "/enable", "POST " + base + "/rules"}));
  // Index 1 is the rules call, since the enable call came first. The array must keep the
  // configured order, accept on 22 before drop on 80, because a firewall's rules depend on their
  // order.
  EXPECT_EQ(J(ChangeBodies(ws)[1]), J(R"({"rules":[
      {"action":"accept","direction":"in","protocol":"tcp","port":"22","ip":"0.0.0.0/0"},
      {"action":"drop","direction":"in","protocol":"tcp","port":"80","ip":"0.0.0.0/0"}]})"));
  fake::Json state = ws.StateOf("marquellon_server_firewall.fw");
  EXPECT_EQ(state.getString("id"), "1/eth0/1 x");
  EXPECT_EQ(state["rules"].size(), 2u);
  ws.ExpectNoChanges();

  // A changed rule set goes out whole, in place; the firewall is not
  // enabled again.
  ws.Config(Firewall(iface + Rules(Rule("drop", "80"))));
  ws.ClearRequests();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST " + base + "/rules"});
  // Index 0 this time: with no enable call, the rules call is the only change.
  EXPECT_EQ(J(ChangeBodies(ws)[0]),
            J(R"({"rules":[{"action":"drop","direction":"in","protocol":"tcp","port":"80","ip":"0.0.0.0/0"}]})"));
  ws.ExpectNoChanges();

  // Rules changed in the panel show up and are put back.
  ws.panel().update("servers", 1, [](fake::Json& s) { s["_firewalls"]["eth0/1 x"]["rules"] = fake::Json::array(); });
  RunResult plan = ws.Plan();
  // Exit code 2 means that the plan succeeded and found changes; 0 would mean none and 1 an error.
  EXPECT_EQ(plan.exitCode, 2) << plan.all();
  ws.Apply();
  ws.ExpectNoChanges();

  ws.ClearRequests();
  ws.Destroy();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST " + base + "/disable"});
  // A destroy switches the firewall off but leaves its entry in the panel, so the entry can still
  // be found here with its flag false.
  EXPECT_FALSE(ws.panel().get("servers", 1)->find("_firewalls")->find("eth0/1 x")->getBool("enabled"));
}

// A firewall without `rules` leaves them to the panel: nothing is sent for
// them and the state keeps null whatever the panel holds. A configured empty
// list is a rule set like any other: sent at create, restored on drift.
TEST(ServerFirewall, WithoutRulesOrWithAnEmptyListSettlesAtOnce) {
  // Two firewalls side by side: "fw" on server 1 with an empty list, "bare" on server 2 with no
  // `rules` and no interface.
  Workspace ws;
  ws.Config(Firewall(Rules("")) + R"(
resource "marquellon_server_firewall" "bare" {
  server_id = 2
}
)");
  ws.Apply();
  std::vector<std::string> changes = Changes(ws);
  // The two resources do not depend on each other, so the CLI may apply them in either order.
  // Sorting makes the list comparable; server 2 has no rules call in it.
  std::sort(changes.begin(), changes.end());
  EXPECT_EQ(changes, (std::vector<std::string>{"POST /api/v1/servers/1/firewall/eth0/enable",
                                               "POST /api/v1/servers/1/firewall/eth0/rules",
                                               "POST /api/v1/servers/2/firewall/eth0/enable"}));
  // Compared as raw text: the body must carry an empty array, not null and not a missing member.
  EXPECT_EQ(BodyOf(ws, "POST /api/v1/servers/1/firewall/eth0/rules"), R"({"rules":[]})");
  fake::Json bare = ws.StateOf("marquellon_server_firewall.bare");
  EXPECT_EQ(bare.getString("id"), "2/eth0");
  // The default interface is written to the state, though the configuration never names one.
  EXPECT_EQ(bare.getString("interface_name"), "eth0");
  EXPECT_TRUE(bare["rules"].isNull());
  EXPECT_EQ(ws.StateOf("marquellon_server_firewall.fw")["rules"].size(), 0u);

  ws.ClearRequests();
  ws.ExpectNoChanges();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{});
  EXPECT_TRUE(ws.StateOf("marquellon_server_firewall.bare")["rules"].isNull());

  // Rules added in the panel behind a configuration without any are the
  // panel's: no change is planned and they stay. Behind an empty list they
  // are drift, and the apply clears them.
  const auto addRule = [](fake::Json& s) {
    // Replaces the whole rule list of eth0 and leaves the enabled flag alone, so the firewall
    // drifts in its rules only.
    s["_firewalls"]["eth0"]["rules"] = *fake::Json::parse(
        R"([{"action":"drop","direction":"in","protocol":"tcp","port":"25","ip":"0.0.0.0/0"}])");
  };
  ws.panel().update("servers", 2, addRule);
  // Server 2 is checked before server 1 is touched. With both changed at once, the plan would
  // report changes either way and prove nothing about "bare".
  ws.ExpectNoChanges();
  EXPECT_TRUE(ws.StateOf("marquellon_server_firewall.bare")["rules"].isNull());
  ws.panel().update("servers", 1, addRule);
  RunResult plan = ws.Plan();
  EXPECT_EQ(plan.exitCode, 2) << plan.all();
  ws.ClearRequests();
  ws.Apply();
  // Asserted, because the next line reads the first body. One call is expected: the repair of
  // server 1, with nothing sent for server 2.
  ASSERT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/servers/1/firewall/eth0/rules"});
  EXPECT_EQ(ChangeBodies(ws)[0], R"({"rules":[]})");
  ws.ExpectNoChanges();
  // The rule added by hand on server 2 has survived the apply that cleared server 1.
  EXPECT_EQ(ws.panel().get("servers", 2)->find("_firewalls")->find("eth0")->find("rules")->size(), 1u);

  // Emptying a list sends an empty array; leaving `rules` out afterwards
  // sends nothing and leaves the rules as they are.
  ws.Config(Firewall(Rules(Rule("accept", "22"))));
  // The new configuration no longer has "bare", so this apply destroys it as well. That happens
  // before the requests are cleared, so its disable call stays out of the later checks.
  ws.Apply();
  ws.Config(Firewall(Rules("")));
  ws.ClearRequests();
  ws.Apply();
  std::vector<std::string> bodies;
  for (const auto& r : ws.Requests())
    if (r.method == "POST" && r.target == "/api/v1/servers/1/firewall/eth0/rules") bodies.push_back(r.body);
  EXPECT_EQ(bodies, std::vector<std::string>{R"({"rules":[]})"});
  ws.ExpectNoChanges();
  ws.Config(Firewall(Rules(Rule("accept", "22"))));
  ws.Apply();
  ws.Config(Firewall(""));
  ws.ClearRequests();
  ws.Apply();
  // Going from one rule to no `rules` changes the state from a list to null without a request. The
  // panel keeps its one rule, as the size check below confirms.
  EXPECT_EQ(Changes(ws), std::vector<std::string>{});
  EXPECT_TRUE(ws.StateOf("marquellon_server_firewall.fw")["rules"].isNull());
  EXPECT_EQ(ws.panel().get("servers", 1)->find("_firewalls")->find("eth0")->find("rules")->size(), 1u);
  ws.ExpectNoChanges();
}

// A destroy disables the firewall and keeps its rules in the panel. A new
// firewall there with `rules = []` must not enable those old rules while
// its state says none.
TEST(ServerFirewall, EmptyListOverRulesLeftInThePanelClearsThem) {
  Workspace ws;
  ws.Config(Firewall(Rules(Rule("accept", "22") + ", " + Rule("drop", "80"))));
  ws.Apply();
  ws.Destroy();
  // Asks the panel anew at each call, so the same lambda serves before and after the second
  // create.
  const auto panelRules = [&] {
    return ws.panel().get("servers", 1)->find("_firewalls")->find("eth0")->find("rules")->size();
  };
  ASSERT_EQ(panelRules(), 2u) << "a destroy keeps the rules";

  ws.Config(Firewall(Rules("")));
  ws.ClearRequests();
  ws.Apply();
  // The rules call must go out although the list is empty. Skipped as having nothing to send, it
  // would leave the two old rules active behind a state that says there are none.
  EXPECT_EQ(Changes(ws), (std::vector<std::string>{"POST /api/v1/servers/1/firewall/eth0/enable",
                                                   "POST /api/v1/servers/1/firewall/eth0/rules"}));
  EXPECT_EQ(panelRules(), 0u);
  EXPECT_TRUE(ws.panel().get("servers", 1)->find("_firewalls")->find("eth0")->getBool("enabled"));
  EXPECT_EQ(ws.StateOf("marquellon_server_firewall.fw")["rules"].size(), 0u);
  ws.ExpectNoChanges();
}

// A firewall created where the panel has it enabled already (here by
// another hand, or by the object a replacement with create_before_destroy
// is about to destroy) warns: that destroy comes last and disables it. The
// plan of a new resource says so too; where none is enabled, nothing does.
TEST(ServerFirewall, CreateOverAnEnabledFirewallWarnsAboutCreateBeforeDestroy) {
  Workspace ws;
  ws.Config(Firewall(Rules(Rule("accept", "22"))));
  // No firewall is enabled on server 1 yet, so neither this plan nor the first apply may warn.
  RunResult plan = ws.Plan();
  EXPECT_FALSE(Contains(plan.all(), "Firewall Already Enabled")) << plan.all();
  RunResult apply = ws.Tofu({"apply", "-auto-approve", "-input=false"});
  EXPECT_FALSE(Contains(apply.all(), "Firewall Already Enabled")) << apply.all();

  // A default replacement disables first: no warning.
  apply = ws.Tofu({"apply", "-auto-approve", "-input=false", "-replace=marquellon_server_firewall.fw"});
  ASSERT_EQ(apply.exitCode, 0) << apply.all();
  EXPECT_FALSE(Contains(apply.all(), "Firewall Already Enabled")) << apply.all();
  ws.ExpectNoChanges();

  // create_before_destroy: the create finds the firewall enabled and warns,
  // and indeed the destroy that follows disables it.
  ws.Config(Firewall(Rules(Rule("accept", "22")) + "  lifecycle {\n    create_before_destroy = true\n  }\n"));
  apply = ws.Tofu({"apply", "-auto-approve", "-input=false", "-replace=marquellon_server_firewall.fw"});
  ASSERT_EQ(apply.exitCode, 0) << apply.all();
  EXPECT_TRUE(Contains(Flat(apply), "Warning: Firewall Already Enabled in the Panel")) << apply.all();
  EXPECT_TRUE(Contains(Flat(apply),
                       "The firewall of interface \"eth0\" on server 1 was enabled in the panel "
                       "already"));
  EXPECT_TRUE(Contains(Flat(apply), "leave create_before_destroy unset on marquellon_server_firewall"));
  EXPECT_FALSE(ws.panel().get("servers", 1)->find("_firewalls")->find("eth0")->getBool("enabled"));
  // The refresh finds the firewall disabled and drops it from the state, so the configuration asks
  // for it again. This is the outcome the warning is about.
  EXPECT_EQ(ws.Plan().exitCode, 2) << "the disabled firewall is planned again";

  // A new resource over a firewall enabled outside Terraform: the plan warns.
  Workspace other;
  other.Config(Firewall("", 2));
  // Only the flag is set, by hand and not by an apply, so this workspace's state knows nothing of
  // the firewall and the plan is for a new resource.
  other.panel().update("servers", 2, [](fake::Json& s) { s["_firewalls"]["eth0"]["enabled"] = true; });
  plan = other.Plan();
  EXPECT_TRUE(Contains(Flat(plan), "Warning: Firewall Already Enabled in the Panel")) << plan.all();
  EXPECT_TRUE(Contains(Flat(plan), "This resource takes it over. A server"));
}

// Before, a new server or interface was applied in place: the new firewall
// was enabled and the old one kept filtering with nothing managing it. Now
// it is a replacement: the old one disabled, then the new one enabled with
// the rules.
TEST(ServerFirewall, MovingToAnotherServerOrInterfaceReplacesIt) {
  struct Case {
    const char* name;
    std::string moved;   // the configuration after the move
    std::string before;  // firewall path before and after
    std::string after;
    int64_t oldServer;
    const char* oldInterface;
    int64_t newServer;
    const char* newInterface;
    const char* attribute;
  };
  const std::string rules = Rules(Rule("accept", "22"));
  const std::string eth1 = R"hcl(
  interface_name = "eth1"
)hcl";
  // Each case changes one attribute and keeps the other, so the old and new paths differ in just
  // the server number or just the interface name.
  const std::vector<Case> cases = {
      {"server_id", Firewall(rules, 2), "/api/v1/servers/1/firewall/eth0", "/api/v1/servers/2/firewall/eth0", 1,
       "eth0", 2, "eth0", "server_id"},
      {"interface_name", Firewall(eth1 + rules), "/api/v1/servers/1/firewall/eth0", "/api/v1/servers/1/firewall/eth1",
       1, "eth0", 1, "eth1", "interface_name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    ws.Config(Firewall(rules));
    ws.Apply();
    ws.Config(c.moved);
    RunResult plan = ws.Plan();
    EXPECT_EQ(plan.exitCode, 2) << plan.all();
    EXPECT_TRUE(Contains(plan.all(), "marquellon_server_firewall.fw must be replaced"));
    // The space after the name keeps it from matching the start of a longer word in the plan's
    // text.
    EXPECT_TRUE(Contains(plan.all(), std::string(c.attribute) + " "));
    EXPECT_TRUE(Contains(plan.all(), "# forces replacement"));
    // The CLI counts a replacement as one resource added and one destroyed; a change in place
    // would be counted in the middle.
    EXPECT_TRUE(Contains(plan.all(), "1 to add, 0 to change, 1 to destroy"));

    ws.ClearRequests();
    ws.Apply();
    // Default replacement order: the old firewall goes off before the new one comes on, and the
    // rules follow the enable call.
    EXPECT_EQ(Changes(ws), (std::vector<std::string>{"POST " + c.before + "/disable", "POST " + c.after + "/enable",
                                                     "POST " + c.after + "/rules"}));
    // Kept as copies because find returns pointers into the object. Pointers into the temporary
    // that get returns would dangle after the statement.
    const fake::Json oldServer = *ws.panel().get("servers", c.oldServer);
    const fake::Json newServer = *ws.panel().get("servers", c.newServer);
    const fake::Json* old = oldServer.find("_firewalls")->find(c.oldInterface);
    const fake::Json* moved = newServer.find("_firewalls")->find(c.newInterface);
    ASSERT_TRUE(old != nullptr && moved != nullptr);
    // The default of true makes a missing flag fail the check: the old entry must be there and say
    // false.
    EXPECT_FALSE(old->getBool("enabled", true));
    EXPECT_TRUE(moved->getBool("enabled"));
    EXPECT_EQ(moved->find("rules")->size(), 1u);
    EXPECT_EQ(ws.StateOf("marquellon_server_firewall.fw").getString("id"),
              std::to_string(c.newServer) + "/" + c.newInterface);
    ws.ExpectNoChanges();
  }
}

// Before, a firewall whose rules call failed at create stayed enabled in the
// panel and was missing from state. Now the state records it, tainted, and
// the next apply disables it and creates it again.
TEST(ServerFirewall, RulesFailingAtCreateLeaveATaintedFirewall) {
  Workspace ws;
  ws.Config(Firewall(Rules(Rule("accept", "22"))));
  // The last field limits the fault to one answer, so the apply further down meets a working panel
  // without clearing anything.
  ws.panel().injectFault({"POST", "/api/v1/servers/1/firewall/eth0/rules", 500, "", "application/json", 0, 1});
  RunResult r = TryApply(ws);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(Flat(r), "Error: Error setting firewall rules"));
  EXPECT_TRUE(Contains(Flat(r), "Marquellon API error 500"));
  EXPECT_EQ(StateList(ws), "marquellon_server_firewall.fw\n");
  // The id has to be saved although the create failed, because the next apply needs it to know
  // which firewall to disable.
  EXPECT_EQ(ws.StateOf("marquellon_server_firewall.fw").getString("id"), "1/eth0");
  EXPECT_TRUE(Contains(ws.Tofu({"state", "show", "marquellon_server_firewall.fw"}).out, "tainted"));

  RunResult plan = ws.Plan();
  EXPECT_EQ(plan.exitCode, 2) << plan.all();
  EXPECT_TRUE(Contains(plan.all(), "marquellon_server_firewall.fw is tainted"));
  EXPECT_TRUE(Contains(plan.all(), "must be replaced"));

  ws.ClearRequests();
  ws.Apply();
  const std::string base = "/api/v1/servers/1/firewall/eth0";
  // A tainted resource is replaced: disable what the failed create left enabled, then run the
  // whole create again, this time with its rules.
  EXPECT_EQ(Changes(ws), (std::vector<std::string>{"POST " + base + "/disable", "POST " + base + "/enable",
                                                   "POST " + base + "/rules"}));
  const fake::Json server = *ws.panel().get("servers", 1);
  EXPECT_EQ(server.find("_firewalls")->find("eth0")->find("rules")->size(), 1u);
  ws.ExpectNoChanges();
}

// The refresh treats two findings as gone: a firewall the panel reports as disabled, and a 404.
// Both lead to a planned create and not to an error.
TEST(ServerFirewall, DisabledOrMissingInThePanelLeavesTheState) {
  Workspace ws;
  ws.Config(Firewall(""));
  ws.Apply();
  ws.panel().update("servers", 1, [](fake::Json& s) { s["_firewalls"]["eth0"]["enabled"] = false; });
  RunResult plan = ws.Plan();
  EXPECT_EQ(plan.exitCode, 2) << plan.all();
  // "Created" and not "updated": the refresh has removed the resource from the state, so the plan
  // starts from nothing.
  EXPECT_TRUE(Contains(plan.all(), "will be created"));
  EXPECT_EQ(plan.all().find("Error"), std::string::npos) << plan.all();

  // Gone entirely: dropped on refresh; a delete that meets 404 succeeds.
  ws.Apply();
  ws.panel().injectFault({"GET", "/api/v1/servers/1/firewall/eth0", 404, "", "application/json", 0, 1});
  plan = ws.Plan();
  EXPECT_TRUE(Contains(plan.all(), "will be created"));
  // A plan does not save what its refresh found, and the single 404 above is used up. So the
  // destroy still has the firewall in its state, finds it in the panel and goes on to the disable
  // call, which gets this 404.
  ws.panel().injectFault({"POST", "/api/v1/servers/1/firewall/eth0/disable", 404, "", "application/json", 0, 1});
  ws.Destroy();
  EXPECT_EQ(StateList(ws), "");
}

// One row for each request the resource makes, plus an answer that cannot be decoded. Each row
// checks the error's title and whether the resource is in the state afterwards.
TEST(ServerFirewall, Failures) {
  struct Case {
    const char* name;
    fake::Fault fault;
    bool createFirst;    // apply the base configuration before the fault
    std::string config;  // applied (or destroyed, when empty) with the fault
    const char* summary;
    bool inStateAfter;
  };
  const std::string rules = Rules(Rule("accept", "22"));
  // The refresh rows apply the base configuration again unchanged, so the faulty read is the step
  // that fails. The disable row leaves its configuration empty, which makes the loop run a
  // destroy.
  const std::vector<Case> cases = {
      {"enable fails",
       {"POST", "/api/v1/servers/1/firewall/eth0/enable", 500},
       false,
       Firewall(rules),
       "Error enabling server firewall",
       false},
      {"rules fail at create (kept, tainted)",
       {"POST", "/api/v1/servers/1/firewall/eth0/rules", 500},
       false,
       Firewall(rules),
       "Error setting firewall rules",
       true},
      {"rules fail at update",
       {"POST", "/api/v1/servers/1/firewall/eth0/rules", 500},
       true,
       Firewall(Rules(Rule("drop", "23"))),
       "Error updating firewall rules",
       true},
      {"refresh fails",
       {"GET", "/api/v1/servers/1/firewall/eth0", 500},
       true,
       Firewall(rules),
       "Error reading server firewall",
       true},
      {"refresh answer undecodable",
       {"GET", "/api/v1/servers/1/firewall/eth0", 200, R"({"data":{"enabled":"yes"}})"},
       true,
       Firewall(rules),
       "Error parsing firewall response",
       true},
      {"disable fails",
       {"POST", "/api/v1/servers/1/firewall/eth0/disable", 500},
       true,
       "",
       "Error disabling server firewall",
       true},
  };
  // Each case gets a workspace of its own, so a state left behind by one failure cannot affect the
  // next.
  for (const auto& c : cases) {
    Workspace ws;
    ws.Config(Firewall(rules));
    if (c.createFirst) ws.Apply();
    // Taken before the fault is set. After a failed update, refresh or destroy the state must
    // equal it: the failed change to drop on 23, for example, may not be recorded as done.
    fake::Json before = c.createFirst ? ws.StateOf("marquellon_server_firewall.fw") : fake::Json();
    if (!c.config.empty()) ws.Config(c.config);
    ws.panel().injectFault(c.fault);
    RunResult r = c.config.empty() ? TryDestroy(ws) : TryApply(ws);
    EXPECT_NE(r.exitCode, 0) << c.name;
    EXPECT_TRUE(Contains(Flat(r), std::string("Error: ") + c.summary)) << c.name;
    // The second alternative is for the undecodable answer. It arrives with status 200, so there
    // is no API error to name and the message points at the `enabled` field instead.
    EXPECT_TRUE(Contains(Flat(r), "Marquellon API error") || Contains(Flat(r), "enabled")) << c.name;
    ws.panel().clearFaults();
    EXPECT_EQ(StateList(ws).find("marquellon_server_firewall.fw") != std::string::npos, c.inStateAfter) << c.name;
    // The row where the rules fail at create also ends up in the state, but it has no earlier
    // state to compare with.
    if (c.inStateAfter && c.createFirst) {
      EXPECT_EQ(ws.StateOf("marquellon_server_firewall.fw"), before) << c.name;
    }
  }
}

// -------------------------------------------------------------- whitelist

std::string Whitelist(const std::string& ip) {
  return Fill(R"hcl(
resource "marquellon_server_network_whitelist" "w" {
  server_id = 1
  ip = "%IP%"
}
)hcl",
              {{"IP", ip}});
}

// Add and remove use the same path, which names the server and not the address. Which entry is
// meant stands in the body alone, for the DELETE as well, so the bodies are checked next to the
// calls.
TEST(ServerNetworkWhitelist, AddReplaceAndRemoveWithTheBody) {
  Workspace ws;
  const std::string path = "/api/v1/servers/1/networkWhitelist";
  ws.Config(Whitelist("203.0.113.7"));
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST " + path});
  EXPECT_EQ(ChangeBodies(ws), std::vector<std::string>{R"({"ip":"203.0.113.7"})"});
  EXPECT_EQ(ws.StateOf("marquellon_server_network_whitelist.w").getString("id"), "1/203.0.113.7");
  ws.ClearRequests();
  ws.ExpectNoChanges();
  // A plan sends no request for this resource. An entry removed in the panel therefore goes
  // unnoticed until the delete, which has to accept a 404.
  EXPECT_TRUE(ws.Calls().empty());

  ws.Config(Whitelist("203.0.113.8"));
  RunResult plan = ws.Plan();
  EXPECT_TRUE(Contains(plan.all(), "must be replaced"));
  ws.Apply();
  EXPECT_EQ(Changes(ws), (std::vector<std::string>{"DELETE " + path, "POST " + path}));
  // The old address is removed before the new one is added. With the bodies swapped the paths
  // would still look right, but the wrong entry would be removed.
  EXPECT_EQ(ChangeBodies(ws), (std::vector<std::string>{R"({"ip":"203.0.113.7"})", R"({"ip":"203.0.113.8"})"}));

  ws.ClearRequests();
  ws.Destroy();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"DELETE " + path});
  EXPECT_EQ(ChangeBodies(ws), std::vector<std::string>{R"({"ip":"203.0.113.8"})"});
  EXPECT_EQ(ws.panel().get("servers", 1)->find("_whitelist")->size(), 0u);
}

TEST(ServerNetworkWhitelist, FailuresAndAnEntryAlreadyGone) {
  Workspace ws;
  // The provider does not check the address itself. The text goes to the panel, whose 422 becomes
  // the error at apply.
  ws.Config(Whitelist("not an address"));
  RunResult r = TryApply(ws);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(Flat(r), "Error: Error adding network whitelist entry"));
  EXPECT_TRUE(Contains(Flat(r), "Marquellon API error 422"));
  EXPECT_EQ(StateList(ws), "");

  ws.Config(Whitelist("203.0.113.7"));
  ws.Apply();
  ws.panel().injectFault({"DELETE", "/api/v1/servers/1/networkWhitelist", 500, "", "application/json", 0, 1});
  r = TryDestroy(ws);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(Flat(r), "Error: Error removing network whitelist entry"));
  // A failed delete keeps the entry in the state, so a later destroy can try again.
  EXPECT_TRUE(Contains(StateList(ws), "marquellon_server_network_whitelist.w"));

  // Removed in the panel meanwhile: the 404 counts as removed.
  ws.panel().update("servers", 1, [](fake::Json& s) { s["_whitelist"] = fake::Json::array(); });
  ws.Destroy();
  EXPECT_EQ(StateList(ws), "");
}

// ------------------------------------------------------------------- IPv4

TEST(ServerIPv4, QuantityBodyOnlyAboveOneAndReplacement) {
  Workspace ws;
  const std::string path = "POST /api/v1/servers/1/ipv4";
  // One quantity as configured, the body the POST must carry for it and the id that results.
  struct Step {
    const char* quantity;  // "" = unset
    const char* body;
    const char* id;
  };
  // A body is sent for 3 only; unset, 0 and -2 go out without one. The id takes the configured
  // number as it stands, so -2 gives "1/ipv4/-2", and an unset quantity counts as 1.
  const Step steps[] = {
      {"", "", "1/ipv4/1"},
      {"3", R"({"quantity":3})", "1/ipv4/3"},
      {"0", "", "1/ipv4/0"},
      {"-2", "", "1/ipv4/-2"},
  };
  bool first = true;
  for (const auto& s : steps) {
    // For the unset step the marker is replaced by nothing, which leaves a blank line in the
    // block.
    ws.Config(Fill(R"hcl(
resource "marquellon_server_ipv4" "a" {
  server_id = 1
  %QUANTITY%
}
)hcl",
                   {{"QUANTITY", *s.quantity ? std::string("quantity = ") + s.quantity : ""}}));
    ws.ClearRequests();
    ws.Apply();
    // Every change after the first is a replacement: remove, then add.
    std::vector<std::string> want = {path};
    std::vector<std::string> bodies = {s.body};
    // From the second step on, the resource exists and its removal comes first. For quantity 3 the
    // calls are DELETE, POST and the bodies "" and {"quantity":3}.
    if (!first) {
      want.insert(want.begin(), "DELETE /api/v1/servers/1/ipv4");
      bodies.insert(bodies.begin(), "");
    }
    EXPECT_EQ(Changes(ws), want) << s.id;
    EXPECT_EQ(ChangeBodies(ws), bodies) << s.id;
    EXPECT_EQ(ws.StateOf("marquellon_server_ipv4.a").getString("id"), s.id);
    first = false;
  }
  ws.ExpectNoChanges();
  ws.ClearRequests();
  ws.Destroy();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"DELETE /api/v1/servers/1/ipv4"});
  EXPECT_EQ(ChangeBodies(ws), std::vector<std::string>{""});
}

// The panel's remove call names only the server: two addresses added, one
// given back. The plan says so before, the destroy after.
TEST(ServerIPv4, TwoAddressesWarnThatDestroyGivesOneBack) {
  Workspace ws;
  ws.Config(R"hcl(
resource "marquellon_server_ipv4" "a" {
  server_id = 1
  quantity = 2
}
)hcl");
  // Counts what the panel holds for the server. The server may have addresses from the start, so
  // the checks below are relative to the first count.
  const auto addresses = [&] { return ws.panel().get("servers", 1)->find("ipv4")->size(); };
  const size_t before = addresses();
  RunResult plan = ws.Plan();
  EXPECT_TRUE(Contains(Flat(plan), "Warning: Destroy Removes One IPv4 Address")) << plan.all();
  EXPECT_TRUE(Contains(Flat(plan), "so 1 of the 2 addresses this resource added stay on the server"));
  ws.Apply();
  EXPECT_EQ(addresses(), before + 2);

  ws.ClearRequests();
  RunResult destroy = ws.Tofu({"destroy", "-auto-approve", "-input=false"});
  ASSERT_EQ(destroy.exitCode, 0) << destroy.all();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"DELETE /api/v1/servers/1/ipv4"});
  EXPECT_TRUE(Contains(Flat(destroy), "Warning: IPv4 Addresses Left on the Server")) << destroy.all();
  EXPECT_TRUE(Contains(Flat(destroy),
                       "sends one remove request for server 1, which takes one IPv4 address off "
                       "it, so 1 of the 2 addresses this resource added stay on the server"));
  // Two were added and the single remove request took one back, so one more than at the start
  // remains.
  EXPECT_EQ(addresses(), before + 1);
  // The resource leaves the state although one of its addresses stays on the server; from then on
  // Terraform no longer knows about it.
  EXPECT_EQ(StateList(ws), "");

  // One address: nothing to warn about.
  ws.Config(R"hcl(
resource "marquellon_server_ipv4" "a" {
  server_id = 1
}
)hcl");
  // The address left over from before does not count here. The warning depends on this resource's
  // own quantity, which is 1, and one remove request gives that back.
  plan = ws.Plan();
  EXPECT_FALSE(Contains(plan.all(), "Warning: Destroy Removes")) << plan.all();
  ws.Apply();
  destroy = ws.Tofu({"destroy", "-auto-approve", "-input=false"});
  EXPECT_FALSE(Contains(destroy.all(), "Warning: IPv4")) << destroy.all();
}

TEST(ServerIPv4, Failures) {
  Workspace ws;
  ws.Config(R"hcl(
resource "marquellon_server_ipv4" "a" {
  server_id = 1
  quantity = 40
}
)hcl");
  RunResult r = TryApply(ws);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(Flat(r), "Error: Error adding IPv4 to server"));
  // The provider passes 40 on and the panel refuses it, so the message carries the panel's status.
  EXPECT_TRUE(Contains(Flat(r), "Marquellon API error 422"));
  EXPECT_EQ(StateList(ws), "");

  ws.Config(R"hcl(
resource "marquellon_server_ipv4" "a" {
  server_id = 1
}
)hcl");
  ws.Apply();
  ws.panel().injectFault({"DELETE", "/api/v1/servers/1/ipv4", 500, "", "application/json", 0, 1});
  r = TryDestroy(ws);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(Flat(r), "Error: Error removing IPv4 from server"));
  EXPECT_TRUE(Contains(StateList(ws), "marquellon_server_ipv4.a"));
  // The address counts as removed when the panel answers 404, so the destroy succeeds and clears
  // the state.
  ws.panel().injectFault({"DELETE", "/api/v1/servers/1/ipv4", 404, "", "application/json", 0, 1});
  ws.Destroy();
  EXPECT_EQ(StateList(ws), "");
}

// ---------------------------------------------------------- traffic block

std::string Block(const std::string& type) {
  return Fill(R"hcl(
resource "marquellon_server_traffic_block" "b" {
  server_id = 1
  type = "%TYPE%"
}
)hcl",
              {{"TYPE", type}});
}

// The panel assigns the block's id in its answer to the POST. The test reads it back from the
// state and uses it to find the block in the panel and to predict the DELETE path.
TEST(ServerTrafficBlock, IdFromTheAnswerReplacementAndDestroy) {
  Workspace ws;
  ws.Config(Block("inbound"));
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/servers/1/traffic/blocks"});
  EXPECT_EQ(ChangeBodies(ws), std::vector<std::string>{R"({"type":"inbound"})"});
  const int64_t id = ws.StateOf("marquellon_server_traffic_block.b").getInt("id");
  ASSERT_TRUE(ws.panel().get("trafficBlocks", id).has_value());
  EXPECT_EQ(ws.panel().get("trafficBlocks", id)->getInt("serverId"), 1);
  ws.ExpectNoChanges();

  ws.Config(Block("outbound"));
  EXPECT_TRUE(Contains(ws.Plan().all(), "must be replaced"));
  ws.ClearRequests();
  ws.Apply();
  const int64_t second = ws.StateOf("marquellon_server_traffic_block.b").getInt("id");
  EXPECT_NE(second, id);
  // The DELETE must carry the first block's id and not the new one, so both are read from the
  // state and compared as different above.
  EXPECT_EQ(Changes(ws), (std::vector<std::string>{"DELETE /api/v1/servers/1/traffic/blocks/" + std::to_string(id),
                                                   "POST /api/v1/servers/1/traffic/blocks"}));
  EXPECT_FALSE(ws.panel().get("trafficBlocks", id).has_value());

  ws.ClearRequests();
  ws.Destroy();
  EXPECT_EQ(Changes(ws),
            std::vector<std::string>{"DELETE /api/v1/servers/1/traffic/blocks/" + std::to_string(second)});
  EXPECT_EQ(ChangeBodies(ws), std::vector<std::string>{""});
}

// A block deleted behind Terraform's back is noticed by the next refresh
// (one list request for the server) and planned again.
TEST(ServerTrafficBlock, DeletedInThePanelIsPlannedAgain) {
  Workspace ws;
  ws.Config(Block("inbound"));
  ws.Apply();
  const int64_t id = ws.StateOf("marquellon_server_traffic_block.b").getInt("id");
  ws.ClearRequests();
  ws.ExpectNoChanges();
  // The block is looked up in the server's list of blocks, so one GET of that list is the whole
  // refresh.
  EXPECT_EQ(ws.Calls(), std::vector<std::string>{"GET /api/v1/servers/1/traffic/blocks"});

  ASSERT_TRUE(ws.panel().remove("trafficBlocks", id));
  RunResult plan = ws.Plan();
  EXPECT_EQ(plan.exitCode, 2) << plan.all();
  EXPECT_TRUE(Contains(Flat(plan), "marquellon_server_traffic_block.b will be created"));
  ws.ClearRequests();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/servers/1/traffic/blocks"});
  const int64_t again = ws.StateOf("marquellon_server_traffic_block.b").getInt("id");
  // The panel gives the recreated block a new id, and the state must hold that one for a later
  // destroy to hit the right block.
  EXPECT_NE(again, id);
  EXPECT_TRUE(ws.panel().get("trafficBlocks", again).has_value());
  ws.ExpectNoChanges();

  // A server gone takes its blocks along.
  ASSERT_TRUE(ws.panel().remove("servers", 1));
  EXPECT_EQ(ws.Plan().exitCode, 2);
  ws.ClearRequests();
  // Refresh-only writes what the refresh found to the state and creates nothing. A plain apply
  // would try to add the block to a server that is gone.
  ws.Tofu({"apply", "-refresh-only", "-auto-approve", "-input=false"});
  EXPECT_EQ(StateList(ws), "");
}

TEST(ServerTrafficBlock, AnswersAndFailures) {
  {
    // The answer's type is not taken; the block the answer names is the one
    // deleted later (here one the panel never had: the 404 counts as
    // deleted, and a refresh would not find it).
    Workspace ws;
    ws.Config(Block("inbound"));
    ws.panel().injectFault({"POST", "/api/v1/servers/1/traffic/blocks", 201,
                            R"({"data":{"id":15,"type":"outbound"}})", "application/json", 0, 1});
    ws.Apply();
    fake::Json state = ws.StateOf("marquellon_server_traffic_block.b");
    EXPECT_EQ(state.getInt("id"), 15);
    // The answer said "outbound". Taking it over would break the CLI's rule that a configured
    // value comes out of an apply unchanged, and the apply would fail.
    EXPECT_EQ(state.getString("type"), "inbound");
    ws.ClearRequests();
    // With a refresh first, block 15 would be missing from the list and dropped from the state,
    // and no DELETE would be sent to check.
    RunResult r = ws.Tofu({"destroy", "-auto-approve", "-input=false", "-refresh=false"});
    ASSERT_EQ(r.exitCode, 0) << r.all();
    EXPECT_EQ(Changes(ws), std::vector<std::string>{"DELETE /api/v1/servers/1/traffic/blocks/15"});
    EXPECT_EQ(StateList(ws), "");
  }
  {
    Workspace ws;
    ws.Config(Block("inbound"));
    // The status says success but the body is not JSON. Without a readable id the provider has
    // nothing to save, so this is an error and the state stays empty.
    ws.panel().injectFault({"POST", "/api/v1/servers/1/traffic/blocks", 201, "created", "text/plain", 0, 1});
    RunResult r = TryApply(ws);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(Contains(Flat(r), "Error: Error Parsing Response"));
    EXPECT_TRUE(Contains(Flat(r), "Could not parse traffic block response: "));
    EXPECT_EQ(StateList(ws), "");

    // The state is still empty after the first failure, so the next apply tries the create again
    // and meets this fault.
    ws.panel().injectFault({"POST", "/api/v1/servers/1/traffic/blocks", 500, "", "application/json", 0, 1});
    r = TryApply(ws);
    EXPECT_TRUE(Contains(Flat(r), "Error: Error Creating Traffic Block"));
    EXPECT_TRUE(Contains(Flat(r), "Could not create traffic block on server 1: Marquellon API error 500"));
    EXPECT_EQ(StateList(ws), "");

    ws.Apply();
    const int64_t id = ws.StateOf("marquellon_server_traffic_block.b").getInt("id");
    // The star at the end stands for the block's id, which the panel chose.
    ws.panel().injectFault({"DELETE", "/api/v1/servers/1/traffic/blocks/*", 500, "", "application/json", 0, 1});
    r = TryDestroy(ws);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(Contains(Flat(r), "Error: Error Deleting Traffic Block"));
    EXPECT_TRUE(Contains(Flat(r), "Could not delete traffic block " + std::to_string(id) +
                                      " on server 1: Marquellon API error 500"));
    EXPECT_TRUE(Contains(StateList(ws), "marquellon_server_traffic_block.b"));
  }
}

// --------------------------------------------------------- IP block range

std::string Range(const std::string& end) {
  // Only the end varies, so a second call with another value changes exactly one attribute.
  return Fill(R"hcl(
resource "marquellon_ip_block_range" "r" {
  ip_block_id = 3
  start_ip = "192.0.2.10"
  end_ip = "%END%"
  gateway = "192.0.2.1"
  netmask = "255.255.255.0"
}
)hcl",
              {{"END", end}});
}

// The provider sends one request for this resource, the POST that adds a range. A replacement adds
// a second range next to the first, and a destroy just forgets the resource and warns.
TEST(IPBlockRange, CreateOnlyEveryChangeAddsANewRange) {
  Workspace ws;
  ws.Config(Range("192.0.2.20"));
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/connectivity/ipblocks/3/ipv4"});
  EXPECT_EQ(ChangeBodies(ws),
            std::vector<std::string>{
                R"({"startIp":"192.0.2.10","endIp":"192.0.2.20","gateway":"192.0.2.1","netmask":"255.255.255.0"})"});
  EXPECT_EQ(ws.StateOf("marquellon_ip_block_range.r").getString("id"), "3/192.0.2.10-192.0.2.20");
  ws.ClearRequests();
  ws.ExpectNoChanges();
  EXPECT_TRUE(ws.Calls().empty());

  ws.Config(Range("192.0.2.30"));
  EXPECT_TRUE(Contains(ws.Plan().all(), "must be replaced"));
  ws.ClearRequests();
  ws.Apply();
  // The destroy half of the replacement sends nothing, so there is no DELETE before the POST.
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/connectivity/ipblocks/3/ipv4"});
  EXPECT_EQ(ws.StateOf("marquellon_ip_block_range.r").getString("id"), "3/192.0.2.10-192.0.2.30");
  EXPECT_EQ(ws.panel().get("ipBlocks", 3)->find("_ranges")->size(), 2u) << "the old range stays";

  ws.ClearRequests();
  RunResult destroy = ws.Tofu({"destroy", "-auto-approve", "-input=false"});
  ASSERT_EQ(destroy.exitCode, 0) << destroy.all();
  // The destroy succeeds without a single call. The warning is the user's only sign that the range
  // is still in the panel.
  EXPECT_TRUE(ws.Calls().empty());
  EXPECT_EQ(StateList(ws), "");
  EXPECT_TRUE(Contains(Flat(destroy), "Warning: IP Block Range Left in the Panel"));
  EXPECT_TRUE(Contains(Flat(destroy), "the range 192.0.2.10-192.0.2.30 stays in IP block 3"));
  // Both ranges are still there, the one ending at .20 and the one ending at .30, though the state
  // is empty.
  EXPECT_EQ(ws.panel().get("ipBlocks", 3)->find("_ranges")->size(), 2u);
}

TEST(IPBlockRange, FailedAddSavesNothing) {
  Workspace ws;
  ws.Config(Range("192.0.2.5"));  // ends before it starts
  // The provider does not compare the two addresses. The request goes out and the panel answers
  // 422, which the message below repeats.
  RunResult r = TryApply(ws);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(Flat(r), "Error: Error Creating IP Block Range"));
  EXPECT_TRUE(Contains(Flat(r), "Could not create IP block range on block 3: Marquellon API error 422"));
  EXPECT_EQ(StateList(ws), "");
}

}  // namespace
}  // namespace mq::e2e
