// The self-service resources under the real CLI: credit, resource packs,
// group profiles, hourly resource packs and pack server actions.
#include <regex>

#include "e2e/harness.h"

namespace mq::e2e {
namespace {

// The CLI prints one address per line, so an empty state reads as "" and a single resource as its
// address plus a newline. Tests compare the whole text, which makes a leftover or an extra
// resource fail as well as a missing one.
std::string StateList(Workspace& ws) { return ws.Tofu({"state", "list"}).out; }

// ----------------------------------------------------------------- credit

std::string Credit(const std::string& amount) {
  // The amount is text placed outside quotes, so HCL reads it as a number exactly as the caller
  // wrote it, "10.5" or "12.25", without a trip through a C++ double.
  return Fill(R"hcl(
resource "marquellon_self_service_credit" "c" {
  amount = %AMOUNT%
  currency_code = "USD"
  user_id = 1
}
)hcl",
              {{"AMOUNT", amount}});
}

// Walks one credit through create, replacement and removal behind the CLI's back. The record of
// requests is cleared before each step that is checked, since Changes would otherwise still hold
// the calls of the step before.
TEST(SelfServiceCredit, KeepsDecimalsAndReplacesOnChange) {
  Workspace ws;
  ws.Config(Credit("10.5"));
  ws.Apply();
  ASSERT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/selfService/credit"});
  // Both sides are parsed so that key order and spacing do not matter, while a missing, extra or
  // wrongly typed field still fails. The ASSERT above comes first because there must be a POST to
  // take a body from.
  EXPECT_EQ(*fake::Json::parse(BodyOf(ws, "POST /api/v1/selfService/credit")),
            *fake::Json::parse(R"({"amount":10.5,"currencyCode":"USD","userId":1})"));
  fake::Json state = ws.StateOf("marquellon_self_service_credit.c");
  // Kept for later: the replacement has to delete this id, and the credit that follows must get a
  // different one.
  const int64_t id = state.getInt("id");
  EXPECT_GT(id, 0);
  EXPECT_EQ(state["amount"].asDouble(), 10.5);
  ws.ClearRequests();
  ws.ExpectNoChanges();
  // Calls is stricter than Changes, which leaves reads out. Empty here means that the plan did not
  // even send a GET.
  EXPECT_TRUE(ws.Calls().empty()) << "credit is not read back";

  ws.Config(Credit("12.25"));
  ws.ClearRequests();
  ws.Apply();
  // The expected list is ordered: the old credit is cancelled first and the new one is posted
  // after it. A new amount is therefore never sent as an update of the existing credit.
  EXPECT_EQ(Changes(ws), (std::vector<std::string>{"DELETE /api/v1/selfService/credit/" + std::to_string(id),
                                                   "POST /api/v1/selfService/credit"}));
  const int64_t second = ws.StateOf("marquellon_self_service_credit.c").getInt("id");
  EXPECT_NE(second, id);

  // Cancelled in the panel: unnoticed by plans, and destroying it succeeds.
  ASSERT_TRUE(ws.panel().remove("credits", second));
  ws.ExpectNoChanges();
  ws.ClearRequests();
  ws.Destroy();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"DELETE /api/v1/selfService/credit/" + std::to_string(second)});
  EXPECT_EQ(StateList(ws), "");
}

// Three failures share one workspace: a create the panel rejects, a create whose answer cannot be
// read, and a cancel that fails. The first two must leave nothing that stops the plain Apply in
// the middle, which makes the credit for the third.
TEST(SelfServiceCredit, Failures) {
  Workspace ws;
  ws.Config(R"hcl(
resource "marquellon_self_service_credit" "c" {
  amount = 5
  currency_code = "XXX"
  user_id = 1
}
)hcl");
  RunResult r = ApplyFails(ws);
  EXPECT_TRUE(Contains(r.all(), "Error Creating Credit"));
  // Summaries are short enough to look for in the raw output, but the CLI wraps longer detail
  // text, so whole sentences are looked for in Flat(r).
  EXPECT_TRUE(Contains(Flat(r), "Could not create credit for user 1: Marquellon API error 422"));
  EXPECT_EQ(StateList(ws), "");

  ws.Config(Credit("5"));
  // The status says created, yet the id is the string "7" instead of a number, so the failure
  // comes from reading the answer and not from the HTTP status. The final 1 limits the fault to
  // one request, which lets the next Apply reach the panel without clearing faults.
  ws.panel().injectFault(Answer("POST", "/api/v1/selfService/credit", 201, R"({"data":{"id":"7"}})", 1));
  r = ApplyFails(ws);
  EXPECT_TRUE(Contains(r.all(), "Error Parsing Response"));
  EXPECT_TRUE(Contains(r.all(), "Could not parse credit response: "));

  ws.Apply();
  const std::string id = std::to_string(ws.StateOf("marquellon_self_service_credit.c").getInt("id"));
  // The star stands for the credit's id, so the path need not be built from it.
  ws.panel().injectFault(Answer("DELETE", "/api/v1/selfService/credit/*", 500));
  r = ws.Tofu({"destroy", "-auto-approve", "-input=false"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.all(), "Error Cancelling Credit"));
  EXPECT_TRUE(Contains(Flat(r), "Could not cancel credit " + id + ": "));
  // A credit that could not be cancelled has to stay in state; dropping it would leave it active
  // in the panel with nothing left to retry the destroy from.
  EXPECT_EQ(StateList(ws), "marquellon_self_service_credit.c\n");
}

// ---------------------------------------------------------- resource pack

std::string Pack(const std::string& name, int user, int pack = 1) {
  // The name lands inside HCL quotes, so it must not contain characters that need escaping there.
  // The two ids go in as bare numbers.
  return Fill(R"hcl(
resource "marquellon_self_service_resource_pack" "p" {
  name = "%NAME%"
  user_id = %USER%
  pack_id = %PACK%
}
)hcl",
              {{"NAME", name}, {"USER", std::to_string(user)}, {"PACK", std::to_string(pack)}});
}

// Shows that no field of a pack forces a replacement: each edit must produce exactly one PUT on
// the same path and leave the id as it was.
TEST(SelfServiceResourcePack, EverythingChangesInPlace) {
  Workspace ws;
  ws.Config(Pack("starter", 1));
  ws.Apply();
  ASSERT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/selfService/resourcePack"});
  EXPECT_EQ(*fake::Json::parse(BodyOf(ws, "POST /api/v1/selfService/resourcePack")),
            *fake::Json::parse(R"({"name":"starter","userId":1,"packId":1})"));
  const int64_t id = ws.StateOf("marquellon_self_service_resource_pack.p").getInt("id");
  const std::string path = "/api/v1/selfService/resourcePack/" + std::to_string(id);
  ws.ExpectNoChanges();

  struct Step {
    const char* name;
    std::string config;
    const char* body;
  };
  // The steps build on each other and each changes one field of the configuration before it, so
  // their order matters. Each body still carries all three fields: the last step changes only the
  // pack from 1 to 3, yet also sends the name "renamed" and user 2.
  const std::vector<Step> steps = {
      {"rename", Pack("renamed", 1), R"({"name":"renamed","userId":1,"packId":1})"},
      {"another owner", Pack("renamed", 2), R"({"name":"renamed","userId":2,"packId":1})"},
      {"another pack", Pack("renamed", 2, 3), R"({"name":"renamed","userId":2,"packId":3})"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    ws.Config(s.config);
    ws.ClearRequests();
    ws.Apply();
    ASSERT_EQ(Changes(ws), std::vector<std::string>{"PUT " + path});
    EXPECT_EQ(*fake::Json::parse(BodyOf(ws, "PUT " + path)), *fake::Json::parse(s.body));
    // The PUT alone does not prove an in-place change in state; the unchanged id does.
    EXPECT_EQ(ws.StateOf("marquellon_self_service_resource_pack.p").getInt("id"), id);
    ws.ExpectNoChanges();
  }

  // Renamed in the panel: the plan restores the configured name in place.
  ASSERT_TRUE(ws.panel().update("resourcePacks", id, [](fake::Json& p) { p["name"] = "panel"; }));
  RunResult r = ws.Plan();
  // Plan's exit code tells three outcomes apart: 0 for no changes, 2 for pending changes and 1 for
  // an error. Code 2 here means that the name was read back from the panel and differs from the
  // configuration.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.all(), "\"panel\" -> \"renamed\""));
  EXPECT_TRUE(Contains(r.all(), "1 to change"));

  ws.ClearRequests();
  ws.Destroy();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"DELETE " + path});
}

// Separates a pack that is gone, which a plan offers to create again and a destroy accepts, from a
// panel that fails, which must surface as an error and leave the state alone.
TEST(SelfServiceResourcePack, DeletedInThePanelAndFailures) {
  Workspace ws;
  ws.Config(Pack("starter", 1));
  ws.Apply();
  const int64_t id = ws.StateOf("marquellon_self_service_resource_pack.p").getInt("id");
  ASSERT_TRUE(ws.panel().remove("resourcePacks", id));
  RunResult r = ws.Plan();
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.all(), "will be created"));
  ws.panel().injectFault(Answer("DELETE", "/api/v1/selfService/resourcePack/*", 404));
  ws.Destroy();
  EXPECT_EQ(StateList(ws), "");
  ws.panel().clearFaults();

  ws.Apply();
  // The Apply above made a new pack, so the id in the expected messages has to be read again; the
  // earlier one belongs to the pack that was removed.
  const std::string now = std::to_string(ws.StateOf("marquellon_self_service_resource_pack.p").getInt("id"));
  ws.Config(Pack("renamed", 1));
  ws.panel().injectFault(Answer("PUT", "/api/v1/selfService/resourcePack/*", 500));
  r = ApplyFails(ws);
  EXPECT_TRUE(Contains(r.all(), "Error Updating Resource Pack"));
  EXPECT_TRUE(Contains(Flat(r), "Could not update resource pack " + now + ": "));
  // The state must keep the old name after a failed update. If "renamed" were saved, the state
  // would claim a change the panel never took.
  EXPECT_EQ(ws.StateOf("marquellon_self_service_resource_pack.p").getString("name"), "starter");

  // A 500 on read says nothing about whether the pack exists, so the plan has to stop with exit
  // code 1. Treating it like a missing pack would plan a second one.
  ws.panel().injectFault(Answer("GET", "/api/v1/selfService/resourcePack/*", 500));
  r = ws.Plan();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.all(), "Error Reading Resource Pack"));
  EXPECT_TRUE(Contains(Flat(r), "Could not read resource pack " + now + ": "));
  ws.panel().clearFaults();

  // A workspace of its own, because the first one still holds a pack in state and would attempt an
  // update rather than the create this checks.
  Workspace bad;
  bad.Config(Pack("x", 99));
  r = ApplyFails(bad);
  EXPECT_TRUE(Contains(r.all(), "Error Creating Resource Pack"));
  EXPECT_TRUE(Contains(Flat(r), "Could not create resource pack: Marquellon API error 422"));
}

// --------------------------------------------------------- group profiles

struct ProfileType {
  std::string type;
  std::string path;        // under /api/v1
  std::string collection;  // in the fake panel
  // The id expected in state for user 3, group 4 and profile 5, in that order. The separator
  // differs by type: "3/4/5" for the hourly link and "3-4-5" for the resource group one.
  std::string idFor345;
  std::string deleteSummary;
  std::string deleteDetail;  // for 3, 4, 5
};

// The types share their fields and their request shapes, so the same tests loop over both rows.
// The order of the rows counts as well: the create failure test picks the hourly type as index 0
// and the resource group type as index 1.
const std::vector<ProfileType> kProfileTypes = {
    {"marquellon_self_service_hourly_group_profile", "/selfService/hourlyGroupProfile", "hourlyGroupProfiles",
     "3/4/5", "Error Deleting Hourly Group Profile",
     "Could not delete hourly group profile for user 3, group 4, profile 5: "},
    {"marquellon_self_service_resource_group_profile", "/selfService/resourceGroupProfile", "resourceGroupProfiles",
     "3-4-5", "Error Deleting Resource Group Profile Association",
     "Could not delete resource group profile association (user=3, group=4, profile=5): "},
};

// The user is fixed at 3, which the expected ids, paths and messages rely on. A test varies the
// group to force a replacement, or the profile to send an unusual value.
std::string Profile(const ProfileType& t, int group, int profile = 5) {
  return Fill(R"hcl(
resource "%TYPE%" "g" {
  user_id = 3
  group_id = %GROUP%
  profile_id = %PROFILE%
}
)hcl",
              {{"TYPE", t.type}, {"GROUP", std::to_string(group)}, {"PROFILE", std::to_string(profile)}});
}

TEST(SelfServiceGroupProfiles, CreateReplaceDestroy) {
  for (const auto& t : kProfileTypes) {
    SCOPED_TRACE(t.type);
    const std::string address = t.type + ".g";
    Workspace ws;
    ws.Config(Profile(t, 4));
    ws.Apply();
    ASSERT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1" + t.path});
    // Compared as text, unlike the credit and pack bodies, so the alphabetical order of the keys
    // is part of what is expected here.
    EXPECT_EQ(BodyOf(ws, "POST /api/v1" + t.path), R"({"groupId":4,"profileId":5,"userId":3})");
    EXPECT_EQ(ws.StateOf(address).getString("id"), t.idFor345);
    ws.ClearRequests();
    ws.ExpectNoChanges();
    // No GET is sent for these links, so a plan reports no changes from the state alone.
    EXPECT_TRUE(ws.Calls().empty());

    ws.Config(Profile(t, 6));
    ws.ClearRequests();
    ws.Apply();
    // The delete names group 4 although the configuration already says 6: the path comes from the
    // prior state. Built from the new values it would aim at a link that does not exist and leave
    // the old one behind.
    EXPECT_EQ(Changes(ws), (std::vector<std::string>{"DELETE /api/v1" + t.path + "/3/4/5", "POST /api/v1" + t.path}));
    ws.ExpectNoChanges();

    ws.ClearRequests();
    ws.Destroy();
    EXPECT_EQ(Changes(ws), std::vector<std::string>{"DELETE /api/v1" + t.path + "/3/6/5"});
    // The request list shows only what was asked for; the panel's collection shows that neither
    // the link to group 4 nor the one to group 6 survived.
    EXPECT_TRUE(ws.panel().list(t.collection).empty());
  }
}

TEST(SelfServiceGroupProfiles, DestroyOfALinkGoneFromThePanel) {
  for (const auto& t : kProfileTypes) {
    SCOPED_TRACE(t.type);
    Workspace ws;
    ws.Config(Profile(t, 4));
    ws.Apply();
    auto links = ws.panel().list(t.collection);
    ASSERT_EQ(links.size(), 1u);
    // The fake panel removes by the record's own id, whereas the provider addresses the same link
    // by its user, group and profile.
    ASSERT_TRUE(ws.panel().remove(t.collection, links[0].getInt("id")));
    // The panel answers, so its 404 means the link is gone: destroyed.
    ws.ClearRequests();
    RunResult r = ws.Tofu({"destroy", "-auto-approve", "-input=false"});
    EXPECT_EQ(r.exitCode, 0) << r.all();
    EXPECT_EQ(Changes(ws), std::vector<std::string>{"DELETE /api/v1" + t.path + "/3/4/5"});
    EXPECT_EQ(StateList(ws), "");

    // Any other failure is reported and keeps the link in state.
    ws.Apply();
    ws.panel().injectFault({"DELETE", "/api/v1" + t.path + "/3/4/5", 500, "", "application/json", 0, 1});
    r = ws.Tofu({"destroy", "-auto-approve", "-input=false"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.all(), t.deleteSummary));
    // The detail text ends in a colon and a space, so joining it to the API error also checks that
    // the panel's answer follows directly, with nothing between.
    EXPECT_TRUE(Contains(Flat(r), t.deleteDetail + "Marquellon API error 500"));
    EXPECT_EQ(StateList(ws), t.type + ".g\n");
  }
}

TEST(SelfServiceGroupProfiles, CreateFailuresAndValidation) {
  struct Case {
    const ProfileType& type;
    const char* summary;
    const char* detail;
  };
  // Each case refers to its row of kProfileTypes rather than copying it, so the table has to
  // outlive the cases.
  const std::vector<Case> cases = {
      {kProfileTypes[0], "Error Creating Hourly Group Profile", "Could not create hourly group profile for user 3: "},
      {kProfileTypes[1], "Error Creating Resource Group Profile Association",
       "Could not create resource group profile association (user=3, group=4, profile=5): "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type.type);
    Workspace ws;
    ws.Config(Profile(c.type, 4));
    // A 404 is used on purpose: on destroy it means that the link is already gone, but on create
    // it has to be reported as a failure and leave the state empty.
    ws.panel().injectFault(Answer("POST", ("/api/v1" + c.type.path).c_str(), 404));
    RunResult r = ApplyFails(ws);
    EXPECT_TRUE(Contains(r.all(), c.summary));
    EXPECT_TRUE(Contains(Flat(r), std::string(c.detail) + "Marquellon API error 404"));
    EXPECT_EQ(StateList(ws), "");
  }

  // Only the resource-group type checks its numbers; the hourly one sends a
  // zero profile as it is.
  Workspace hourly;
  hourly.Config(Profile(kProfileTypes[0], 4, 0));
  hourly.Apply();
  // The zero must appear in the body; a serializer that skipped zero values would drop profileId
  // and fail here.
  EXPECT_EQ(BodyOf(hourly, "POST /api/v1/selfService/hourlyGroupProfile"),
            R"({"groupId":4,"profileId":0,"userId":3})");

  Workspace group;
  // Written out because Profile cannot change the user. User and profile are zero while the group
  // is valid, so two errors are expected and the last check makes sure that the group is not
  // blamed along with them.
  group.Config(R"hcl(
resource "marquellon_self_service_resource_group_profile" "g" {
  user_id = 0
  group_id = 4
  profile_id = 0
}
)hcl");
  RunResult r = group.Tofu({"validate"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.all(), "Invalid User ID"));
  EXPECT_TRUE(Contains(r.all(), "Invalid Profile ID"));
  EXPECT_TRUE(Contains(r.all(), "profile_id must be a positive integer."));
  EXPECT_EQ(r.all().find("Invalid Group ID"), std::string::npos);
}

// ---------------------------------------------------- hourly resource pack

std::string HourlyPack(const std::string& user, int pack) {
  // The group is fixed at 2, so the ids in state read as user, 2, pack: user "2" with pack 9 gives
  // "2-2-9".
  return Fill(R"hcl(
resource "marquellon_self_service_hourly_resource_pack" "h" {
  user_id = %USER%
  group_id = 2
  resource_pack_id = %PACK%
}
)hcl",
              {{"USER", user}, {"PACK", std::to_string(pack)}});
}

TEST(SelfServiceHourlyResourcePack, OnePutPerAssignmentAndNothingOnDestroy) {
  Workspace ws;
  ws.Config(HourlyPack("2", 9));
  ws.Apply();
  ASSERT_EQ(Changes(ws),
            std::vector<std::string>{"PUT /api/v1/selfService/hourlyResourcePack/byUser/2/group/2/resourcePack/9"});
  // The whole assignment is in the path, so the PUT carries no body. Taking the last request works
  // because nothing is read back after the PUT.
  EXPECT_TRUE(ws.Requests().back().body.empty());
  EXPECT_EQ(ws.StateOf("marquellon_self_service_hourly_resource_pack.h").getString("id"), "2-2-9");
  ws.ClearRequests();
  ws.ExpectNoChanges();
  EXPECT_TRUE(ws.Calls().empty());

  ws.Config(HourlyPack("2", 4));
  ws.ClearRequests();
  ws.Apply();
  // A new pack for the same user and group is one more PUT with no DELETE before it; the panel
  // overwrites the earlier assignment.
  EXPECT_EQ(Changes(ws),
            std::vector<std::string>{"PUT /api/v1/selfService/hourlyResourcePack/byUser/2/group/2/resourcePack/4"});
  EXPECT_EQ(ws.StateOf("marquellon_self_service_hourly_resource_pack.h").getString("id"), "2-2-4");

  ws.ClearRequests();
  RunResult destroy = ws.Tofu({"destroy", "-auto-approve", "-input=false"});
  ASSERT_EQ(destroy.exitCode, 0) << destroy.all();
  EXPECT_TRUE(ws.Calls().empty());
  // One record after two PUTs shows that pack 4 took the place of pack 9 instead of being added
  // beside it, and that destroy removed neither.
  EXPECT_EQ(ws.panel().list("hourlyResourcePacks").size(), 1u) << "the assignment stays in the panel";
  EXPECT_TRUE(Contains(Flat(destroy), "Warning: Hourly Resource Pack Assignment Left in the Panel")) << destroy.all();
  EXPECT_TRUE(Contains(Flat(destroy), "user 2 keeps resource pack 4 in group 2"));
}

TEST(SelfServiceHourlyResourcePack, ValidationAndFailure) {
  Workspace ws;
  // One zero and one negative value, to cover both sides of "positive". Both errors have to appear
  // in a single run, and the check on Calls below shows that they stop the apply before the panel
  // is contacted.
  ws.Config(R"hcl(
resource "marquellon_self_service_hourly_resource_pack" "h" {
  user_id = 0
  group_id = 2
  resource_pack_id = -1
}
)hcl");
  RunResult r = ApplyFails(ws);
  EXPECT_TRUE(Contains(r.all(), "Invalid User ID"));
  EXPECT_TRUE(Contains(r.all(), "Invalid Resource Pack ID"));
  EXPECT_TRUE(Contains(r.all(), "resource_pack_id must be a positive integer."));
  EXPECT_TRUE(ws.Calls().empty());

  ws.Config(HourlyPack("77", 9));  // no such user
  r = ApplyFails(ws);
  EXPECT_TRUE(Contains(r.all(), "Error Setting Hourly Resource Pack"));
  EXPECT_TRUE(Contains(Flat(r),
                       "Could not set hourly resource pack (user=77, group=2, resource_pack=9): "
                       "Marquellon API error 404"));
  EXPECT_EQ(StateList(ws), "");
}

// ----------------------------------------------------- pack servers action

const std::regex kNanos("[0-9]{19}");

// `triggers` is a line of the body, empty for none.
std::string Action(const std::string& action, const std::string& triggers = "") {
  // With no triggers the placeholder leaves a blank line, which HCL accepts, so the same template
  // serves both forms.
  return Fill(R"hcl(
resource "marquellon_self_service_pack_servers_action" "a" {
  pack_id = 1
  action = "%ACTION%"
  %TRIGGERS%
}
)hcl",
              {{"ACTION", action}, {"TRIGGERS", triggers}});
}

// Server 2 is the one the tests watch to see an action on pack 1 take effect. The lookup is
// dereferenced without a check, so call this only while that server exists; after the delete
// action the test asks the panel directly.
bool SuspendedInPanel(Workspace& ws) { return ws.panel().get("servers", 2)->getBool("suspended"); }

TEST(SelfServicePackServersAction, RunsOnCreateAndOnTriggerChangesOnly) {
  Workspace ws;
  ws.Config(Action("suspend", R"hcl(triggers = { n = "1" })hcl"));
  ws.Apply();
  ASSERT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/selfService/resourcePack/1/servers/suspend"});
  EXPECT_TRUE(SuspendedInPanel(ws));
  const std::string id = ws.StateOf("marquellon_self_service_pack_servers_action.a").getString("id");
  // Searching backwards from position 0 is a prefix test. The prefix "1-suspend-" is 10 characters
  // long, so substr(10) below is the rest of the id, which must be exactly 19 digits. This has to
  // be an ASSERT, since substr throws on an id shorter than that.
  ASSERT_EQ(id.rfind("1-suspend-", 0), 0u) << id;
  EXPECT_TRUE(std::regex_match(id.substr(10), kNanos)) << id;
  ws.ClearRequests();
  ws.ExpectNoChanges();
  EXPECT_TRUE(ws.Calls().empty());

  // Another action replaces the resource, which performs it.
  ws.Config(Action("unsuspend", R"hcl(triggers = { n = "1" })hcl"));
  ws.ClearRequests();
  ws.Apply();
  // The replacement sends only the new action. Its destroy half is silent, so the earlier suspend
  // is not undone by a request of its own.
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/selfService/resourcePack/1/servers/unsuspend"});
  EXPECT_FALSE(SuspendedInPanel(ws));
  EXPECT_NE(ws.StateOf("marquellon_self_service_pack_servers_action.a").getString("id"), id);

  // So does a new trigger.
  ws.Config(Action("suspend", R"hcl(triggers = { n = "2" })hcl"));
  ws.ClearRequests();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/selfService/resourcePack/1/servers/suspend"});
  EXPECT_TRUE(SuspendedInPanel(ws));

  ws.Config(Action("delete", R"hcl(triggers = { n = "3" })hcl"));
  ws.ClearRequests();
  ws.Apply();
  // Delete is the odd one out: it uses the DELETE method on the servers path itself, while the
  // other two actions POST to a path that ends in the action's name.
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"DELETE /api/v1/selfService/resourcePack/1/servers"});
  EXPECT_FALSE(ws.panel().get("servers", 2));

  ws.ClearRequests();
  ws.Destroy();
  // Destroying the resource only forgets that the action ran; it sends nothing and reverses
  // nothing.
  EXPECT_TRUE(ws.Calls().empty());
}

TEST(SelfServicePackServersAction, ValidationAndFailures) {
  Workspace ws;
  // "Suspend" differs from an accepted action only in its capital letter, so the check must be
  // case sensitive. The invalid pack id sits beside it to show that both are reported together.
  ws.Config(R"hcl(
resource "marquellon_self_service_pack_servers_action" "a" {
  pack_id = 0
  action = "Suspend"
}
)hcl");
  RunResult r = ws.Tofu({"validate"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.all(), "Invalid Pack ID"));
  EXPECT_TRUE(Contains(r.all(), "Invalid Pack Servers Action"));
  EXPECT_TRUE(Contains(Flat(r), "action must be one of: suspend, unsuspend, delete. Got: \"Suspend\""));

  struct Case {
    const char* action;
    const char* summary;
    const char* detail;
  };
  const std::vector<Case> cases = {
      {"suspend", "Error Suspending Pack Servers", "Could not suspend servers for resource pack 1: "},
      {"unsuspend", "Error Unsuspending Pack Servers", "Could not unsuspend servers for resource pack 1: "},
      {"delete", "Error Deleting Pack Servers", "Could not delete servers for resource pack 1: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    Workspace w;
    w.Config(Action(c.action));
    // One pattern serves all three cases: the star covers POST and DELETE, and the trailing stars
    // cover the bare servers path as well as those ending in /suspend and /unsuspend.
    w.panel().injectFault(Answer("*", "/api/v1/selfService/resourcePack/1/servers**", 422,
                                 R"({"message":"Pack busy.","errors":{"pack":["Pack busy."]}})"));
    r = ApplyFails(w);
    EXPECT_TRUE(Contains(r.all(), c.summary));
    EXPECT_TRUE(Contains(Flat(r), std::string(c.detail) + "Marquellon API error 422"));
    // A failed action must not be recorded, or the next apply would take it as done and not run it
    // again.
    EXPECT_EQ(StateList(w), "");
  }
}

}  // namespace
}  // namespace mq::e2e
