// marquellon_server_build, marquellon_server_power_action and
// marquellon_server_password_reset under the real CLI.
#include <functional>
#include <regex>

#include "e2e/harness.h"

namespace mq::e2e {
namespace {

// Compares the method and the full target for equality, so a longer path or an added query does
// not match. It returns whole requests, not just their lines, because callers look at the body and
// headers too.
std::vector<fake::RecordedRequest> Matching(const Workspace& ws, const std::string& methodAndTarget) {
  std::vector<fake::RecordedRequest> out;
  for (const auto& r : ws.Requests()) {
    if (r.method + " " + r.target == methodAndTarget) out.push_back(r);
  }
  return out;
}

// A body that does not parse becomes a JSON string holding the raw text. The comparison in the
// test then fails and shows what was sent, where dereferencing the empty optional would be
// undefined.
fake::Json BodyJSON(const fake::RecordedRequest& r) {
  auto j = fake::Json::parse(r.body);
  return j ? *j : fake::Json("<not JSON: " + r.body + ">");
}

// `code` is the source text the diagnostic points at, and stays empty if the diagnostic has no
// snippet.
struct ValidateDiag {
  std::string summary, detail, code;
};

// The diagnostics of `tofu validate -json`, each with the source line it
// points at (which names the attribute).
std::vector<ValidateDiag> Validate(Workspace& ws) {
  // The exit code is not looked at, because validate fails by design for the bad configurations;
  // the JSON on standard output is what counts.
  RunResult r = ws.Tofu({"validate", "-json"});
  std::vector<ValidateDiag> out;
  auto doc = fake::Json::parse(r.out);
  if (!doc) {
    // Records the failure without throwing and returns an empty list. A test that expects no
    // errors would otherwise pass on unreadable output.
    ADD_FAILURE() << r.all();
    return out;
  }
  if (const fake::Json* diags = doc->find("diagnostics")) {
    for (const auto& d : diags->elements()) {
      if (d.getString("severity") != "error") continue;  // the dev_overrides warning
      std::string code;
      if (const fake::Json* s = d.find("snippet")) code = s->getString("code");
      out.push_back({d.getString("summary"), d.getString("detail"), code});
    }
  }
  return out;
}

// A configuration and the validation errors it must give, in order, as
// (summary, detail).
struct ValidationCase {
  const char* name;
  std::string config;
  std::vector<std::pair<std::string, std::string>> diags;
};

// Validates each case's configuration in `ws`: exactly its errors, each
// pointing at the source line of the attribute `attributeOf` names for its
// summary.
void ExpectValidation(Workspace& ws, const std::vector<ValidationCase>& cases,
                      const std::function<std::string(const std::string& summary)>& attributeOf) {
  for (const auto& c : cases) {
    // The workspace keeps the configuration of the last case after the loop. Tests that go on to
    // plan or apply depend on this, so the order of their cases matters.
    ws.Config(c.config);
    auto diags = Validate(ws);
    // Both lists are indexed with the same `i` below, so their sizes must agree first. A fatal
    // assertion leaves only this helper: the remaining cases are skipped, but the calling test
    // continues.
    ASSERT_EQ(diags.size(), c.diags.size()) << c.name;
    for (size_t i = 0; i < diags.size(); ++i) {
      EXPECT_EQ(diags[i].summary, c.diags[i].first) << c.name;
      EXPECT_EQ(diags[i].detail, c.diags[i].second) << c.name;
      EXPECT_TRUE(Contains(diags[i].code, attributeOf(c.diags[i].first))) << c.name;
    }
  }
}

// ------------------------------------------------------------------ build

std::string Build(const std::string& name, int64_t server, const std::string& extra = "") {
  // `name` serves both as the resource label and as the server name, so two builds in one
  // configuration need different names. %EXTRA% is directly followed by the closing brace and has
  // to end in a newline when it is not empty.
  return Fill(R"hcl(
resource "marquellon_server_build" "%NAME%" {
  server_id = %SERVER%
  name = "%NAME%"
  osid = 101
%EXTRA%}
)hcl",
              {{"NAME", name}, {"SERVER", std::to_string(server)}, {"EXTRA", extra}});
}

// Sets an omitted input beside an empty one: both leave the field out of the request body. It then
// checks that a finished build is stable and that destroying it changes nothing in the panel.
TEST(ServerBuild, BodiesStateNoChangesAndDestroyCallsNothing) {
  Workspace ws;
  ws.Config(Build("plain", 1) + Build("empties", 2, R"hcl(
  hostname = ""
  ssh_keys = []
)hcl"));
  ws.Apply();
  struct Case {
    const char* name;
    int64_t server;
    const char* body;
  };
  const Case cases[] = {
      {"only the required inputs: flags false, no hostname, no keys", 1,
       R"({"name":"plain","operatingSystemId":101,"vnc":false,"ipv6":false,"email":false})"},
      {"empty hostname and empty key list are left out", 2,
       R"({"name":"empties","operatingSystemId":101,"vnc":false,"ipv6":false,"email":false})"},
  };
  for (const auto& c : cases) {
    auto sent = Matching(ws, "POST /api/v1/servers/" + std::to_string(c.server) + "/build");
    ASSERT_EQ(sent.size(), 1u) << c.name;
    // Both sides pass through dump(), so the layout of the literal does not matter, while an
    // additional key such as `hostname` would. A request without a body gives "", which equals
    // neither expected text.
    EXPECT_EQ(sent[0].body.empty() ? "" : BodyJSON(sent[0]).dump(), fake::Json::parse(c.body)->dump()) << c.name;
  }
  EXPECT_EQ(Changes(ws).size(), 2u);
  fake::Json state = ws.StateOf("marquellon_server_build.plain");
  // A build takes the server's ID as its own, here 1 for server 1. The optional inputs that were
  // not configured stay null in the state and are not filled with "" or an empty list.
  EXPECT_EQ(state.getString("id"), "1");
  EXPECT_FALSE(state.getBool("vnc"));
  EXPECT_TRUE(state["hostname"].isNull());
  EXPECT_TRUE(state["ssh_keys"].isNull());

  ws.ExpectNoChanges();
  // Drops the two builds from the log, so that the check after Destroy sees just what the destroy
  // sent.
  ws.ClearRequests();
  ws.Destroy();
  EXPECT_TRUE(Changes(ws).empty());
}

// Adding one attribute, `email`, to a finished build must plan a replacement, and the apply must
// send exactly one further build request.
TEST(ServerBuild, EveryInputChangeReplacesAndBuildsAgain) {
  Workspace ws;
  ws.Config(Build("web", 1, R"hcl(
  hostname = "web.example.test"
  ssh_keys = [2, 1]
)hcl"));
  ws.Apply();
  auto sent = Matching(ws, "POST /api/v1/servers/1/build");
  ASSERT_EQ(sent.size(), 1u);
  // The keys are sent in the configured order, [2,1], not sorted. `osid` goes out as
  // operatingSystemId and `ssh_keys` as sshKeys.
  EXPECT_EQ(BodyJSON(sent[0]), *fake::Json::parse(R"({"name":"web","hostname":"web.example.test",
      "operatingSystemId":101,"vnc":false,"ipv6":false,"sshKeys":[2,1],"email":false})"));

  ws.Config(Build("web", 1, R"hcl(
  hostname = "web.example.test"
  ssh_keys = [2, 1]
  email = true
)hcl"));
  RunResult plan = ws.Plan();
  EXPECT_EQ(plan.exitCode, 2);
  EXPECT_TRUE(Contains(Flat(plan), "must be replaced"));
  // Without this the first build would still be in the log, and the counts of one below would be
  // two.
  ws.ClearRequests();
  ws.Apply();
  sent = Matching(ws, "POST /api/v1/servers/1/build");
  ASSERT_EQ(Changes(ws).size(), 1u);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(BodyJSON(sent[0]).getBool("email"));
  ws.ExpectNoChanges();
}

// A key renamed in the panel is replaced to restore its name, and gets a
// new ID: the build naming it reinstalls the server, and the plan warns
// first. With ignore_changes on the keys, the installation stays.
TEST(ServerBuild, ReplacedKeyRebuildsWithAWarningUnlessIgnored) {
  // The build refers to the key by its ID, which makes a replaced key change `ssh_keys` as well.
  // `lifecycle` goes in before the closing brace and must bring its own newline when it is not
  // empty.
  const auto config = [](const std::string& lifecycle) {
    return Fill(R"hcl(
resource "marquellon_ssh_key" "k" {
  user_id = 1
  name = "deploy"
  public_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBuildKey000000000000000000000000000 ops@box"
}
resource "marquellon_server_build" "web" {
  server_id = 1
  name = "web"
  osid = 101
  ssh_keys = [marquellon_ssh_key.k.id]
%LIFECYCLE%}
)hcl",
                {{"LIFECYCLE", lifecycle}});
  };
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "ssh_keys ignored" : "plain");
    Workspace ws;
    ws.Config(config(ignored ? "  lifecycle {\n    ignore_changes = [ssh_keys]\n  }\n" : ""));
    ws.Apply();
    // The ID is read before the rename, so that it can be compared with the one the replacement
    // gets.
    const int64_t key = ws.StateOf("marquellon_ssh_key.k").getInt("id");
    // Renames the key in the panel behind the CLI's back. The next plan finds the difference on
    // refresh and wants to replace the key.
    ASSERT_TRUE(ws.panel().update("sshKeys", key, [](fake::Json& k) { k["name"] = "renamed"; }));

    RunResult plan = ws.Plan();
    EXPECT_EQ(plan.exitCode, 2) << plan.all();
    EXPECT_TRUE(Contains(Flat(plan), "marquellon_ssh_key.k must be replaced"));
    // Contains(...) must equal !ignored, so one line covers both runs: the replacement and the
    // warning have to appear in the plain run and have to be absent in the ignored one.
    EXPECT_EQ(Contains(Flat(plan), "marquellon_server_build.web must be replaced"), !ignored) << plan.all();
    EXPECT_EQ(Contains(Flat(plan), "Warning: Server Will Be Reinstalled"), !ignored) << plan.all();
    if (!ignored) {
      EXPECT_TRUE(Contains(Flat(plan),
                           "sends a new build request for server 1, which reinstalls its operating "
                           "system and wipes everything on its disk"));
      EXPECT_TRUE(Contains(Flat(plan), "lifecycle { ignore_changes = [ssh_keys] }"));
    }
    ws.ClearRequests();
    ws.Apply();
    const int64_t newKey = ws.StateOf("marquellon_ssh_key.k").getInt("id");
    EXPECT_NE(newKey, key);
    auto builds = Matching(ws, "POST /api/v1/servers/1/build");
    // With the keys ignored, the new key is created but the server gets no build request.
    // Otherwise there is exactly one, and it carries the new ID; for a new key 7 the expected list
    // is [7].
    if (ignored) {
      EXPECT_TRUE(builds.empty());
    } else {
      ASSERT_EQ(builds.size(), 1u);
      // Built with append: GCC 12 warns of a bogus overlap (-Wrestrict) in "[" + ... + "]".
      std::string keys = "[";
      keys.append(std::to_string(newKey)).append("]");
      EXPECT_EQ(BodyJSON(builds[0])["sshKeys"], *fake::Json::parse(keys));
    }
    ws.ExpectNoChanges();
  }
}

// Two invalid IDs must be reported in one run, not one after the other. Values that come from
// variables cannot be judged by validate, so the same check has to run again at plan.
TEST(ServerBuild, ValidationOfBothIdsAtOnceAndNotOfUnknownValues) {
  Workspace ws;
  ws.Config(R"(
resource "marquellon_server_build" "bad" {
  server_id = 0
  name      = "x"
  osid      = -1
}
)");
  auto diags = Validate(ws);
  ASSERT_EQ(diags.size(), 2u);
  EXPECT_EQ(diags[0].summary, "Invalid Server ID");
  EXPECT_EQ(diags[0].detail, "server_id must be a positive integer.");
  EXPECT_TRUE(Contains(diags[0].code, "server_id = 0"));
  EXPECT_EQ(diags[1].summary, "Invalid OS ID");
  EXPECT_EQ(diags[1].detail, "osid must be a positive integer.");
  // The snippet is the source line as written, so the alignment spaces in the configuration above
  // belong to the expected text.
  EXPECT_TRUE(Contains(diags[1].code, "osid      = -1"));

  // Variables are unknown at validation; the plan checks their values.
  ws.Config(R"(
variable "sid" { default = -3 }
resource "marquellon_server_build" "later" {
  server_id = var.sid
  name      = "x"
  osid      = 101
}
)");
  EXPECT_TRUE(Validate(ws).empty());
  RunResult plan = ws.Plan();
  EXPECT_EQ(plan.exitCode, 1);
  EXPECT_TRUE(Contains(Flat(plan), "Invalid Server ID"));
  EXPECT_TRUE(Changes(ws).empty());
}

// Goes through three kinds of trouble: a failed build leaves no state, a failed read keeps the
// state, and a server that no longer exists is planned as a new build.
TEST(ServerBuild, FailuresAndAServerGoneFromThePanel) {
  Workspace ws;
  ws.Config(Build("web", 1));
  // The fault must not outlast this first apply: the ws.Apply() further down expects the same
  // request to succeed, and nothing removes the fault in between.
  ws.panel().injectFault({"POST", "/api/v1/servers/*/build", 500, "", "application/json", 0, 1});
  RunResult r = ws.Tofu({"apply", "-auto-approve", "-input=false"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(Flat(r), "Error Building Server"));
  EXPECT_TRUE(Contains(Flat(r), "Could not build server 1: Marquellon API error 500"));
  EXPECT_EQ(ws.Tofu({"state", "list"}).out, "");

  // The next apply builds again.
  ws.Apply();
  EXPECT_EQ(ws.StateOf("marquellon_server_build.web").getString("id"), "1");

  // Planning first refreshes the build by reading its server, which is where this fault strikes.
  // The 503 stops the plan, and the resource must still be listed in the state afterwards.
  ws.panel().injectFault({"GET", "/api/v1/servers/1", 503, "", "application/json", 0, 1});
  r = ws.Plan();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(Flat(r), "Error Reading Server"));
  EXPECT_TRUE(Contains(Flat(r), "Could not read server 1: Marquellon API error 503"));
  EXPECT_TRUE(Contains(ws.Tofu({"state", "list"}).out, "marquellon_server_build.web"));

  // A server that is really gone is treated differently from a failed read: the refresh gives no
  // error, and the plan ends with 2 because the build is to be created again.
  ASSERT_TRUE(ws.panel().remove("servers", 1));
  r = ws.Plan();
  EXPECT_EQ(r.exitCode, 2) << r.all();
  EXPECT_TRUE(Contains(Flat(r), "will be created"));
}

// ----------------------------------------------------------- power action

// A resource `type` "`name`" that acts on `server` with `attribute` set to
// `value` (as HCL), and triggers = { run = `triggers` } where given.
std::string Operation(const std::string& type, const std::string& name, const std::string& attribute,
                      const std::string& value, const std::string& triggers, const std::string& server) {
  // `value` and `server` are inserted as HCL, not as strings. A literal therefore brings its own
  // quotes, as in R"("boot")", and a reference such as var.a comes without them. `triggers` is
  // quoted here: "1" becomes triggers = { run = "1" }, and an empty one leaves the attribute out.
  return Fill(R"hcl(
resource "%TYPE%" "%NAME%" {
  server_id = %SERVER%
  %ATTRIBUTE% = %VALUE%
  %TRIGGERS%
}
)hcl",
              {{"TYPE", type},
               {"NAME", name},
               {"SERVER", server},
               {"ATTRIBUTE", attribute},
               {"VALUE", value},
               {"TRIGGERS",
                triggers.empty() ? "" : Fill(R"hcl(triggers = { run = "%RUN%" })hcl", {{"RUN", triggers}})}});
}

// Fixes the type, the label "p" and the attribute. Because the label stays the same, successive
// configurations in one workspace change one resource instead of adding others.
std::string Power(const std::string& action, const std::string& triggers = "", const std::string& server = "1") {
  return Operation("marquellon_server_power_action", "p", "action", action, triggers, server);
}

// Applies a chain of configurations that differ in one input at a time: action, server, trigger
// value, then no triggers. Each step must send exactly one power request, and refresh and destroy
// must send none.
TEST(ServerPowerAction, RunsOnceThenOnlyWhenTriggersChange) {
  Workspace ws;
  ws.Config(Power(R"("shutdown")", "1"));
  ws.Apply();
  auto sent = Matching(ws, "POST /api/v1/servers/1/power/shutdown");
  // Has to pass before sent[0] is read, since it proves that the request is there. The action is
  // part of the path, so the request has neither a body nor a Content-Type.
  ASSERT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/servers/1/power/shutdown"});
  EXPECT_EQ(sent[0].body, "");
  EXPECT_FALSE(sent[0].header("Content-Type").has_value());
  const std::string first = ws.StateOf("marquellon_server_power_action.p").getString("id");
  // The ID is made of the server, the action and 19 digits, so it tells two performances apart
  // where a bare server ID could not.
  EXPECT_TRUE(std::regex_match(first, std::regex("1-shutdown-[0-9]{19}"))) << first;
  EXPECT_EQ(ws.panel().get("servers", 1)->getString("state"), "stopped");

  ws.ClearRequests();
  ws.ExpectNoChanges();
  EXPECT_TRUE(ws.Calls().empty()) << "refresh asks nothing";

  // Another action replaces the resource, which performs it once.
  ws.Config(Power(R"("boot")", "1"));
  RunResult plan = ws.Plan();
  EXPECT_TRUE(Contains(Flat(plan), "must be replaced"));
  // Clears what the plan may have asked, so the log holds the requests of the apply alone.
  ws.ClearRequests();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/servers/1/power/boot"});
  fake::Json state = ws.StateOf("marquellon_server_power_action.p");
  EXPECT_EQ(state.getString("action"), "boot");
  const std::string second = state.getString("id");
  EXPECT_TRUE(std::regex_match(second, std::regex("1-boot-[0-9]{19}"))) << second;
  EXPECT_NE(second, first);
  EXPECT_EQ(ws.panel().get("servers", 1)->getString("state"), "running");
  ws.ClearRequests();
  ws.ExpectNoChanges();
  EXPECT_TRUE(ws.Calls().empty());

  // Another server too: the action is performed there.
  ws.Config(Power(R"("boot")", "1", "2"));
  // No clearing is needed here, as the log was just shown to be empty.
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/servers/2/power/boot"});

  // New triggers: replaced, performed again, with a new id.
  ws.Config(Power(R"("boot")", "2", "2"));
  plan = ws.Plan();
  EXPECT_TRUE(Contains(Flat(plan), "must be replaced"));
  ws.ClearRequests();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/servers/2/power/boot"});
  EXPECT_NE(ws.StateOf("marquellon_server_power_action.p").getString("id"), second);

  // Removing the triggers map is a change of it too.
  ws.Config(Power(R"("boot")", "", "2"));
  ws.ClearRequests();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/servers/2/power/boot"});

  ws.ClearRequests();
  ws.Destroy();
  // Looks at Calls() and not at Changes(), so even a read during the destroy would fail the test.
  EXPECT_TRUE(ws.Calls().empty());
}

TEST(ServerPowerAction, Validation) {
  // Action words are matched with their case, so "Restart" is refused like an unknown word. When
  // both inputs are bad, the server ID error is expected first. The case with variables must stay
  // last, because the plan after the loop uses its configuration.
  const std::vector<ValidationCase> cases = {
      {"capitalised word",
       Power(R"("Restart")"),
       {{"Invalid Power Action", "action must be one of: boot, shutdown, restart, poweroff. Got: \"Restart\""}}},
      {"unknown word",
       Power(R"("reboot")"),
       {{"Invalid Power Action", "action must be one of: boot, shutdown, restart, poweroff. Got: \"reboot\""}}},
      {"both at once",
       Power(R"("jump")", "", "0"),
       {{"Invalid Server ID", "server_id must be a positive integer."},
        {"Invalid Power Action", "action must be one of: boot, shutdown, restart, poweroff. Got: \"jump\""}}},
      {"values unknown at validation",
       R"hcl(
variable "a" { default = "x" }
variable "s" { default = -1 }
)hcl" + Power("var.a", "", "var.s"),
       {}},
  };
  Workspace ws;
  // Maps the summary of an error to the attribute whose source line it must point at; these cases
  // produce just two summaries.
  ExpectValidation(ws, cases, [](const std::string& summary) {
    return summary == "Invalid Server ID" ? "server_id" : "action";
  });
  // At plan the variables are known and checked.
  RunResult plan = ws.Plan();
  EXPECT_EQ(plan.exitCode, 1);
  EXPECT_TRUE(Contains(Flat(plan), "Invalid Server ID"));
  EXPECT_TRUE(Contains(Flat(plan), "Got: \"x\""));
  // Covers the whole test, as the log is not cleared: neither the validations nor the refused plan
  // contacted the panel.
  EXPECT_TRUE(ws.Requests().empty());
}

TEST(ServerPowerAction, FailedActionSavesNothing) {
  Workspace ws;
  // A suspended server makes the fake panel refuse the action with 409, so no fault has to be
  // injected.
  ws.panel().update("servers", 1, [](fake::Json& s) { s["suspended"] = true; });
  ws.Config(Power(R"("restart")"));
  RunResult r = ws.Tofu({"apply", "-auto-approve", "-input=false"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(Flat(r), "Error Performing Server Power Action"));
  EXPECT_TRUE(Contains(Flat(r), "Could not perform power action \"restart\" on server 1: Marquellon API error 409"));
  EXPECT_EQ(ws.Tofu({"state", "list"}).out, "");

  ws.panel().update("servers", 1, [](fake::Json& s) { s["suspended"] = false; });
  ws.ClearRequests();
  // As the failed action left nothing in the state, the unchanged configuration is still to be
  // created, and the action is sent once the suspension is lifted.
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/servers/1/power/restart"});
}

// --------------------------------------------------------- password reset

std::string Reset(const std::string& user, const std::string& triggers = "", const std::string& server = "1") {
  // Uses the fixed label "r", so a new user, trigger or server changes the same resource. `user`
  // is HCL and needs its own quotes unless it is a reference.
  return Operation("marquellon_server_password_reset", "r", "user", user, triggers, server);
}

// Follows one reset through a change of user and a change of triggers. After each, the password in
// the state must be the one the panel now holds or differ from the previous one, and it must not
// appear in the CLI output checked here.
TEST(ServerPasswordReset, StoresTheSensitivePasswordAndResetsOnlyOnTriggers) {
  Workspace ws;
  ws.Config(Reset(R"("root")", "1"));
  // Run through Tofu() and not Apply(), because the output is needed later to look for the
  // password in it.
  RunResult apply = ws.Tofu({"apply", "-auto-approve", "-input=false"});
  ASSERT_EQ(apply.exitCode, 0) << apply.all();
  auto sent = Matching(ws, "POST /api/v1/servers/1/resetPassword");
  ASSERT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/servers/1/resetPassword"});
  EXPECT_EQ(sent[0].body, R"({"user":"root"})");

  fake::Json state = ws.StateOf("marquellon_server_password_reset.r");
  // The panel keeps passwords by user name, so this is the value the state has to match.
  const std::string password = ws.panel().get("servers", 1)->find("_passwords")->getString("root");
  // Needed for the search in the output below: find("") gives 0 and not npos, so an empty password
  // would look like a leak. It would also make the comparison with the state prove little.
  ASSERT_FALSE(password.empty());
  EXPECT_EQ(state.getString("password"), password);
  const std::string first = state.getString("id");
  EXPECT_TRUE(std::regex_match(first, std::regex("1-[0-9]{19}"))) << first;
  EXPECT_EQ(apply.all().find(password), std::string::npos) << "apply shows the password";

  RunResult plan = ws.Plan();
  EXPECT_EQ(plan.exitCode, 0) << plan.all();

  // Another user replaces the resource: that user's password is reset, and
  // the state holds the new password.
  ws.Config(Reset(R"("Administrator")", "1"));
  plan = ws.Plan();
  EXPECT_EQ(plan.exitCode, 2);
  EXPECT_TRUE(Contains(Flat(plan), "must be replaced"));
  EXPECT_TRUE(Contains(Flat(plan), "(sensitive value)"));
  // `password` is still the one reset for root, which the plan holds as the old value of the
  // resource being replaced.
  EXPECT_EQ(plan.all().find(password), std::string::npos) << "plan shows the password";
  ws.ClearRequests();
  ws.Apply();
  sent = Matching(ws, "POST /api/v1/servers/1/resetPassword");
  ASSERT_EQ(Changes(ws).size(), 1u);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"user":"Administrator"})");
  state = ws.StateOf("marquellon_server_password_reset.r");
  EXPECT_EQ(state.getString("user"), "Administrator");
  const std::string second = ws.panel().get("servers", 1)->find("_passwords")->getString("Administrator");
  EXPECT_EQ(state.getString("password"), second);
  EXPECT_NE(state.getString("id"), first);
  ws.ExpectNoChanges();

  // New triggers: a new reset with a new password and id.
  ws.Config(Reset(R"("Administrator")", "2"));
  ws.ClearRequests();
  ws.Apply();
  ASSERT_EQ(Matching(ws, "POST /api/v1/servers/1/resetPassword").size(), 1u);
  // User and server are unchanged here, so a different password can only come from the new reset
  // that the trigger caused.
  EXPECT_NE(ws.StateOf("marquellon_server_password_reset.r").getString("password"), second);
  ws.ExpectNoChanges();

  ws.ClearRequests();
  ws.Destroy();
  EXPECT_TRUE(ws.Calls().empty());
}

// The panel may accept a reset and still answer without a usable password. The apply must then
// succeed with a warning and store "", since the reset itself has been carried out.
TEST(ServerPasswordReset, AnswersWithoutAPasswordStoreAnEmptyOne) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    const char* contentType;
  };
  // In the last case `password` exists but is the number 7. It is not turned into the text "7"; it
  // counts as missing, like the absent body and the plain text.
  const Case cases[] = {
      {"204 without a body", 204, "", "application/json"},
      {"a body that is not JSON", 200, "password reset queued", "text/plain"},
      {"JSON of another shape", 200, R"({"data":{"password":7}})", "application/json"},
  };
  for (const auto& c : cases) {
    // A new workspace for each case starts without state, so every apply creates the resource and
    // sends the request that the fault answers.
    Workspace ws;
    ws.Config(Reset(R"("root")"));
    ws.panel().injectFault({"POST", "/api/v1/servers/1/resetPassword", c.status, c.body, c.contentType, 0, 1});
    RunResult r = ws.Tofu({"apply", "-auto-approve", "-input=false"});
    ASSERT_EQ(r.exitCode, 0) << c.name << "\n" << r.all();
    EXPECT_EQ(r.all().find("Error"), std::string::npos) << c.name << "\n" << r.all();
    EXPECT_TRUE(Contains(Flat(r), "Warning: Panel Answer Without Value")) << c.name;
    EXPECT_TRUE(Contains(Flat(r),
                         "The panel accepted the password reset of user \"root\" on server 1, but its "
                         "answer carried no `password`"))
        << c.name;
    fake::Json state = ws.StateOf("marquellon_server_password_reset.r");
    // The stored value has to be a string, which excludes null, before its content is compared
    // with "".
    EXPECT_TRUE(state["password"].isString()) << c.name;
    EXPECT_EQ(state.getString("password"), "") << c.name;
    EXPECT_TRUE(std::regex_match(state.getString("id"), std::regex("1-[0-9]{19}"))) << c.name;
  }
}

TEST(ServerPasswordReset, ValidationAndFailure) {
  // User names are matched with their case, so "ROOT" and "administrator" are both refused. The
  // last case is valid once its variable is known, and the failing apply below runs with it: user
  // root on server 1.
  const std::vector<ValidationCase> cases = {
      {"upper-case root",
       Reset(R"("ROOT")"),
       {{"Invalid User", "user must be either \"root\" or \"Administrator\". Got: \"ROOT\""}}},
      {"lower-case administrator with a bad server",
       Reset(R"("administrator")", "", "-5"),
       {{"Invalid Server ID", "server_id must be a positive integer."},
        {"Invalid User", "user must be either \"root\" or \"Administrator\". Got: \"administrator\""}}},
      {"user unknown at validation",
       R"hcl(
variable "u" { default = "root" }
)hcl" + Reset("var.u"),
       {}},
  };
  Workspace ws;
  ExpectValidation(ws, cases,
                   [](const std::string& summary) { return summary == "Invalid User" ? "user" : "server_id"; });

  ws.panel().injectFault({"POST", "/api/v1/servers/1/resetPassword", 500, "", "application/json", 0, 1});
  // The variable's default "root" passes the check at plan, so the apply gets as far as the
  // request and meets the injected 500.
  RunResult r = ws.Tofu({"apply", "-auto-approve", "-input=false"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(Flat(r), "Error Resetting Server Password"));
  EXPECT_TRUE(Contains(Flat(r), "Could not reset password for server 1: Marquellon API error 500"));
  // The failed reset is not saved, so there is no resource with a missing password in the state.
  EXPECT_EQ(ws.Tofu({"state", "list"}).out, "");
}

}  // namespace
}  // namespace mq::e2e
