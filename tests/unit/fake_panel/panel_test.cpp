// The fake panel as its users meet it: over HTTP on a loopback port.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "testing/fake_panel/panel.h"
#include "testing/fake_panel/test_certs.h"

#include <filesystem>

namespace mq::fake {
namespace {

// Runs a panel inside the test process and talks to it over real HTTP, and in one test HTTPS. Most
// tests use a fixture whose call() sends one request and returns the status, raw text and parsed
// body together as an Answer. State is changed either through the API, through the /_control paths
// or directly on the Panel object, and then read back by another of these routes. Each fixture
// test gets its own panel, so stored records, faults, the request log, the latency and the
// connection counts do not carry over. The remaining tests build panels from options, or compare
// the built-in seed with its file.
struct Answer {
  int status = 0;
  std::string text;
  Json json;
};

class PanelTest : public ::testing::Test {
 protected:
  // Must be declared before client, whose initializer asks the panel for its address. Members are
  // destroyed in reverse order, so the client also goes away before the panel.
  Panel panel;
  httplib::Client client{panel.baseURL()};

  PanelTest() {
    // Targets are sent exactly as written, escapes included.
    client.set_url_encode(false);
    // All requests made through call() can then share one connection, which the connection count
    // test relies on.
    client.set_keep_alive(true);
  }

  // An empty token sends no Authorization header at all. If no response arrives, the test is
  // marked as failed but goes on with an Answer of status 0, so later checks fail too instead of
  // crashing.
  Answer call(const std::string& method, const std::string& target, const std::string& body = "",
              const std::string& token = "test-token") {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    // A method not listed here goes out as GET, and GET ignores the body argument.
    auto send = [&]() -> httplib::Result {
      if (method == "POST") return client.Post(target, headers, body, "application/json");
      if (method == "PUT") return client.Put(target, headers, body, "application/json");
      if (method == "PATCH") return client.Patch(target, headers, body, "application/json");
      if (method == "DELETE") return client.Delete(target, headers, body, "application/json");
      return client.Get(target, headers);
    };
    httplib::Result res = send();
    EXPECT_TRUE(res) << method << " " << target << ": " << httplib::to_string(res.error());
    if (!res) return {};
    Answer a{res->status, res->body, Json()};
    // A body that is not JSON becomes a string value, so the caller can still compare text and
    // status. An empty body, as with a 204, leaves the default value.
    if (!res->body.empty()) a.json = Json::parse(res->body).value_or(Json("<not JSON>"));
    return a;
  }

  // extra is pasted in before the closing brace, so it has to start with a comma, as in
  // ,"cpuCores":3. The ids 1 refer to a package, user and hypervisor that the default seed holds.
  int64_t createServer(const std::string& extra = "") {
    auto a = call("POST", "/api/v1/servers", R"({"packageId":1,"userId":1,"hypervisorId":1)" + extra + "}");
    EXPECT_EQ(a.status, 201) << a.text;
    return a.json["data"].getInt("id");
  }
};

TEST_F(PanelTest, EveryPathNeedsTheBearerToken) {
  struct Case {
    const char* name;
    std::string method, target, token;
    int status;
  } cases[] = {
      {"no token", "GET", "/api/v1/servers", "", 401},
      {"wrong token", "GET", "/api/v1/servers", "nope", 401},
      {"wrong token on a write", "POST", "/api/v1/servers", "test-tokenX", 401},
      {"control interface", "GET", "/_control/requests", "", 401},
      {"unknown path still 401 first", "GET", "/api/v1/nowhere", "", 401},
      {"right token", "GET", "/api/v1/servers", "test-token", 200},
      {"right token, unknown path", "GET", "/api/v1/nowhere", "test-token", 404},
      {"right token, known path, wrong method", "PATCH", "/api/v1/servers", "test-token", 405},
  };
  for (const auto& c : cases) {
    auto a = call(c.method, c.target, "", c.token);
    EXPECT_EQ(a.status, c.status) << c.name;
    // Refusals have to carry a JSON message as well as the right status, and that holds for the
    // 404 and 405 rows too.
    if (c.status != 200) {
      EXPECT_TRUE(a.json.find("message") && a.json["message"].isString()) << c.name << ": " << a.text;
    }
  }
  // Also a bare "Basic" credential with the right text is refused.
  httplib::Headers basic{{"Authorization", "Basic test-token"}};
  auto res = client.Get("/api/v1/servers", basic);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
}

TEST_F(PanelTest, CreateReadAndDeleteAServer) {
  int64_t highestSeeded = 0;
  // Taken from the store and not written as a number, so servers can be added to the seed without
  // changing this test.
  for (const Json& s : panel.list("servers")) highestSeeded = std::max(highestSeeded, s.getInt("id"));
  ASSERT_GT(highestSeeded, 0);
  int64_t first = createServer();
  int64_t second = createServer(R"(,"memory":0,"cpuCores":3)");
  EXPECT_GT(first, highestSeeded) << "seeded servers keep their ids";
  EXPECT_EQ(second, first + 1);

  auto got = call("GET", "/api/v1/servers/" + std::to_string(second));
  ASSERT_EQ(got.status, 200) << got.text;
  // A reference into got, so got must stay alive and unchanged while s is used.
  Json& s = got.json["data"];
  for (const char* key :
       {"id", "uuid", "name", "hostname", "ownerId", "hypervisorId", "suspended", "cpu", "settings", "traffic"})
    EXPECT_TRUE(s.contains(key)) << key;
  // The fallback of -1 tells a missing member from a stored 0; with a fallback of 0 the check
  // would pass in both cases.
  EXPECT_EQ(s["settings"]["resources"].getInt("memory", -1), 0) << "an explicit 0 overrides the package";
  EXPECT_EQ(s["cpu"].getInt("cores"), 3);
  EXPECT_EQ(s["settings"]["resources"].getInt("storage"), 20) << "the package fills what is not given";
  // Names that begin with an underscore are reserved for the store's own use and must not appear
  // in an API answer.
  for (const auto& m : s.members()) EXPECT_NE(m.key[0], '_') << "internal member leaked: " << m.key;

  // Without delay=0 the panel only schedules the deletion.
  std::string path = "/api/v1/servers/" + std::to_string(first);
  // 202 means accepted but not done, so the server can still be read. With delay=0 it is gone at
  // once, and deleting it a second time finds nothing.
  EXPECT_EQ(call("DELETE", path).status, 202);
  EXPECT_EQ(call("GET", path).status, 200);
  EXPECT_EQ(call("DELETE", path + "?delay=0").status, 204);
  auto gone = call("GET", path);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.json.getString("message"), "Server not found.");
  EXPECT_EQ(call("DELETE", path + "?delay=0").status, 404);
}

// The steps share one server and build on each other, so their order matters. The first /vnc turns
// it on and the second turns it off again, and plan 0 clears the plan 2 set just before.
TEST_F(PanelTest, ActionsChangeTheStoredServer) {
  int64_t id = createServer();
  std::string base = "/api/v1/servers/" + std::to_string(id);
  struct Step {
    std::string method, path, body;
    int status;
    // Gets the server as it is after the step. nullptr marks steps where only the status is
    // checked, such as the refused ones.
    std::function<void(const Json&)> check;
  } steps[] = {
      {"PUT", "/modify/name", R"({"name":"renamed"})", 200,
       [](const Json& s) { EXPECT_EQ(s.getString("name"), "renamed"); }},
      {"PUT", "/modify/cpuCores", R"({"cpuCores":4})", 200,
       [](const Json& s) { EXPECT_EQ(s.find("cpu")->getInt("cores"), 4); }},
      {"PUT", "/modify/memory", R"({"memory":4096})", 200,
       [](const Json& s) { EXPECT_EQ(s.find("settings")->find("resources")->getInt("memory"), 4096); }},
      {"PUT", "/modify/traffic", R"({"traffic":50})", 200,
       [](const Json& s) { EXPECT_EQ(s.find("settings")->find("resources")->getInt("traffic"), 50); }},
      {"POST", "/suspend", "", 200, [](const Json& s) { EXPECT_TRUE(s.getBool("suspended")); }},
      {"POST", "/unsuspend", "", 200, [](const Json& s) { EXPECT_FALSE(s.getBool("suspended")); }},
      {"POST", "/vnc", "", 200, [](const Json& s) { EXPECT_TRUE(s.find("vnc")->getBool("enabled")); }},
      {"POST", "/vnc", "", 200, [](const Json& s) { EXPECT_FALSE(s.find("vnc")->getBool("enabled")); }},
      {"PUT", "/backups/plan/2", "", 200,
       [](const Json& s) { EXPECT_EQ(s.find("settings")->getInt("backupPlan"), 2); }},
      {"PUT", "/backups/plan/0", "", 200,
       [](const Json& s) { EXPECT_TRUE(s.find("settings")->find("backupPlan")->isNull()); }},
      {"PUT", "/backups/plan/99", "", 404, nullptr},
      {"PUT", "/owner/2", "", 200, [](const Json& s) { EXPECT_EQ(s.getInt("ownerId"), 2); }},
      {"PUT", "/owner/999", "", 404, nullptr},
      {"PUT", "/package/3", "", 200, [](const Json& s) { EXPECT_EQ(s.getInt("packageId"), 3); }},
      {"POST", "/customXML", R"({"xml":""})", 200, nullptr},
      {"PUT", "/modify/cpuThrottle", R"({"percentage":101})", 422, nullptr},
  };
  for (const auto& step : steps) {
    auto a = call(step.method, base + step.path, step.body);
    EXPECT_EQ(a.status, step.status) << step.method << " " << step.path << ": " << a.text;
    if (!step.check) continue;
    // Reads the server again with a separate request, so a step passes only if the change was
    // stored and not merely echoed in its own answer.
    auto now = call("GET", base);
    SCOPED_TRACE(step.method + " " + step.path);
    step.check(now.json["data"]);
  }
  // Owner 2 is still in place here because the later /owner/999 was refused. The large results
  // value keeps the server from falling on a second page.
  auto listed = call("GET", "/api/v1/servers/user/2?results=300");
  ASSERT_EQ(listed.status, 200);
  bool found = false;
  for (const auto& s : listed.json["data"].elements()) found |= s.getInt("id") == id;
  EXPECT_TRUE(found) << "the new owner's list holds the server";
}

TEST_F(PanelTest, ListsArePagedByResultsAndPage) {
  // However many servers the seed holds, the list has 32.
  const size_t seeded = panel.list("servers").size();
  // Page 2 with 10 per page starts at index 10. With more than 10 seeded servers that entry would
  // be a seeded one, and the name check below would not apply.
  ASSERT_LE(seeded, 10u) << "page 2 starts with an inserted server";
  for (size_t i = 0; i < 32 - seeded; ++i) {
    Json s = Json::object();
    s["name"] = "bulk-" + std::to_string(i);
    s["ownerId"] = 1;
    // Goes straight into the store without the API, so the records need only the members this test
    // looks at.
    panel.insert("servers", s);
  }
  struct Case {
    std::string query;
    int64_t currentPage, lastPage;
    size_t items;
  } cases[] = {
      {"results=10", 1, 4, 10},       {"results=10&page=2", 2, 4, 10}, {"results=10&page=4", 4, 4, 2},
      {"results=10&page=5", 5, 4, 0}, {"results=300", 1, 1, 32},       {"", 1, 3, 15},
      {"results=32", 1, 1, 32},       {"results=31&page=2", 2, 2, 1},  {"results=10&page=abc", 1, 4, 10},
  };
  // With 32 servers, 10 per page makes 4 pages with 2 servers on the last, and the default of 15
  // makes 3. A page past the end answers 200 with an empty list and keeps the number asked for,
  // and a page that is not a number counts as 1.
  for (const auto& c : cases) {
    auto a = call("GET", "/api/v1/servers" + (c.query.empty() ? "" : "?" + c.query));
    ASSERT_EQ(a.status, 200) << c.query;
    EXPECT_EQ(a.json.getInt("current_page"), c.currentPage) << c.query;
    EXPECT_EQ(a.json.getInt("last_page"), c.lastPage) << c.query;
    EXPECT_EQ(a.json["data"].size(), c.items) << c.query;
  }
  // Page order is store order: page 2 continues where page 1 ended.
  auto p2 = call("GET", "/api/v1/servers?results=10&page=2");
  // The seeded servers fill indexes 0 to seeded - 1, so index 10 holds bulk-(10 - seeded). With 3
  // seeded servers that would be bulk-7.
  EXPECT_EQ(p2.json["data"].elements()[0].getString("name"), "bulk-" + std::to_string(10 - seeded));

  auto empty = call("GET", "/api/v1/ssh_keys/user/3?results=300");
  EXPECT_EQ(empty.json.getInt("last_page"), 1) << "an empty list still has one page";
  EXPECT_EQ(empty.json["data"].size(), 0u);

  // A bad results value is refused, unlike the bad page value in the table above, which falls back
  // to the first page.
  for (const char* bad : {"results=0", "results=-3", "results=ten"}) {
    auto a = call("GET", std::string("/api/v1/servers?") + bad);
    EXPECT_EQ(a.status, 422) << bad;
    EXPECT_TRUE(a.json["errors"].contains("results")) << bad;
  }
}

TEST_F(PanelTest, MissingOrMistypedFieldsAnswer422WithAnErrorsMap) {
  struct Case {
    std::string method, target, body;
    std::vector<std::string> fields;  // exactly these keys in "errors"
  } cases[] = {
      {"POST", "/api/v1/servers", "{}", {"packageId", "userId", "hypervisorId"}},
      {"POST",
       "/api/v1/servers",
       R"({"packageId":"1","userId":1,"hypervisorId":1.0})",
       {"packageId", "hypervisorId"}},
      {"POST", "/api/v1/servers", R"({"packageId":1,"userId":1,"hypervisorId":1,"memory":"big"})", {"memory"}},
      {"POST", "/api/v1/servers", R"({"packageId":77,"userId":1,"hypervisorId":1})", {"packageId"}},
      {"PUT", "/api/v1/servers/1/modify/name", "", {"name"}},
      {"PUT", "/api/v1/servers/1/modify/name", R"({"name":""})", {"name"}},
      {"PUT", "/api/v1/servers/1/modify/memory", R"({"memory":null})", {"memory"}},
      {"POST", "/api/v1/servers/1/customXML", R"({})", {"xml"}},
      {"POST", "/api/v1/servers/1/resetPassword", R"({"user":"ROOT"})", {"user"}},
      {"POST",
       "/api/v1/users",
       R"({"name":"X","email":"ada@example.test","extRelationId":"ext-1"})",
       {"email", "extRelationId"}},
      {"POST", "/api/v1/ssh_keys", R"({"userId":1,"name":"k","publicKey":"not a key"})", {"publicKey"}},
      {"POST",
       "/api/v1/selfService/credit",
       R"({"amount":"10","currencyCode":"XXX","userId":1})",
       {"amount", "currencyCode"}},
      {"POST", "/api/v1/servers/1/firewall/eth0/rules", R"({"rules":[{"action":1}]})", {"rules.0.action"}},
  };
  for (const auto& c : cases) {
    auto a = call(c.method, c.target, c.body);
    // Must stop on a mismatch, because the lines below look into the errors object that only a 422
    // is known to have.
    ASSERT_EQ(a.status, 422) << c.target << " " << c.body << ": " << a.text;
    const Json* errors = a.json.find("errors");
    ASSERT_TRUE(errors && errors->isObject()) << a.text;
    std::vector<std::string> keys;
    for (const auto& m : errors->members()) {
      keys.push_back(m.key);
      ASSERT_TRUE(m.value.isArray() && m.value.size() >= 1 && m.value.elements()[0].isString()) << a.text;
    }
    // Comparing whole vectors also catches extra keys and a changed order. In the second row "1"
    // is a string and 1.0 is not accepted as an integer, while userId is fine, so exactly
    // packageId and hypervisorId must be reported.
    EXPECT_EQ(keys, c.fields) << c.target << " " << c.body;
    EXPECT_TRUE(a.json["message"].isString());
  }
  // The full text is compared here, so the member order and the wording of the message are fixed
  // as well.
  auto required = call("PUT", "/api/v1/servers/1/modify/name", "{}");
  EXPECT_EQ(required.text,
            R"({"message":"The name field is required.","errors":{"name":["The name field is required."]}})");
  // A body that cannot be parsed gives 400. An empty body, as in the table above, is treated as
  // having no fields and gives 422.
  EXPECT_EQ(call("PUT", "/api/v1/servers/1/modify/name", "{not json").status, 400);
}

TEST_F(PanelTest, FaultsAnswerInsteadOfThePanel) {
  // The wildcard stands for one path segment, and its two uses are shared by all servers that
  // match, not counted per server.
  panel.injectFault({.method = "PUT",
                     .path = "/api/v1/servers/*/modify/name",
                     .status = 503,
                     .body = R"({"message":"down"})",
                     .times = 2});
  panel.injectFault({.method = "*", .path = "/api/v1/servers/1/resetPassword", .status = 204});
  // Neither a method nor a count is given, yet the POST in the table must match, so the default
  // covers any method.
  panel.injectFault({.path = "/api/v1/users/*/authenticationTokens", .status = 200, .body = "not json"});
  struct Case {
    std::string method, target, body;
    int status;
    std::string text;  // expected body; "*" = anything
  } cases[] = {
      {"PUT", "/api/v1/servers/1/modify/name", R"({"name":"a"})", 503, R"({"message":"down"})"},
      {"GET", "/api/v1/servers/1", "", 200, "*"},  // other paths and methods untouched
      {"PUT", "/api/v1/servers/2/modify/name", R"({"name":"a"})", 503, R"({"message":"down"})"},
      {"PUT", "/api/v1/servers/2/modify/name", R"({"name":"a"})", 200, "*"},  // used up after two
      {"PUT", "/api/v1/servers/1/modify/name/extra", "", 404, "*"},           // "*" stays in one segment
      {"POST", "/api/v1/servers/1/resetPassword", R"({"user":"root"})", 204, ""},
      {"POST", "/api/v1/servers/1/resetPassword", R"({"user":"root"})", 204, ""},  // times -1: always
      {"POST", "/api/v1/users/ext-1/authenticationTokens", "", 200, "not json"},
  };
  // The rows have to run in this order because each match uses up part of a fault. The PUTs to
  // server 1 and server 2 take the two 503 answers, and the next PUT reaches the panel and gets
  // 200.
  for (const auto& c : cases) {
    auto a = call(c.method, c.target, c.body);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.target;
    if (c.text != "*") {
      EXPECT_EQ(a.text, c.text) << c.method << " " << c.target;
    }
  }
  // The resetPassword fault has no limit, so it must be removed before the real answer, with its
  // 16-character password, can be seen.
  panel.clearFaults();
  auto reset = call("POST", "/api/v1/servers/1/resetPassword", R"({"user":"root"})");
  EXPECT_EQ(reset.status, 200);
  EXPECT_EQ(reset.json["data"].getString("password").size(), 16u);

  // Status 0 means that the fault only waits and leaves the answer to the panel.
  panel.injectFault({.path = "/api/v1/servers/1", .status = 0, .delayMs = 300, .times = 1});
  auto start = std::chrono::steady_clock::now();
  auto slow = call("GET", "/api/v1/servers/1");
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(slow.status, 200) << "a delay-only fault then answers normally";
  // The lower bound is a little under the 300 ms delay to allow for timer differences. The upper
  // bound for the second request, 250 ms, stays below the delay, so it shows that the single use
  // is spent.
  EXPECT_GE(took, std::chrono::milliseconds(280));
  start = std::chrono::steady_clock::now();
  call("GET", "/api/v1/servers/1");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

// A fault that could never be used up or waits a negative time is refused,
// so a typo in a test's fault shows at once rather than as a fault that
// never ends.
TEST_F(PanelTest, ControlInterfaceRefusesFaultsItCannotHonour) {
  struct Case {
    std::string body;
    int status;
    // Left empty for rows that do not end in 422, where there is no errors map to look in.
    std::string field;  // the errors member expected for a 422
  } cases[] = {
      {R"({"path":"/api/v1/servers","times":1})", 201, ""},
      {R"({"path":"/api/v1/servers","times":-1,"status":0,"delayMs":5})", 201, ""},
      {R"({"path":"/api/v1/servers","times":0})", 422, "times"},
      {R"({"path":"/api/v1/servers","times":-3})", 422, "times"},
      {R"({"path":"/api/v1/servers","delayMs":-1})", 422, "delayMs"},
      {R"({"path":"/api/v1/servers","status":7})", 422, "status"},
      {R"({"status":500})", 422, "path"},
      {"not json", 400, ""},
  };
  for (const auto& c : cases) {
    auto a = call("POST", "/_control/faults", c.body);
    EXPECT_EQ(a.status, c.status) << c.body << ": " << a.text;
    if (!c.field.empty()) {
      EXPECT_TRUE(a.json["errors"].find(c.field)) << c.body << ": " << a.text;
    }
  }
  // Only the two accepted rows may have left a fault behind. Their path is an API path, so they do
  // not disturb the control calls made here.
  EXPECT_EQ(call("GET", "/_control/faults").json["data"].size(), 2u);
}

TEST_F(PanelTest, RecordsTheTargetExactlyAsSent) {
  // %2F is a slash inside one segment. The log must keep it escaped in target, while path holds
  // the decoded form with a plain slash.
  call("GET", "/api/v1/users/cust%2F3%20alpha/byExtRelation");
  call("DELETE", "/api/v1/servers/1/networkWhitelist", R"({"ip":"192.0.2.9"})");
  call("GET", "/api/v1/servers?results=300&page=2", "", "");
  auto recorded = panel.requests();
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[0].target, "/api/v1/users/cust%2F3%20alpha/byExtRelation");
  EXPECT_EQ(recorded[0].path, "/api/v1/users/cust/3 alpha/byExtRelation");
  // The client sent the name as "Authorization", so this lookup in lower case also shows that
  // header names are matched without regard to case.
  EXPECT_EQ(recorded[0].header("authorization").value_or(""), "Bearer test-token");
  EXPECT_EQ(recorded[1].method, "DELETE");
  EXPECT_EQ(recorded[1].body, R"({"ip":"192.0.2.9"})") << "a DELETE keeps its body";
  EXPECT_EQ(recorded[2].rawPath, "/api/v1/servers");
  EXPECT_EQ(recorded[2].query, "results=300&page=2");
  EXPECT_FALSE(recorded[2].header("Authorization")) << "unauthenticated requests are recorded too";
  EXPECT_FALSE(recorded[2].header("REMOTE_ADDR")) << "only headers the client sent";

  // The escaped segment is one value: it found the seeded user.
  auto user = call("GET", "/api/v1/users/cust%2F3%20alpha/byExtRelation");
  EXPECT_EQ(user.json["data"].getInt("id"), 3);
  // Here the slash is not escaped, so the id falls apart into two segments and no route matches.
  EXPECT_EQ(call("GET", "/api/v1/users/cust/3%20alpha/byExtRelation").status, 404);

  // Control calls are not recorded, and can read and clear the log.
  auto viaControl = call("GET", "/_control/requests");
  // Three requests from the start of the test plus the two user lookups make 5. The control
  // request that reads the log is not among them.
  EXPECT_EQ(viaControl.json["data"].size(), 5u);
  EXPECT_EQ(viaControl.json["data"].elements()[0].getString("target"),
            "/api/v1/users/cust%2F3%20alpha/byExtRelation");
  EXPECT_EQ(call("DELETE", "/_control/requests").status, 204);
  EXPECT_TRUE(panel.requests().empty());
}

TEST_F(PanelTest, ControlInterfaceChangesTheStoreBehindTheProvidersBack) {
  // The server vanishes without any API call, as if someone had deleted it in the panel itself,
  // and the API must then answer 404.
  EXPECT_EQ(call("DELETE", "/_control/store/servers/1").status, 204);
  EXPECT_EQ(call("GET", "/api/v1/servers/1").status, 404);
  EXPECT_EQ(call("PATCH", "/_control/store/sshKeys/1", R"({"name":"renamed"})").status, 200);
  EXPECT_EQ(call("GET", "/api/v1/ssh_keys/1").json["data"].getString("name"), "renamed");
  auto fault = call("POST", "/_control/faults",
                    R"({"method":"GET","path":"/api/v1/packages/*","status":500,"times":1})");
  EXPECT_EQ(fault.status, 201);
  // The fault was good for one use, so the first read fails with 500 and the same request then
  // succeeds.
  EXPECT_EQ(call("GET", "/api/v1/packages/1").status, 500);
  EXPECT_EQ(call("GET", "/api/v1/packages/1").status, 200);
  // Without a body the reset goes back to the default seed, so the deleted server 1 exists again.
  // With a body, that object becomes the whole store, so server 1 is gone once more.
  EXPECT_EQ(call("POST", "/_control/reset").status, 204);
  EXPECT_EQ(call("GET", "/api/v1/servers/1").status, 200);
  EXPECT_EQ(call("POST", "/_control/reset", R"({"users":[{"id":9,"name":"only"}]})").status, 204);
  EXPECT_EQ(call("GET", "/api/v1/servers/1").status, 404);
  // A seed must be an object; an array is refused although it is valid JSON.
  EXPECT_EQ(call("POST", "/_control/reset", "[1,2]").status, 400);
}

// Binary mode keeps the bytes as they are, which the exact comparisons need. A file that cannot be
// opened gives an empty string, so SeedTest checks for that first.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

const std::string kSeedFile = MQ_SEED_FILE;

TEST_F(PanelTest, UsersLowerCasedAndFoundIgnoringCaseOnlyWhenSet) {
  const std::string user = R"({"name":"Finn","email":"Finn@Example.TEST","extRelationId":"Case-1"})";
  // Ordinarily kept as sent and found exactly.
  auto created = call("POST", "/api/v1/users", user);
  ASSERT_EQ(created.status, 201) << created.text;
  EXPECT_EQ(created.json["data"].getString("extRelationId"), "Case-1");
  EXPECT_EQ(call("GET", "/api/v1/users/case-1/byExtRelation").status, 404);
  // Removes the user so that creating the same one again below cannot fail as a duplicate.
  EXPECT_EQ(call("DELETE", "/api/v1/users/Case-1/byExtRelation").status, 204);

  // Takes effect for the requests that follow, without a restart. From here on email and
  // extRelationId are stored in lower case and looked up the same way.
  panel.insert("settings", *Json::parse(R"({"lowerCasesUsers":true})"));
  created = call("POST", "/api/v1/users", user);
  ASSERT_EQ(created.status, 201) << created.text;
  EXPECT_EQ(created.json["data"].getString("email"), "finn@example.test");
  EXPECT_EQ(created.json["data"].getString("extRelationId"), "case-1");
  auto got = call("GET", "/api/v1/users/CASE-1/byExtRelation");
  EXPECT_EQ(got.status, 200) << got.text;
  // The email differs from the stored one only in case and must still count as taken, so the
  // duplicate check has to use the lowered form. Both fields are reported, not just the first.
  auto again = call("POST", "/api/v1/users", R"({"name":"F","email":"FINN@example.test","extRelationId":"case-1"})");
  EXPECT_EQ(again.status, 422);
  EXPECT_TRUE(again.json["errors"].contains("email"));
  EXPECT_TRUE(again.json["errors"].contains("extRelationId"));
  // The lookup ignores case here as well, and an update has to lower the email just as creation
  // does.
  auto put = call("PUT", "/api/v1/users/Case-1/byExtRelation", R"({"email":"New@Example.TEST"})");
  EXPECT_EQ(put.json["data"].getString("email"), "new@example.test");
}

// The latency knob delays API requests (never the control interface) and
// is set from the options or over the control interface; connections are
// counted as accepted, whatever is sent over them.
TEST_F(PanelTest, LatencyDelaysApiRequestsAndConnectionsAreCounted) {
  EXPECT_EQ(call("GET", "/_control/latency").json["data"].getInt("ms"), 0);
  // The accepted range ends at 60000 ms. A negative number, a missing member and a number sent as
  // a string are refused as well, and the latency must stay unchanged.
  for (const char* bad : {R"({"ms":-1})", R"({"ms":60001})", R"({})", R"({"ms":"20"})"}) {
    EXPECT_EQ(call("PUT", "/_control/latency", bad).status, 422) << bad;
  }
  auto set = call("PUT", "/_control/latency", R"({"ms":150})");
  EXPECT_EQ(set.status, 200) << set.text;
  EXPECT_EQ(set.json["data"].getInt("ms"), 150);
  EXPECT_EQ(panel.latency(), 150);

  // Times the whole round trip and also checks for 200, so a quick error answer cannot pass as a
  // fast request.
  auto elapsed = [&](const char* target) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(call("GET", target).status, 200) << target;
    return std::chrono::steady_clock::now() - start;
  };
  EXPECT_GE(elapsed("/api/v1/servers"), std::chrono::milliseconds(150));
  panel.setLatency(30000);  // a control request taking this long would mean it was delayed
  EXPECT_LT(elapsed("/_control/connections"), std::chrono::milliseconds(20000));
  // Without this, the API requests further down would each wait 30 seconds.
  panel.setLatency(0);

  // One keep-alive client so far: one connection, however many requests.
  auto counts = call("GET", "/_control/connections").json["data"];
  EXPECT_EQ(counts.getInt("connections"), 1) << counts.dump();
  EXPECT_EQ(counts.getInt("tlsHandshakes"), 0);
  // Each pass makes a new client and so a new connection. Together with the fixture's own that
  // makes 3.
  for (int i = 0; i < 2; ++i) {
    httplib::Client other(panel.baseURL());
    ASSERT_TRUE(other.Get("/api/v1/servers", {{"Authorization", "Bearer test-token"}}));
  }
  EXPECT_EQ(panel.connectionCounts().connections, 3);
  EXPECT_EQ(call("DELETE", "/_control/connections").status, 204);
  // Counts connections accepted since the last clearing, not those open now. The fixture's
  // connection is still in use but was accepted earlier, so the count is 0.
  EXPECT_EQ(panel.connectionCounts().connections, 0);
  panel.clearConnectionCounts();
  httplib::Client fresh(panel.baseURL());
  ASSERT_TRUE(fresh.Get("/api/v1/servers", {{"Authorization", "Bearer test-token"}}));
  EXPECT_EQ(panel.connectionCounts().connections, 1);
}

// Fails when the seed file is edited but the copy built into the panel is not updated, or the
// other way round.
TEST(SeedTest, CompiledSeedIsTheShippedFile) {
  std::string shipped = ReadFile(kSeedFile);
  ASSERT_FALSE(shipped.empty()) << kSeedFile;
  EXPECT_EQ(shipped, defaultSeed());
}

TEST_F(PanelTest, RawFiguresComeBackByteForByte) {
  std::string seed = ReadFile(kSeedFile);
  // The report of user 1, group 1, as written in the seed.
  size_t start = seed.find("{\n      \"data\": {\n        \"period\"");
  // The search text depends on the exact indentation of the seed file, so reformatting that file
  // stops the test here.
  ASSERT_NE(start, std::string::npos);
  // The marker is a newline, four spaces and two braces. Adding 6 keeps the newline, the spaces
  // and the first brace, which closes the report, and leaves out the second, which belongs to the
  // enclosing object.
  size_t end = seed.find("\n    }}", start);
  std::string expected = seed.substr(start, end + 6 - start);
  auto a = call("GET", "/api/v1/selfService/report/byUser/1/group/1");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.text, expected);

  // User 2, group 5. Text that is not JSON must come back untouched, final newline included, which
  // shows that the panel does not parse or rewrite raw figures.
  panel.setRaw("usage", 2, 5, "not json at all\n");
  EXPECT_EQ(call("GET", "/api/v1/selfService/usage/byUser/2/group/5").text, "not json at all\n");
  EXPECT_EQ(call("GET", "/api/v1/selfService/usage/byUser/2/group/6").status, 404);
}

TEST(PanelOptionsTest, RefusesNonLoopbackHostsAndBadSeeds) {
  // Each entry changes a single option and leaves the rest at their defaults, so the exception can
  // only come from that option.
  for (const PanelOptions& bad : {PanelOptions{.host = "0.0.0.0"}, PanelOptions{.host = "192.0.2.1"},
                                  PanelOptions{.seedFile = "/nonexistent/seed.json"}, PanelOptions{.token = ""}}) {
    EXPECT_THROW({ Panel p(bad); }, std::runtime_error) << bad.host << " " << bad.seedFile;
  }
  EXPECT_TRUE(isLoopbackHost("127.0.0.1"));
  EXPECT_TRUE(isLoopbackHost("127.1.2.3"));
  EXPECT_FALSE(isLoopbackHost("128.0.0.1"));
}

// Over HTTPS with a certificate of a throwaway CA: verified against that CA
// it answers; a certificate without its key, or files that are no PEM, do
// not start a panel. A redirect fault sends its Location header.
TEST(PanelOptionsTest, SpeaksHTTPSWithACertificateAndItsKey) {
  char tmpl[] = "/tmp/mq-panel-tls-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  TestCA ca(dir, "ca");
  CertFiles files = ca.issue("panel", {"127.0.0.1", "panel.test"});
  {
    Panel panel(PanelOptions{.tlsCertFile = files.cert, .tlsKeyFile = files.key});
    ASSERT_EQ(panel.baseURL(), "https://127.0.0.1:" + std::to_string(panel.port()));
    httplib::SSLClient client("127.0.0.1", panel.port());
    client.set_ca_cert_path(ca.certFile().c_str());
    client.enable_server_certificate_verification(true);
    httplib::Headers auth = {{"Authorization", "Bearer test-token"}};
    // Set over the control interface and not with injectFault, so the location member of the JSON
    // form is covered too.
    auto res = client.Post(
        "/_control/faults", auth,
        R"({"method":"GET","path":"/api/v1/servers","status":307,"location":"https://elsewhere/"})",
        "application/json");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 201) << res->body;
    res = client.Get("/api/v1/servers", auth);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    // The client does not follow redirects unless told to, so the 307 itself arrives here and the
    // host in Location is never contacted.
    EXPECT_EQ(res->status, 307);
    EXPECT_EQ(res->get_header_value("Location"), "https://elsewhere/");
    // The control call is not recorded, while a request answered by a fault is, which leaves one
    // entry.
    EXPECT_EQ(panel.requests().size(), 1u);
  }
  // Handshakes are counted beside connections: one per new connection, a
  // resumed one counted as such too.
  {
    Panel panel(PanelOptions{.tlsCertFile = files.cert, .tlsKeyFile = files.key, .latencyMs = 100});
    EXPECT_EQ(panel.latency(), 100);
    // Each client sends two requests over one kept connection, so 4 requests must give only 2
    // connections and 2 handshakes.
    for (int i = 0; i < 2; ++i) {
      httplib::SSLClient client("127.0.0.1", panel.port());
      client.set_ca_cert_path(ca.certFile().c_str());
      client.enable_server_certificate_verification(true);
      client.set_keep_alive(true);
      auto start = std::chrono::steady_clock::now();
      for (int n = 0; n < 2; ++n) {
        auto res = client.Get("/api/v1/servers", {{"Authorization", "Bearer test-token"}});
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
      }
      // Two requests at 100 ms each take at least 200 ms, so the latency applies to every request
      // and not once per connection.
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    }
    ConnectionCounts counts = panel.connectionCounts();
    EXPECT_EQ(counts.connections, 2);
    EXPECT_EQ(counts.tlsHandshakes, 2);
    EXPECT_EQ(counts.tlsResumed, 0);  // each client had a session cache of its own
    panel.clearConnectionCounts();
    EXPECT_EQ(panel.connectionCounts().tlsHandshakes, 0);
  }
  // Covers each file without the other, the two files swapped, and a certificate path that does
  // not exist. All must throw from the constructor, before there is a panel to talk to.
  for (const PanelOptions& bad : {PanelOptions{.tlsCertFile = files.cert}, PanelOptions{.tlsKeyFile = files.key},
                                  PanelOptions{.tlsCertFile = files.key, .tlsKeyFile = files.cert},
                                  PanelOptions{.tlsCertFile = dir + "/none.crt", .tlsKeyFile = files.key}}) {
    EXPECT_THROW({ Panel p(bad); }, std::runtime_error) << bad.tlsCertFile << " " << bad.tlsKeyFile;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mq::fake
