// Hostile panel answers under the real CLI: a body of several megabytes,
// deep nesting, bytes that are not UTF-8, numbers beyond int64 and a
// last_page far past the pages that exist. Each must end in a clear
// diagnostic or a correct value; the provider never crashes and never
// hands the CLI a string it cannot read.
#include "e2e/harness.h"

namespace mq::e2e {
namespace {

const char* kLookup = R"(
data "marquellon_server" "s" {
  id = 1
}

output "name" {
  value = data.marquellon_server.s.name
}

output "name_length" {
  value = length(data.marquellon_server.s.name)
}
)";

// One server answer with `name` as raw JSON text and `ownerId` likewise.
std::string ServerBody(const std::string& nameJSON, const std::string& ownerJSON = "1") {
  return R"({"data":{"id":1,"uuid":"u-1","name":)" + nameJSON + R"(,"hostname":"h1","ownerId":)" + ownerJSON +
         R"(,"hypervisorId":1,"suspended":false}})";
}

// What the CLI prints when the plugin died or answered something it could
// not read.
void ExpectNoCrash(const RunResult& r) {
  for (const char* sign : {"plugin crashed", "failed to respond", "Plugin did not respond", "invalid UTF-8",
                           "panic:", "SIGSEGV", "rpc error"}) {
    EXPECT_EQ(r.all().find(sign), std::string::npos) << "found \"" << sign << "\":\n" << r.all().substr(0, 4000);
  }
}

TEST(Hostile, AnswersThatEndInAValue) {
  const std::string replacement = "\xEF\xBF\xBD";
  const std::string big(8 << 20, 'n');
  const struct {
    const char* name;
    std::string body;
    std::string wantName;
  } cases[] = {
      {"8 MB string", ServerBody("\"" + big + "\""), big},
      {"stray bytes in a string", ServerBody("\"bad\xFF\xFEname\xC3\""),
       "bad" + replacement + replacement + "name" + replacement},
      {"unpaired surrogate escape", ServerBody(R"("a\ud800b")"), "a" + replacement + "b"},
      {"nesting inside an ignored field is fine when shallow",
       R"({"data":{"id":1,"uuid":"u","name":"ok","hostname":"h","ownerId":1,"hypervisorId":1,"extra":[[[[{"a":[1]}]]]]}})",
       "ok"},
  };
  Workspace ws;
  ws.Config(kLookup);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ws.panel().clearFaults();
    ws.panel().injectFault({.method = "GET", .path = "/api/v1/servers/1", .status = 200, .body = c.body});
    RunResult r = ws.Tofu({"apply", "-auto-approve", "-input=false"});
    ASSERT_EQ(r.exitCode, 0) << r.all().substr(0, 4000);
    ExpectNoCrash(r);
    // length() counts characters, not bytes.
    int64_t chars = 0;
    for (unsigned char ch : c.wantName) chars += (ch & 0xC0) != 0x80;
    EXPECT_EQ(ws.Output("name_length").asInt(), chars);
    if (c.wantName.size() < 1000) {
      EXPECT_EQ(ws.Output("name").asString(), c.wantName);
    }
  }
}

TEST(Hostile, AnswersThatEndInADiagnostic) {
  std::string deep = "{\"data\":{\"id\":1,\"name\":";
  for (int i = 0; i < 100000; ++i) deep += '[';
  for (int i = 0; i < 100000; ++i) deep += ']';
  deep += "}}";
  const struct {
    const char* name;
    int status;
    std::string body;
    std::string summary;
    std::string detailHas = "";
  } cases[] = {
      {"nested 100000 deep", 200, deep, "Error Parsing Server Response"},
      {"id beyond int64", 200, ServerBody("\"n\"", "99999999999999999999"), "Error Parsing Server Response"},
      {"id below int64", 200, ServerBody("\"n\"", "-99999999999999999999"), "Error Parsing Server Response"},
      {"id beyond a double", 200, ServerBody("\"n\"", "1e400"), "Error Parsing Server Response"},
      {"8 MB error answer", 500, "{\"message\":\"" + std::string(8 << 20, 'e') + "\"}", "Error Reading Server"},
      {"8 MB of garbage", 200, std::string(8 << 20, '\x80'), "Error Parsing Server Response"},
      // The detail quotes the answer: its stray bytes reach the CLI as U+FFFD.
      {"error answer with stray bytes", 500,
       "{\"message\":\"bad\xFF\xC0"
       "byte\"}",
       "Error Reading Server",
       "bad\xEF\xBF\xBD\xEF\xBF\xBD"
       "byte"},
  };
  Workspace ws;
  ws.Config(kLookup);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ws.panel().clearFaults();
    ws.panel().injectFault({.method = "GET", .path = "/api/v1/servers/1", .status = c.status, .body = c.body});
    RunResult r = ws.Tofu({"plan", "-input=false"});
    EXPECT_EQ(r.exitCode, 1);
    ExpectNoCrash(r);
    EXPECT_TRUE(Contains(r.err, "Error: " + c.summary));
    if (!c.detailHas.empty()) {
      EXPECT_TRUE(Contains(r.err, c.detailHas));
    }
    // The diagnostic quotes at most a short part of what came back.
    EXPECT_LT(r.all().size(), 64u << 10) << "the answer was shown whole";
  }
}

// A first page that claims 2^31-1 pages, then empty pages: the list holds
// the first page's servers and the walk stops after the first empty page.
TEST(Hostile, LastPageFarBeyondWhatExists) {
  Workspace ws;
  ws.Config(R"hcl(
data "marquellon_servers" "all" {}

output "names" {
  value = data.marquellon_servers.all.servers[*].name
}
)hcl");
  ws.panel().injectFault(
      {.method = "GET",
       .path = "/api/v1/servers?results=300",  // the first page is asked for without a page number
       .status = 200,
       .body = R"({"data":[{"id":7,"uuid":"u7","name":"first","hostname":"h7","ownerId":1,"hypervisorId":1},)"
               R"({"id":8,"uuid":"u8","name":"second","hostname":"h8","ownerId":1,"hypervisorId":1}],)"
               R"("current_page":1,"last_page":2147483647,"per_page":2,"total":4294967294})"});
  ws.panel().injectFault({.method = "GET",
                          .path = "/api/v1/servers?*page=*",
                          .status = 200,
                          .body = R"({"data":[],"current_page":2,"last_page":2147483647})"});
  ws.ClearRequests();
  RunResult r = ws.Tofu({"apply", "-auto-approve", "-input=false"});
  ASSERT_EQ(r.exitCode, 0) << r.all();
  ExpectNoCrash(r);
  fake::Json names = ws.Output("names");
  ASSERT_EQ(names.elements().size(), 2u) << ::testing::PrintToString(ws.Calls());
  EXPECT_EQ(names.elements()[0].asString(), "first");
  EXPECT_EQ(names.elements()[1].asString(), "second");
  EXPECT_EQ(ws.Calls(),
            (std::vector<std::string>{"GET /api/v1/servers?results=300", "GET /api/v1/servers?results=300&page=2"}))
      << "the walk went on past the empty page";
}

}  // namespace
}  // namespace mq::e2e
