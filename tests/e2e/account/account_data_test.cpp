// User, SSH key and self-service lookups under the real CLI.
#include "e2e/harness.h"

namespace mq::e2e {
namespace {

std::string RawOf(Workspace& ws, const char* kind, int64_t user, int64_t group) {
  std::string text;
  ws.panel().withStore([&](fake::Store& s) { text = s.raw(kind, user, group).value_or("<none>"); });
  return text;
}

// Reads eight data sources in one apply. Nothing is inserted first, so the expected values are the
// panel's seeded records. The keys lookup takes its user_id from the user lookup, which makes the
// CLI resolve that one first and shows that the id is usable as an input elsewhere.
TEST(AccountData, EveryLookupInOneConfigurationThenNoChanges) {
  Workspace ws;
  ws.Config(R"(
data "marquellon_user" "ada" {
  ext_relation_id = "ext-1"
}
data "marquellon_ssh_key" "laptop" {
  id = 1
}
data "marquellon_ssh_keys_by_user" "ada" {
  user_id = data.marquellon_user.ada.id
}
data "marquellon_self_service_currencies" "all" {}
data "marquellon_self_service_resource_pack" "starter" {
  id = 1
}
data "marquellon_self_service_hourly_stats" "ada" {
  user_id  = 1
  group_id = 1
}
data "marquellon_self_service_report" "ada" {
  user_id  = 1
  group_id = 1
}
data "marquellon_self_service_usage" "ada" {
  user_id  = 1
  group_id = 1
}
output "user" { value = data.marquellon_user.ada }
output "key" { value = data.marquellon_ssh_key.laptop }
output "key_names" { value = [for k in data.marquellon_ssh_keys_by_user.ada.ssh_keys : k.name] }
output "currencies" { value = data.marquellon_self_service_currencies.all.currencies }
output "pack" { value = data.marquellon_self_service_resource_pack.starter }
output "balance" { value = jsondecode(data.marquellon_self_service_usage.ada.usage_json).data.credit.balance }
output "stats" { value = data.marquellon_self_service_hourly_stats.ada.stats_json }
output "report" { value = data.marquellon_self_service_report.ada.report_json }
output "usage" { value = data.marquellon_self_service_usage.ada.usage_json }
)");
  ws.Apply();

  // The whole object is compared, not single attributes, so an extra, missing or renamed attribute
  // fails here as well as a wrong value.
  EXPECT_EQ(ws.Output("user"), *fake::Json::parse(R"({"ext_relation_id":"ext-1","id":1,"name":"Ada Operator",
      "email":"ada@example.test","enabled":true,"created_at":"2024-01-10T09:00:00+00:00",
      "updated_at":"2024-01-10T09:00:00+00:00"})"));
  fake::Json key = ws.Output("key");
  EXPECT_EQ(key.getString("name"), "ada-laptop");
  EXPECT_EQ(key.getString("type"), "ssh-ed25519");
  EXPECT_EQ(key.getInt("user_id"), 1);
  EXPECT_TRUE(key.getBool("enabled"));
  EXPECT_EQ(key.getString("created_at"), "2024-01-11T09:00:00+00:00");
  // With a start position of 0, rfind can match just at the beginning, so this is a prefix test: 0
  // on a match, npos otherwise.
  EXPECT_EQ(key.getString("public_key").rfind("ssh-ed25519 AAAA", 0), 0u);
  EXPECT_EQ(ws.Output("key_names"), *fake::Json::parse(R"(["ada-laptop","ada-ci"])"));
  EXPECT_EQ(ws.Output("currencies"), *fake::Json::parse(R"([{"id":1,"code":"USD","name":"US Dollar"},
      {"id":2,"code":"EUR","name":"Euro"},{"id":3,"code":"GBP","name":"Pound Sterling"}])"));
  EXPECT_EQ(ws.Output("pack"), *fake::Json::parse(R"({"id":1,"name":"Ben's starter pack","user_id":2,"pack_id":1})"));
  // The balance has been through jsondecode in the configuration, so it is compared as a number.
  // The exact spelling of the body is covered by the text comparisons below.
  EXPECT_DOUBLE_EQ(ws.Output("balance").asDouble(), 40.70);
  // The seeded answers are multi-line: they arrive exactly as the panel sent them.
  EXPECT_EQ(ws.Output("stats").asString(), RawOf(ws, "hourlyStats", 1, 1));
  EXPECT_EQ(ws.Output("report").asString(), RawOf(ws, "report", 1, 1));
  EXPECT_EQ(ws.Output("usage").asString(), RawOf(ws, "usage", 1, 1));
  EXPECT_NE(ws.Output("usage").asString().find('\n'), std::string::npos);

  // Without `results` in the configuration the query asks for 300 entries per page. The seeded
  // lists fit into one page, so no request for a second page may follow.
  EXPECT_EQ(GetsStartingWith(ws, "/api/v1/ssh_keys/user/"),
            std::vector<std::string>{"/api/v1/ssh_keys/user/1?results=300"});
  EXPECT_EQ(GetsStartingWith(ws, "/api/v1/selfService/currencies"),
            std::vector<std::string>{"/api/v1/selfService/currencies?results=300"});
  // The 300 used in the request must not leak into the state: an attribute left out of the
  // configuration stays null there.
  EXPECT_TRUE(ws.StateOf("data.marquellon_ssh_keys_by_user.ada")["results"].isNull());
  EXPECT_TRUE(ws.StateOf("data.marquellon_self_service_currencies.all")["results"].isNull());
  ws.ExpectNoChanges();
}

// Looks up three users whose relation IDs are each awkward in their own way: one with characters
// that must be escaped, one with punctuation that stays as it is, and one that the panel answers
// in another spelling.
TEST(AccountData, UserLookupEscapesTheRelationAndKeepsItsSpelling) {
  Workspace ws;
  fake::Json plain = fake::Json::object();
  plain["name"] = "Plain";
  plain["email"] = "plain@example.test";
  plain["extRelationId"] = "a+b:c=d";
  ws.panel().insert("users", std::move(plain));
  // A panel that matches relation IDs ignoring case answers with its own spelling.
  ws.panel().injectFault({"GET", "/api/v1/users/Mixed-Case/byExtRelation", 200,
                          R"({"data":{"id":7,"name":"Mixed","extRelationId":"mixed-case","enabled":true}})",
                          "application/json", 0, -1});
  ws.Config(R"(
data "marquellon_user" "cleo" {
  ext_relation_id = "cust/3 alpha"
}
data "marquellon_user" "plain" {
  ext_relation_id = "a+b:c=d"
}
data "marquellon_user" "mixed" {
  ext_relation_id = "Mixed-Case"
}
)");
  ws.Apply();
  auto users = GetsStartingWith(ws, "/api/v1/users/");
  // The slash becomes %2F and the space %20. An unescaped slash would split the ID into two path
  // segments and address something else. The characters +, : and = may stand in a path segment and
  // go out unchanged, as the next check shows.
  EXPECT_NE(std::find(users.begin(), users.end(), "/api/v1/users/cust%2F3%20alpha/byExtRelation"), users.end());
  EXPECT_NE(std::find(users.begin(), users.end(), "/api/v1/users/a+b:c=d/byExtRelation"), users.end());

  fake::Json cleo = ws.StateOf("data.marquellon_user.cleo");
  EXPECT_EQ(cleo.getString("ext_relation_id"), "cust/3 alpha");
  EXPECT_EQ(cleo.getInt("id"), 3);
  EXPECT_FALSE(cleo.getBool("enabled"));
  EXPECT_EQ(ws.StateOf("data.marquellon_user.plain").getString("name"), "Plain");
  fake::Json mixed = ws.StateOf("data.marquellon_user.mixed");
  // The answer said "mixed-case", yet the state keeps the spelling from the configuration. The id
  // 7 exists just in the injected answer, so it proves that the rest was taken from there. That
  // answer has no creation time, which reads as an empty string.
  EXPECT_EQ(mixed.getString("ext_relation_id"), "Mixed-Case");
  EXPECT_EQ(mixed.getInt("id"), 7);
  EXPECT_EQ(mixed.getString("created_at"), "");
  ws.ExpectNoChanges();
}

// Adds three keys to the two seeded ones of user 1, so a page size of 2 needs three pages (2 + 2 +
// 1). The three seeded currencies need two pages (2 + 1). The joined lists must keep the panel's
// order across the page borders.
TEST(AccountData, ListsOverSeveralPagesAndEmptyLists) {
  Workspace ws;
  for (int i = 0; i < 3; ++i) {
    fake::Json k = fake::Json::object();
    k["name"] = "extra-" + std::to_string(i);
    k["type"] = "ssh-rsa";
    k["publicKey"] = "ssh-rsa AAAAB3Nza" + std::to_string(i);
    // Disables the middle key, extra-1, so that a lookup leaving out disabled keys would show a
    // gap in the list.
    k["enabled"] = i != 1;
    k["userId"] = 1;
    ws.panel().insert("sshKeys", std::move(k));
  }
  // A key of another user. It must not turn up in the list of user 1, nor add to the pages counted
  // below.
  fake::Json other = fake::Json::object();
  other["name"] = "bens";
  other["userId"] = 2;
  ws.panel().insert("sshKeys", std::move(other));
  ws.Config(R"(
data "marquellon_ssh_keys_by_user" "ada" {
  user_id = 1
  results = 2
}
data "marquellon_ssh_keys_by_user" "cleo" {
  user_id = 3
}
data "marquellon_self_service_currencies" "all" {
  results = 2
}
output "keys" { value = [for k in data.marquellon_ssh_keys_by_user.ada.ssh_keys : "${k.name}/${k.type}/${k.enabled}"] }
output "codes" { value = [for c in data.marquellon_self_service_currencies.all.currencies : c.code] }
)");
  ws.Apply();
  // Disabled keys are listed too.
  EXPECT_EQ(ws.Output("keys"), *fake::Json::parse(R"(["ada-laptop/ssh-ed25519/true","ada-ci/ssh-ed25519/true",
      "extra-0/ssh-rsa/true","extra-1/ssh-rsa/false","extra-2/ssh-rsa/true"])"));
  EXPECT_EQ(ws.Output("codes"), *fake::Json::parse(R"(["USD","EUR","GBP"])"));
  // The first request carries no page parameter; later ones append page=2 and page=3. Paging ends
  // after the last page that holds entries, without asking for an empty one.
  EXPECT_EQ(GetsStartingWith(ws, "/api/v1/ssh_keys/user/1"),
            (std::vector<std::string>{"/api/v1/ssh_keys/user/1?results=2", "/api/v1/ssh_keys/user/1?results=2&page=2",
                                      "/api/v1/ssh_keys/user/1?results=2&page=3"}));
  EXPECT_EQ(GetsStartingWith(ws, "/api/v1/selfService/currencies"),
            (std::vector<std::string>{"/api/v1/selfService/currencies?results=2",
                                      "/api/v1/selfService/currencies?results=2&page=2"}));
  EXPECT_EQ(ws.StateOf("data.marquellon_ssh_keys_by_user.ada").getInt("results"), 2);
  EXPECT_EQ(ws.StateOf("data.marquellon_self_service_currencies.all").getInt("results"), 2);
  // User 3 exists but has no keys. That gives an empty list, not null, so expressions that loop
  // over ssh_keys keep working.
  EXPECT_EQ(ws.StateOf("data.marquellon_ssh_keys_by_user.cleo")["ssh_keys"], fake::Json::array());
  ws.ExpectNoChanges();

  // Empties the currency table and applies again. The data source is read afresh, and its list
  // shrinks to an empty one instead of keeping the old entries or turning null.
  for (const auto& c : ws.panel().list("currencies")) ws.panel().remove("currencies", c.getInt("id"));
  ws.Apply();
  EXPECT_EQ(ws.StateOf("data.marquellon_self_service_currencies.all")["currencies"], fake::Json::array());
}

// The three figures lookups store the answer body as text. The bodies here are chosen so that
// decoding, reformatting or trimming them on the way would change them.
TEST(AccountData, RawFiguresKeepTheBodyByteForByte) {
  Workspace ws;
  const std::string report =
      "{\n  \"data\": {\n\t\"total\": 1.50,\n    \"lines\": [ ],\n    \"note\": \"caf\\u00e9\"\n  }\n}\n";
  // Not JSON at all, with a percent sign, angle brackets and a CRLF ending. The lookup must accept
  // it, so a body that cannot be decoded is no error for this kind of data source.
  const std::string stats = "not JSON: 100% <ok>\r\n";
  ws.panel().setRaw("report", 2, 3, report);
  ws.panel().setRaw("hourlyStats", 2, 3, stats);
  ws.panel().injectFault({"GET", "/api/v1/selfService/usage/byUser/2/group/3", 204, "", "application/json", 0, -1});
  ws.Config(R"(
data "marquellon_self_service_report" "r" {
  user_id  = 2
  group_id = 3
}
data "marquellon_self_service_hourly_stats" "s" {
  user_id  = 2
  group_id = 3
}
data "marquellon_self_service_usage" "u" {
  user_id  = 2
  group_id = 3
}
)");
  ws.Apply();
  EXPECT_EQ(ws.StateOf("data.marquellon_self_service_report.r").getString("report_json"), report);
  EXPECT_EQ(ws.StateOf("data.marquellon_self_service_hourly_stats.s").getString("stats_json"), stats);
  fake::Json usage = ws.StateOf("data.marquellon_self_service_usage.u");
  // The type check tells an empty string from null: an answer without a body still gives a known
  // text value.
  EXPECT_TRUE(usage["usage_json"].isString());
  EXPECT_EQ(usage.getString("usage_json"), "");
  EXPECT_EQ(usage.getInt("user_id"), 2);
  EXPECT_EQ(usage.getInt("group_id"), 3);
  // User first, then group.
  EXPECT_EQ(GetsStartingWith(ws, "/api/v1/selfService/usage/"),
            std::vector<std::string>{"/api/v1/selfService/usage/byUser/2/group/3"});
  ws.ExpectNoChanges();
}

// The injected answers leave out userId, updatedAt and packId. The comparisons use typed JSON
// values, so a null in the state would not pass for 0 or for an empty string.
TEST(AccountData, MissingKeysReadAsZero) {
  Workspace ws;
  ws.panel().injectFault(
      {"GET", "/api/v1/ssh_keys/5", 200, R"({"data":{"id":5,"name":"orphan"}})", "application/json", 0, -1});
  ws.panel().injectFault({"GET", "/api/v1/selfService/resourcePack/5", 200,
                          R"({"data":{"id":5,"name":"p","userId":2}})", "application/json", 0, -1});
  ws.Config(R"hcl(
data "marquellon_ssh_key" "k" {
  id = 5
}
data "marquellon_self_service_resource_pack" "p" {
  id = 5
}
)hcl");
  ws.Apply();
  fake::Json key = ws.StateOf("data.marquellon_ssh_key.k");
  EXPECT_EQ(key["user_id"], fake::Json(int64_t(0)));
  EXPECT_EQ(key["updated_at"], fake::Json(""));
  EXPECT_EQ(ws.StateOf("data.marquellon_self_service_resource_pack.p"),
            *fake::Json::parse(R"({"id":5,"name":"p","user_id":2,"pack_id":0})"));
}

TEST(AccountData, FailuresNameTheStep) {
  // A figures lookup of `type` for user 1 in group 1.
  auto figures = [](const std::string& type) {
    return Fill(R"hcl(
data "%TYPE%" "x" {
  user_id  = 1
  group_id = 1
}
)hcl",
                {{"TYPE", type}});
  };
  // Each case holds a label, a configuration, the path it reads, the summary for a failed request
  // and the summary for an undecodable body. The last is empty for the three figures lookups
  // because they keep the body as text and so have no parsing step that could fail.
  const std::vector<ReadFailure> cases = {
      {"user", R"hcl(
data "marquellon_user" "x" {
  ext_relation_id = "ext-1"
}
)hcl",
       "/users/ext-1/byExtRelation", "Error Reading User", "Error Parsing User Response"},
      {"ssh key", R"hcl(
data "marquellon_ssh_key" "x" {
  id = 1
}
)hcl",
       "/ssh_keys/1", "Error Reading SSH Key", "Error Parsing SSH Key Response"},
      {"ssh keys by user", R"hcl(
data "marquellon_ssh_keys_by_user" "x" {
  user_id = 1
}
)hcl",
       "/ssh_keys/user/1", "Error Reading SSH Keys By User", "Error Parsing SSH Keys Response"},
      {"currencies", R"hcl(
data "marquellon_self_service_currencies" "x" {}
)hcl",
       "/selfService/currencies", "Error Reading Self-Service Currencies",
       "Error Parsing Self-Service Currencies Response"},
      {"resource pack", R"hcl(
data "marquellon_self_service_resource_pack" "x" {
  id = 1
}
)hcl",
       "/selfService/resourcePack/1", "Error Reading Self-Service Resource Pack",
       "Error Parsing Self-Service Resource Pack Response"},
      {"hourly stats", figures("marquellon_self_service_hourly_stats"), "/selfService/hourlyStats/byUser/1/group/1",
       "Error Reading Self-Service Hourly Stats", ""},
      {"report", figures("marquellon_self_service_report"), "/selfService/report/byUser/1/group/1",
       "Error Reading Self-Service Report", ""},
      {"usage", figures("marquellon_self_service_usage"), "/selfService/usage/byUser/1/group/1",
       "Error Reading Self-Service Usage", ""},
  };
  // The flag marks answers with a success status whose body is unusable: an object whose id is a
  // string, and no body at all. The first two carry an error status, and their text is what the
  // message must contain.
  const std::vector<BadAnswer> answers = {
      {500, R"({"message":"Database unavailable."})", false, "Marquellon API error 500"},
      {404, R"({"message":"Gone missing."})", false, "Marquellon API error 404"},
      {200, R"({"data":{"id":"1"}})", true, ""},
      {204, "", true, ""},
  };
  ExpectReadFailures(cases, answers);

  // The panel's own answers for what it does not know.
  struct Unknown {
    std::string config;
    const char* summary;
    const char* message;
  };
  // User 99 is unknown and gives an error, unlike user 3 above, who exists without keys and gives
  // an empty list. The report case pairs a known user with an unknown group, so the message must
  // name the group.
  const std::vector<Unknown> unknown = {
      {R"hcl(
data "marquellon_user" "x" {
  ext_relation_id = "nobody"
}
)hcl",
       "Error Reading User", "User not found."},
      {R"hcl(
data "marquellon_ssh_keys_by_user" "x" {
  user_id = 99
}
)hcl",
       "Error Reading SSH Keys By User", "User not found."},
      {R"hcl(
data "marquellon_self_service_report" "x" {
  user_id  = 1
  group_id = 9
}
)hcl",
       "Error Reading Self-Service Report", "Group not found."},
  };
  for (const auto& u : unknown) {
    SCOPED_TRACE(u.summary);
    Workspace ws;
    ws.Config(u.config);
    // Data sources with known arguments are read while planning, so the failure shows without an
    // apply. Exit code 1 means an error; a plan that merely finds changes ends in 2.
    RunResult r = ws.Plan();
    EXPECT_EQ(r.exitCode, 1) << r.all();
    EXPECT_TRUE(Contains(r.all(), u.summary));
    EXPECT_TRUE(Contains(r.all(), "Marquellon API error 404"));
    EXPECT_TRUE(Contains(r.all(), u.message));
  }
}

}  // namespace
}  // namespace mq::e2e
