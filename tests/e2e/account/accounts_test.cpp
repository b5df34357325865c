// Users, SSH keys, auth tokens and password resets under the real CLI.
#include <cctype>
#include <regex>

#include "e2e/harness.h"

namespace mq::e2e {
namespace {

// Lets request bodies be compared by structure, so key order and spacing do not matter. Text that
// is not JSON becomes a JSON string quoting it, so a failed comparison prints what was sent
// instead of dereferencing an empty result.
fake::Json Parsed(const std::string& text) {
  auto j = fake::Json::parse(text);
  return j ? *j : fake::Json("<not JSON: " + text + ">");
}

// The resource address is marquellon_user.u whatever the arguments, so writing a second
// configuration into the same workspace edits the user of the first one. The tests rely on this to
// provoke updates and replacements. The values land inside quoted HCL strings.
std::string User(const std::string& name, const std::string& email, const std::string& ext) {
  return Fill(R"hcl(
resource "marquellon_user" "u" {
  name = "%NAME%"
  email = "%EMAIL%"
  ext_relation_id = "%EXT%"
}
)hcl",
              {{"NAME", name}, {"EMAIL", email}, {"EXT", ext}});
}

// The cast to unsigned char is needed because std::tolower has undefined behaviour for negative
// values, which a plain char can hold.
std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// ------------------------------------------------------------------ user

TEST(User, LifecycleAddressesTheUserByEscapedExtRelationID) {
  // Takes one user through create, refresh, update, replacement and destroy. The relation ID
  // contains a slash and a space, so each request that addresses the user has to escape it, while
  // the create body carries it as written.
  Workspace ws;
  ws.Config(User("Dana", "dana@example.test", "team/a b"));
  ws.Apply();
  ASSERT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/users"});
  EXPECT_EQ(Parsed(BodyOf(ws, "POST /api/v1/users")),
            Parsed(R"({"name":"Dana","email":"dana@example.test","extRelationId":"team/a b"})"));
  fake::Json state = ws.StateOf("marquellon_user.u");
  const int64_t id = state.getInt("id");
  // The seeded users have the ids up to 3, so a larger one shows that the state holds the id the
  // panel gave the new user. The create body does not mention `enabled` either; its value in the
  // state comes from the answer.
  EXPECT_GT(id, 3);
  EXPECT_TRUE(state.getBool("enabled"));
  EXPECT_EQ(state.getString("ext_relation_id"), "team/a b");

  // The refresh reads the user through one escaped path segment.
  ws.ClearRequests();
  // The request log was cleared just before, so what Calls returns next belongs to this refresh
  // alone.
  ws.ExpectNoChanges();
  EXPECT_EQ(ws.Calls(), std::vector<std::string>{"GET /api/v1/users/team%2Fa%20b/byExtRelation"});

  // Email alone: one PUT carrying both name and email.
  ws.Config(User("Dana", "dana@corp.example.test", "team/a b"));
  ws.ClearRequests();
  ws.Apply();
  ASSERT_EQ(Changes(ws), std::vector<std::string>{"PUT /api/v1/users/team%2Fa%20b/byExtRelation"});
  EXPECT_EQ(Parsed(BodyOf(ws, "PUT /api/v1/users/team%2Fa%20b/byExtRelation")),
            Parsed(R"({"name":"Dana","email":"dana@corp.example.test"})"));
  // The same id proves that the user was updated in place and not deleted and created again.
  EXPECT_EQ(ws.StateOf("marquellon_user.u").getInt("id"), id);
  ws.ExpectNoChanges();

  // A new external relation ID replaces the user.
  ws.Config(User("Dana", "dana@corp.example.test", "team-b"));
  RunResult plan = ws.Plan();
  EXPECT_TRUE(Contains(plan.all(), "must be replaced")) << plan.all();
  ws.ClearRequests();
  ws.Apply();
  // The delete comes first and still uses the old relation ID, which is taken from the state,
  // since the configuration already names the new one.
  EXPECT_EQ(Changes(ws),
            (std::vector<std::string>{"DELETE /api/v1/users/team%2Fa%20b/byExtRelation", "POST /api/v1/users"}));
  EXPECT_NE(ws.StateOf("marquellon_user.u").getInt("id"), id);
  ws.ExpectNoChanges();

  ws.ClearRequests();
  ws.Destroy();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"DELETE /api/v1/users/team-b/byExtRelation"});
}

// Imports the seeded user 3 by relation ID, written unescaped on the command line. One GET has to
// be enough to fill the state, and the plan after it must be empty, so the import leaves no
// attribute unset that the configuration gives.
TEST(User, ImportByExtRelationID) {
  Workspace ws;
  ws.Config(User("Cleo Disabled", "cleo@example.test", "cust/3 alpha"));
  RunResult r = ws.Tofu({"import", "-input=false", "marquellon_user.u", "cust/3 alpha"});
  ASSERT_EQ(r.exitCode, 0) << r.all();
  EXPECT_EQ(ws.Calls(), std::vector<std::string>{"GET /api/v1/users/cust%2F3%20alpha/byExtRelation"});
  fake::Json state = ws.StateOf("marquellon_user.u");
  EXPECT_EQ(state.getInt("id"), 3);
  EXPECT_EQ(state.getString("name"), "Cleo Disabled");
  // The default of true makes an absent attribute fail here, so the false must really have been
  // read from the panel.
  EXPECT_FALSE(state.getBool("enabled", true));
  ws.ExpectNoChanges();

  // An identifier that names no user: the Read drops it again and the CLI
  // refuses the import.
  Workspace missing;
  missing.Config(User("Nobody", "nobody@example.test", "nobody"));
  r = missing.Tofu({"import", "-input=false", "marquellon_user.u", "nobody"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.all(), "non-existent"));
  EXPECT_EQ(missing.Tofu({"state", "list"}).out, "");
}

// Covers a user that vanishes outside the CLI at two moments: before a refresh, where the plan
// must offer to create it again, and between the refresh and the delete.
TEST(User, DeletedInThePanel) {
  Workspace ws;
  ws.Config(User("Dana", "dana@example.test", "dana"));
  ws.Apply();
  ASSERT_TRUE(ws.panel().remove("users", ws.StateOf("marquellon_user.u").getInt("id")));
  RunResult r = ws.Plan();
  EXPECT_EQ(r.exitCode, 2) << r.all();
  EXPECT_TRUE(Contains(r.all(), "will be created"));

  // Gone between the refresh and the delete: still a successful destroy.
  ws.Apply();
  // The fault covers DELETE alone. The refresh before the destroy still finds the user, so the
  // delete request is sent and meets the 404. A 404 counts as done, because the user is gone
  // either way.
  ws.panel().injectFault({"DELETE", "/api/v1/users/dana/byExtRelation", 404, R"({"message":"User not found."})",
                          "application/json", 0, -1});
  ws.Destroy();
  EXPECT_EQ(ws.Tofu({"state", "list"}).out, "");
}

TEST(User, FailuresNameTheStepAndKeepTheState) {
  struct Case {
    const char* name;
    fake::Fault fault;
    bool existing;  // applied once before the fault
    std::string config;
    std::vector<std::string> want;
  };
  // The first case injects no failure of its own: the seeded Ada already has that address, so the
  // panel refuses it with 422. The last case applies an unchanged configuration, which leaves the
  // refresh as the step that can fail.
  const std::vector<Case> cases = {
      {"create rejected",
       Answer("POST", "/api/v1/users", 0),
       false,
       User("Ada 2", "ada@example.test", "ada-2"),
       {"Error creating user", "Marquellon API error 422", "email:[The email has already been taken.]"}},
      {"create answer not a user",
       Answer("POST", "/api/v1/users", 201, "{\"data\": 5}"),
       false,
       User("Eve", "eve@example.test", "eve"),
       {"Error parsing user response"}},
      {"update fails",
       Answer("PUT", "/api/v1/users/*/byExtRelation", 500),
       true,
       User("Eve", "eve2@example.test", "eve"),
       {"Error updating user", "500"}},
      {"read fails",
       Answer("GET", "/api/v1/users/*/byExtRelation", 503),
       true,
       User("Eve", "eve@example.test", "eve"),
       {"Error reading user", "503"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    int64_t before = 0;
    if (c.existing) {
      // The user must be created before the fault is injected, or the setup would fail in place of
      // the step under test. Its id is kept so that it can be compared after the failure.
      ws.Config(User("Eve", "eve@example.test", "eve"));
      ws.Apply();
      before = ws.StateOf("marquellon_user.u").getInt("id");
    }
    ws.Config(c.config);
    ws.panel().injectFault(c.fault);  // status 0: the panel answers itself
    RunResult r = ApplyFails(ws);
    for (const auto& w : c.want) EXPECT_TRUE(Contains(Flat(r), w));
    ws.panel().clearFaults();
    if (c.existing) {
      fake::Json state = ws.StateOf("marquellon_user.u");
      EXPECT_EQ(state.getInt("id"), before);
      EXPECT_EQ(state.getString("email"), "eve@example.test");
    } else {
      EXPECT_EQ(ws.Tofu({"state", "list"}).out, "");
    }
  }
}

// A panel that stores email and external relation ID lower-cased and finds
// users ignoring case. Before, the create ended in "Provider produced
// inconsistent result after apply", the user was tainted and, the ID forcing
// replacement, every apply deleted and created it again. Now the spelling
// given is kept wherever the panel's differs from it only in case.
TEST(User, PanelThatLowerCasesKeepsTheGivenSpelling) {
  struct Case {
    const char* name;
    std::string email, ext;
  };
  const std::vector<Case> cases = {
      {"email", "Finn@Example.TEST", "finn"},
      {"external relation ID", "finn@example.test", "Case-1"},
      {"both", "Finn@Example.TEST", "Case-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    // Switches the panel to storing email and relation ID in lower case. It has to happen before
    // the first apply, so that the create answer already comes back in the other spelling.
    ws.panel().insert("settings", *fake::Json::parse(R"({"lowerCasesUsers":true})"));
    ws.Config(User("Finn", c.email, c.ext));
    ws.Apply();
    fake::Json state = ws.StateOf("marquellon_user.u");
    EXPECT_EQ(state.getString("email"), c.email);
    EXPECT_EQ(state.getString("ext_relation_id"), c.ext);
    const int64_t id = state.getInt("id");
    // Looks into the panel's own record to show that the two spellings really differ. Without this
    // check the test would also pass if the setting had no effect and the panel stored the text as
    // given.
    const auto stored = ws.panel().get("users", id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->getString("email"), Lower(c.email));
    EXPECT_EQ(stored->getString("extRelationId"), Lower(c.ext));

    // The refresh reads the panel's spelling and keeps ours: no changes,
    // and the user is the same one.
    ws.ClearRequests();
    ws.ExpectNoChanges();
    EXPECT_EQ(Changes(ws), std::vector<std::string>{});
    EXPECT_EQ(ws.StateOf("marquellon_user.u").getInt("id"), id);
  }
}

// Update and refresh keep the spelling too; a real difference still shows.
TEST(User, CaseOnlyAnswersOnUpdateAndRealDifferences) {
  // Uses the lower-casing panel again, now for an update, for a change made in the panel and for a
  // destroy.
  Workspace ws;
  ws.panel().insert("settings", *fake::Json::parse(R"({"lowerCasesUsers":true})"));
  ws.Config(User("Finn", "Finn@Example.TEST", "Case-1"));
  ws.Apply();
  const int64_t id = ws.StateOf("marquellon_user.u").getInt("id");

  ws.Config(User("Finn", "Finn@Corp.TEST", "Case-1"));
  ws.ClearRequests();
  ws.Apply();
  // The path carries the ID as configured, Case-1, although the panel stores case-1. The update
  // reaches the user because this panel finds users ignoring case.
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"PUT /api/v1/users/Case-1/byExtRelation"});
  EXPECT_EQ(ws.panel().get("users", id)->getString("email"), "finn@corp.test");
  EXPECT_EQ(ws.StateOf("marquellon_user.u").getString("email"), "Finn@Corp.TEST");
  ws.ExpectNoChanges();

  // Changed in the panel beyond letter case: the panel's value reaches the
  // state and the plan puts ours back.
  ws.panel().update("users", id, [](fake::Json& u) { u["email"] = "someone@else.test"; });
  RunResult plan = ws.Plan();
  // Exit code 2 stands for a plan with changes. The email differs by more than case, so the
  // panel's value appears as the old one. The relation ID differs just in case and must not show
  // up, since a change there would force a replacement.
  EXPECT_EQ(plan.exitCode, 2) << plan.all();
  EXPECT_TRUE(Contains(plan.all(), "\"someone@else.test\" -> \"Finn@Corp.TEST\""));
  EXPECT_EQ(plan.all().find("must be replaced"), std::string::npos) << plan.all();

  ws.ClearRequests();
  ws.Destroy();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"DELETE /api/v1/users/Case-1/byExtRelation"});
  EXPECT_FALSE(ws.panel().get("users", id).has_value());
}

// ---------------------------------------------------------------- SSH key

const char* kPublicKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAITestKeyOnly0000000000000000000000000 dana@box";

// A renamed user is the same user: its ID stays known in the plan, so the
// keys and the pack that name it are neither replaced nor updated.
TEST(User, RenameKeepsItsKeysAndPacks) {
  // This part stays the same in both configurations, so a change planned for the keys or the pack
  // can come from the user alone. Fill replaces names between percent signs, which leaves
  // ${count.index} for the CLI to evaluate.
  const std::string rest = Fill(R"hcl(
resource "marquellon_ssh_key" "k" {
  count = 2
  user_id = marquellon_user.u.id
  name = "key-${count.index}"
  public_key = "%KEY%"
}
resource "marquellon_self_service_resource_pack" "p" {
  name = "pack"
  user_id = marquellon_user.u.id
  pack_id = 1
}
)hcl",
                                {{"KEY", kPublicKey}});
  Workspace ws;
  ws.Config(User("Dana", "dana@example.test", "ext-9") + rest);
  ws.Apply();
  const int64_t key0 = ws.StateOf("marquellon_ssh_key.k[0]").getInt("id");
  const int64_t key1 = ws.StateOf("marquellon_ssh_key.k[1]").getInt("id");

  ws.Config(User("Dana Smith", "dana@example.test", "ext-9") + rest);
  RunResult plan = ws.Plan();
  EXPECT_EQ(plan.exitCode, 2);
  // The one change is the user's own name. If a key or the pack were touched, the counts for add,
  // change or destroy would differ.
  EXPECT_TRUE(Contains(Flat(plan), "0 to add, 1 to change, 0 to destroy")) << plan.all();
  // Matches a plan line such as "~ id = 4 -> (known after apply)". An id that became unknown would
  // make user_id of the keys unknown too, and a change of user_id replaces a key.
  EXPECT_FALSE(std::regex_search(Flat(plan), std::regex(R"(~ id += \S+ -> \(known after apply\))")))
      << "the user's id stays known: " << plan.all();
  ws.ClearRequests();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"PUT /api/v1/users/ext-9/byExtRelation"});
  EXPECT_EQ(ws.StateOf("marquellon_ssh_key.k[0]").getInt("id"), key0);
  EXPECT_EQ(ws.StateOf("marquellon_ssh_key.k[1]").getInt("id"), key1);
  EXPECT_EQ(ws.StateOf("marquellon_user.u").getString("name"), "Dana Smith");
  ws.ExpectNoChanges();
}

// Builds a key under the fixed address marquellon_ssh_key.k, by default for the seeded user 1.
// %USER% stands outside quotes because user_id is a number.
std::string Key(const std::string& name, int user = 1) {
  return Fill(R"hcl(
resource "marquellon_ssh_key" "k" {
  user_id = %USER%
  name = "%NAME%"
  public_key = "%KEY%"
}
)hcl",
              {{"USER", std::to_string(user)}, {"NAME", name}, {"KEY", kPublicKey}});
}

// The two seeded keys come before the new one, hence the check for an id above 2. The id is kept
// because the replacement must delete exactly that key, and the destroy at the end exactly its
// successor.
TEST(SSHKey, CreateReplaceDestroy) {
  Workspace ws;
  ws.Config(Key("laptop"));
  ws.Apply();
  ASSERT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/ssh_keys"});
  EXPECT_EQ(Parsed(BodyOf(ws, "POST /api/v1/ssh_keys")),
            Parsed(std::string(R"({"userId":1,"name":"laptop","publicKey":")") + kPublicKey + "\"}"));
  const int64_t id = ws.StateOf("marquellon_ssh_key.k").getInt("id");
  EXPECT_GT(id, 2);
  ws.ExpectNoChanges();

  // Keys cannot be edited: a new name replaces the key.
  ws.Config(Key("desktop"));
  ws.ClearRequests();
  ws.Apply();
  // The old key is deleted before the new one is created. There is no PUT in the list: a new name
  // is not sent as an update.
  EXPECT_EQ(Changes(ws),
            (std::vector<std::string>{"DELETE /api/v1/ssh_keys/" + std::to_string(id), "POST /api/v1/ssh_keys"}));
  const int64_t second = ws.StateOf("marquellon_ssh_key.k").getInt("id");
  EXPECT_NE(second, id);
  ws.ExpectNoChanges();

  ws.ClearRequests();
  ws.Destroy();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"DELETE /api/v1/ssh_keys/" + std::to_string(second)});
}

// The configuration is written out here because its key text must equal that of the seeded key 1.
// Key() would insert kPublicKey, and the plan after the import would then replace the key.
TEST(SSHKey, ImportByNumericID) {
  Workspace ws;
  ws.Config(R"hcl(
resource "marquellon_ssh_key" "k" {
  user_id = 1
  name = "ada-laptop"
  public_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeKeyForTestsOnlyAdaLaptop0000000000000 ada@laptop"
}
)hcl");
  RunResult r = ws.Tofu({"import", "-input=false", "marquellon_ssh_key.k", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.all();
  fake::Json state = ws.StateOf("marquellon_ssh_key.k");
  EXPECT_EQ(state.getInt("id"), 1);
  EXPECT_EQ(state.getString("name"), "ada-laptop");
  // Owner and key text come from the panel, so adopting the key does not
  // replace it.
  EXPECT_EQ(state.getInt("user_id"), 1);
  EXPECT_EQ(state.getString("public_key"),
            "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeKeyForTestsOnlyAdaLaptop0000000000000 ada@laptop");
  ws.ExpectNoChanges();
  // A configuration that differs from the panel still replaces the key.
  ws.Config(R"hcl(
resource "marquellon_ssh_key" "k" {
  user_id = 2
  name = "ada-laptop"
  public_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeKeyForTestsOnlyAdaLaptop0000000000000 ada@laptop"
}
)hcl");
  r = ws.Plan();
  EXPECT_EQ(r.exitCode, 2) << r.all();
  EXPECT_TRUE(Contains(r.all(), "must be replaced"));

  // The import ID must be a whole number: "abc" has no digits and "4.2" would have to be cut
  // short. The message quotes the text as given, so a typing mistake can be recognised.
  for (const char* bad : {"abc", "4.2"}) {
    Workspace w;
    w.Config(Key("x"));
    r = w.Tofu({"import", "-input=false", "marquellon_ssh_key.k", bad});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.all(), "Invalid Import ID"));
    EXPECT_TRUE(Contains(r.all(), std::string("Could not parse SSH key ID \"") + bad + "\" as integer"));
  }
}

// Follows one key through a new name, a new public key and its removal, each made directly in the
// panel. The name is compared on refresh; the public key in the state is left as it was.
TEST(SSHKey, ChangedOrDeletedInThePanel) {
  Workspace ws;
  ws.Config(Key("laptop"));
  ws.Apply();
  const int64_t id = ws.StateOf("marquellon_ssh_key.k").getInt("id");

  // A renamed key is refreshed and replaced to restore the configured name.
  ASSERT_TRUE(ws.panel().update("sshKeys", id, [](fake::Json& k) { k["name"] = "renamed"; }));
  RunResult r = ws.Plan();
  EXPECT_EQ(r.exitCode, 2) << r.all();
  EXPECT_TRUE(Contains(r.all(), "\"renamed\" -> \"laptop\""));
  EXPECT_TRUE(Contains(r.all(), "must be replaced"));
  // Another public key in the panel goes unnoticed.
  ASSERT_TRUE(ws.panel().update("sshKeys", id, [](fake::Json& k) {
    // Restores the configured name in the same step, so the public key is the one remaining
    // difference and the empty plan that follows says something about it.
    k["name"] = "laptop";
    k["publicKey"] = "ssh-rsa AAAAB3 other";
  }));
  ws.ExpectNoChanges();

  ASSERT_TRUE(ws.panel().remove("sshKeys", id));
  r = ws.Plan();
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_TRUE(Contains(r.all(), "will be created"));
  ws.Apply();
  // As with users, a 404 on delete counts as success: the key is dropped from the state without an
  // error.
  ws.panel().injectFault({"DELETE", "/api/v1/ssh_keys/*", 404, "", "application/json", 0, -1});
  ws.Destroy();
  EXPECT_EQ(ws.Tofu({"state", "list"}).out, "");
}

// Fails the create, the delete and the read in turn. Each error must carry a summary naming the
// step and, once the key exists, a detail with its id.
TEST(SSHKey, Failures) {
  Workspace ws;
  ws.Config(Key("laptop", 99));  // no such user: the panel rejects it
  RunResult r = ApplyFails(ws);
  EXPECT_TRUE(Contains(r.all(), "Error Creating SSH Key"));
  EXPECT_TRUE(Contains(Flat(r), "Could not create SSH key: "));
  EXPECT_TRUE(Contains(r.all(), "The selected userId is invalid."));

  ws.Config(Key("laptop"));
  ws.Apply();
  const std::string id = std::to_string(ws.StateOf("marquellon_ssh_key.k").getInt("id"));
  ws.panel().injectFault(Answer("DELETE", "/api/v1/ssh_keys/*", 500));
  r = ws.Tofu({"destroy", "-auto-approve", "-input=false"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Contains(r.all(), "Error Deleting SSH Key"));
  EXPECT_TRUE(Contains(Flat(r), "Could not delete SSH key " + id + ": "));
  // The key stays in the state after the failed delete, so a later destroy can try again. Dropping
  // it here would leave a key in the panel that the CLI no longer knows about.
  EXPECT_EQ(ws.Tofu({"state", "list"}).out, "marquellon_ssh_key.k\n");

  // The DELETE fault has done its work and is taken away, so the GET fault alone shapes the next
  // plan. That plan must end in 1, an error, and not offer to create the key as it does after a
  // 404.
  ws.panel().clearFaults();
  ws.panel().injectFault(Answer("GET", "/api/v1/ssh_keys/*", 500));
  r = ws.Plan();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.all(), "Error Reading SSH Key"));
  EXPECT_TRUE(Contains(Flat(r), "Could not read SSH key " + id + ": "));
}

// ------------------------------------------------------------ auth tokens

const std::regex kNanos("[0-9]{19}");

// Checks an id made of a known prefix and a 19-digit number. regex_match has to cover the whole
// rest, so one digit too few or any trailing text fails. The prefix is tested first, and substr is
// reached just when the id is long enough for it.
bool EndsWithNanos(const std::string& id, const std::string& prefix) {
  return id.rfind(prefix, 0) == 0 && std::regex_match(id.substr(prefix.size()), kNanos);
}

// `ext` goes into the quoted string as it is; `triggers` is a line of the body.
std::string Token(const std::string& ext, const std::string& triggers = "") {
  // With `triggers` left empty its line stays blank, so the resource has no such attribute.
  return Fill(R"hcl(
resource "marquellon_user_auth_token" "t" {
  ext_relation_id = "%EXT%"
  %TRIGGERS%
}
)hcl",
              {{"EXT", ext}, {"TRIGGERS", triggers}});
}

// A token is created once and then lives in the state alone. The test checks that it stays out of
// the CLI's output, that refresh and destroy send nothing, and that a new user or new triggers
// lead to a fresh token.
TEST(UserAuthToken, GeneratedOnceHiddenInOutputRegeneratedByTriggers) {
  Workspace ws;
  ws.Config(Token("cust/3 alpha", R"hcl(triggers = { n = "1" })hcl"));
  // Runs the CLI directly because the output is needed below, where it is searched for the token.
  RunResult apply = ws.Tofu({"apply", "-auto-approve", "-input=false"});
  ASSERT_EQ(apply.exitCode, 0) << apply.all();
  ASSERT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/users/cust%2F3%20alpha/authenticationTokens"});
  // The request has no body: the path alone says which user the token is for.
  EXPECT_TRUE(BodyOf(ws, "POST /api/v1/users/cust%2F3%20alpha/authenticationTokens").empty());
  fake::Json state = ws.StateOf("marquellon_user_auth_token.t");
  const std::string token = state.getString("token");
  const std::string url = state.getString("url");
  const std::string id = state.getString("id");
  ASSERT_FALSE(token.empty());
  EXPECT_TRUE(Contains(url, token));
  EXPECT_TRUE(EndsWithNanos(id, "cust/3 alpha-")) << id;
  EXPECT_EQ(apply.all().find(token), std::string::npos) << "the token is shown: " << apply.all();

  ws.ClearRequests();
  ws.ExpectNoChanges();
  EXPECT_TRUE(ws.Calls().empty()) << "nothing is read back";

  // Another user replaces it: a token of that user and a new id.
  ws.Config(Token("ext-1", R"hcl(triggers = { n = "1" })hcl"));
  RunResult plan = ws.Plan();
  EXPECT_TRUE(Contains(plan.all(), "must be replaced"));
  // The plan for the replacement has the old token in its state and must not print it either.
  EXPECT_EQ(plan.all().find(token), std::string::npos);
  ws.ClearRequests();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/users/ext-1/authenticationTokens"});
  state = ws.StateOf("marquellon_user_auth_token.t");
  EXPECT_EQ(state.getString("ext_relation_id"), "ext-1");
  const std::string second = state.getString("token");
  EXPECT_NE(second, token);
  EXPECT_TRUE(EndsWithNanos(state.getString("id"), "ext-1-"));
  EXPECT_GT(state.getString("id"), "ext-1-" + id.substr(std::string("cust/3 alpha-").size() - 1));

  // A change of triggers replaces it: a new token and a new id.
  ws.Config(Token("ext-1", R"hcl(triggers = { n = "2" })hcl"));
  plan = ws.Plan();
  EXPECT_TRUE(Contains(plan.all(), "must be replaced"));
  ws.ClearRequests();
  ws.Apply();
  // A replacement shows up as a single POST, because removing the old token from the state sends
  // no request.
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/users/ext-1/authenticationTokens"});
  EXPECT_NE(ws.StateOf("marquellon_user_auth_token.t").getString("token"), second);

  ws.ClearRequests();
  ws.Destroy();
  EXPECT_TRUE(ws.Calls().empty()) << "the token is not revoked";
}

// Both token types accept an answer without a token: they store empty
// values and warn naming what is missing.
TEST(AuthTokens, EmptyOrUndecodableAnswerGivesEmptyValues) {
  // Inside this test the struct hides the harness function Answer that other tests call, so the
  // fault below is written out field by field.
  struct Answer {
    const char* name;
    int status;
    const char* body;
    const char* contentType;
    const char* missing;
  };
  // The first four answers yield neither value, so the warning names both. The last one has a url,
  // and the warning must then name the token alone; the opening parenthesis in the expected text
  // tells it apart from the longer wording.
  const std::vector<Answer> answers = {
      {"204", 204, "", "application/json", "`token` and `url`"},
      {"empty 200", 200, "", "application/json", "`token` and `url`"},
      {"not JSON", 200, "<html>ok</html>", "text/html", "`token` and `url`"},
      {"token of the wrong type", 200, R"({"data":{"token":5}})", "application/json", "`token` and `url`"},
      {"a url without a token", 200, R"({"data":{"url":"https://panel.test/login"}})", "application/json",
       "`token` (it"},
  };
  const std::vector<std::pair<std::string, std::string>> types = {
      {"marquellon_user_auth_token.t", Token("ext-1")},
      {"marquellon_user_server_auth_token.t",
       R"hcl(
resource "marquellon_user_server_auth_token" "t" {
  ext_relation_id = "ext-1"
  server_id = 1
}
)hcl"},
  };
  for (const auto& [address, config] : types) {
    for (const auto& a : answers) {
      SCOPED_TRACE(address + ": " + a.name);
      Workspace ws;
      ws.Config(config);
      // The ** also matches paths with several segments. One fault therefore answers both
      // authenticationTokens and serverAuthenticationTokens/1, and the loop needs no path per
      // type.
      ws.panel().injectFault({"POST", "/api/v1/users/ext-1/**", a.status, a.body, a.contentType, 0, -1});
      RunResult r = ws.Tofu({"apply", "-auto-approve", "-input=false"});
      ASSERT_EQ(r.exitCode, 0) << r.all();
      EXPECT_EQ(r.all().find("Error"), std::string::npos) << r.all();
      EXPECT_TRUE(Contains(Flat(r), "Warning: Panel Answer Without Value"));
      EXPECT_TRUE(Contains(Flat(r), "The panel accepted the request for a token of user \"ext-1\""));
      EXPECT_TRUE(Contains(Flat(r), std::string("its answer carried no ") + a.missing));
      fake::Json state = ws.StateOf(address);
      // Together the two checks rule out null and an absent attribute: the first needs a string,
      // and the default "<absent>" would show up in the second.
      EXPECT_TRUE(state["token"].isString());
      EXPECT_EQ(state.getString("token", "<absent>"), "");
      // The empty values count as settled. If they were treated as missing, each further plan
      // would want to replace the resource.
      ws.ExpectNoChanges();
    }
  }
}

// `serverID` is an expression; `extra` goes before the resource.
std::string ServerToken(const std::string& serverID, const std::string& extra = "") {
  return extra + Fill(R"hcl(
resource "marquellon_user_server_auth_token" "t" {
  ext_relation_id = "ext-1"
  server_id = %SERVER%
}
)hcl",
                      {{"SERVER", serverID}});
}

// Like the user token, but the request path and the id also carry the server: server 1 gives an id
// starting "ext-1-1-", server 2 one starting "ext-1-2-". Changing server_id therefore generates a
// new token, and the old one is dropped without a request.
TEST(UserServerAuthToken, ScopedToOneServer) {
  Workspace ws;
  ws.Config(ServerToken("1"));
  RunResult apply = ws.Tofu({"apply", "-auto-approve", "-input=false"});
  ASSERT_EQ(apply.exitCode, 0) << apply.all();
  ASSERT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/users/ext-1/serverAuthenticationTokens/1"});
  fake::Json state = ws.StateOf("marquellon_user_server_auth_token.t");
  const std::string token = state.getString("token");
  ASSERT_FALSE(token.empty());
  EXPECT_FALSE(state.getString("url").empty());
  EXPECT_TRUE(EndsWithNanos(state.getString("id"), "ext-1-1-")) << state.getString("id");
  EXPECT_EQ(apply.all().find(token), std::string::npos);
  ws.ExpectNoChanges();

  // Another server replaces it: a token for that server.
  ws.Config(ServerToken("2"));
  ws.ClearRequests();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/users/ext-1/serverAuthenticationTokens/2"});
  state = ws.StateOf("marquellon_user_server_auth_token.t");
  EXPECT_NE(state.getString("token"), token);
  EXPECT_TRUE(EndsWithNanos(state.getString("id"), "ext-1-2-")) << state.getString("id");
  ws.ExpectNoChanges();

  ws.ClearRequests();
  ws.Destroy();
  EXPECT_TRUE(ws.Calls().empty());
}

// Checks server_id at three points: a bad literal is caught by validate, a bad computed value
// during apply, and a well-formed id of an unknown server by the panel's answer.
TEST(UserServerAuthToken, ValidationAndFailures) {
  for (const char* bad : {"0", "-1"}) {
    Workspace ws;
    ws.Config(ServerToken(bad));
    RunResult r = ws.Tofu({"validate", "-no-color"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(Contains(r.all(), "Invalid Server ID"));
    EXPECT_TRUE(Contains(r.all(), "server_id must be a positive integer."));
    // The output must quote the offending line of the configuration, so the error is tied to the
    // attribute and not just to the resource.
    EXPECT_TRUE(Contains(r.all(), std::string("server_id = ") + bad));
  }

  // Unknown when the configuration is first validated: the CLI validates
  // again at apply, once the value is known, so the zero never reaches the
  // panel.
  Workspace ws;
  ws.Config(ServerToken("terraform_data.later.output",
                        R"hcl(
resource "terraform_data" "later" {
  input = 0
}
)hcl"));
  RunResult r = ws.Plan();
  // The output of terraform_data is unknown until it has been created, so the plan has no value to
  // reject and ends in 2, changes pending.
  EXPECT_EQ(r.exitCode, 2) << r.all();
  r = ApplyFails(ws);
  EXPECT_TRUE(Contains(r.all(), "Invalid Server ID"));
  EXPECT_TRUE(Changes(ws).empty());
  // terraform_data.later was created before its value could be checked, so it stays in the state.
  // The token is absent, in line with the empty list of changes above.
  EXPECT_EQ(ws.Tofu({"state", "list"}).out, "terraform_data.later\n");

  // A server the panel does not know.
  Workspace unknownServer;
  // 999 is a positive integer and passes validation, so this failure has to come from the panel.
  // Nothing is stored for the token.
  unknownServer.Config(ServerToken("999"));
  r = ApplyFails(unknownServer);
  EXPECT_TRUE(Contains(r.all(), "Error Generating User Server Auth Token"));
  EXPECT_TRUE(Contains(Flat(r), "Could not generate server auth token for user \"ext-1\" on server 999: "));
  EXPECT_TRUE(Contains(r.all(), "404"));
  EXPECT_EQ(unknownServer.Tofu({"state", "list"}).out, "");
}

// In the configuration \" is an HCL escape, so the ID is: no "such" user. The message puts the ID
// in quotes and escapes the inner ones again, which keeps its start and end recognisable.
TEST(UserAuthToken, FailureQuotesTheExtRelationID) {
  Workspace ws;
  ws.Config(Token(R"(no \"such\" user)"));
  RunResult r = ApplyFails(ws);
  EXPECT_TRUE(Contains(r.all(), "Error Generating User Auth Token"));
  EXPECT_TRUE(
      Contains(Flat(r), "Could not generate auth token for user with ext_relation_id \"no \\\"such\\\" user\": "));
  EXPECT_EQ(ws.Tofu({"state", "list"}).out, "");
}

// --------------------------------------------------------- password reset

std::string Reset(const std::string& ext, const std::string& n) {
  // `triggers` has no effect on the request. Changing n from "1" to "2" is simply a way to have
  // the resource replaced and the password reset once more.
  return Fill(R"hcl(
resource "marquellon_user_password_reset" "r" {
  ext_relation_id = "%EXT%"
  triggers = { n = "%N%" }
}
)hcl",
              {{"EXT", ext}, {"N", n}});
}

// Creating the resource is what resets the password, so each replacement must send exactly one
// POST. A plan without changes sends no reset.
TEST(UserPasswordReset, OneResetPerReplacement) {
  Workspace ws;
  ws.Config(Reset("cust/3 alpha", "1"));
  ws.Apply();
  ASSERT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/users/cust%2F3%20alpha/byExtRelation/resetPassword"});
  fake::Json state = ws.StateOf("marquellon_user_password_reset.r");
  const std::string first = state.getString("id");
  EXPECT_TRUE(EndsWithNanos(first, "cust/3 alpha-")) << first;
  // The state has no password attribute at all, so nothing secret is stored for this resource.
  EXPECT_FALSE(state.contains("password"));
  ws.ExpectNoChanges();

  ws.Config(Reset("cust/3 alpha", "2"));
  ws.ClearRequests();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/users/cust%2F3%20alpha/byExtRelation/resetPassword"});
  // The ids are compared as text. Both start with the same prefix, followed by digits of a fixed
  // length, so the order of the text is the order of the numbers and the later reset has the
  // larger id.
  EXPECT_GT(ws.StateOf("marquellon_user_password_reset.r").getString("id"), first);

  // Another user: replaced, that user's password is reset.
  ws.Config(Reset("ext-1", "2"));
  ws.ClearRequests();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{"POST /api/v1/users/ext-1/byExtRelation/resetPassword"});
  ws.ClearRequests();

  ws.Destroy();
  // A reset cannot be taken back, so destroy just drops the entry from the state and sends nothing
  // to the panel.
  EXPECT_TRUE(ws.Calls().empty());
}

// Success depends on the status alone: a 204 without a body is enough, and the id is still built
// from the relation ID and a number, not from the answer.
TEST(UserPasswordReset, AnySuccessfulAnswerWillDoAndFailuresAreReported) {
  Workspace ws;
  ws.Config(Reset("ext-1", "1"));
  ws.panel().injectFault(
      {"POST", "/api/v1/users/ext-1/byExtRelation/resetPassword", 204, "", "application/json", 0, 1});
  ws.Apply();
  EXPECT_TRUE(EndsWithNanos(ws.StateOf("marquellon_user_password_reset.r").getString("id"), "ext-1-"));

  Workspace missing;
  missing.Config(Reset("gone", "1"));
  RunResult r = ApplyFails(missing);
  EXPECT_TRUE(Contains(r.all(), "Error Resetting User Password"));
  EXPECT_TRUE(Contains(Flat(r), "Could not reset password for user with ext_relation_id \"gone\": "));
  EXPECT_TRUE(Contains(r.all(), "404"));
  // The failed reset leaves no entry in the state, so the next apply plans it again instead of
  // taking it as done.
  EXPECT_EQ(missing.Tofu({"state", "list"}).out, "");
}

}  // namespace
}  // namespace mq::e2e
