// The provider under the real CLI: schema, configuration from the block and
// the environment.
#include "e2e/harness.h"

namespace mq::e2e {
namespace {

// A data source makes a plan configure the provider and call the panel. With no resource to
// change, a good plan exits with 0, not the 2 of a plan with pending changes.
const char* kLookup = R"hcl(
data "marquellon_servers" "all" {}
)hcl";

TEST(Provider, SchemaListsConfigurationAttributes) {
  Workspace ws;
  ws.Config(kLookup);
  RunResult r = ws.Tofu({"providers", "schema", "-json"});
  ASSERT_EQ(r.exitCode, 0) << r.all();
  auto doc = fake::Json::parse(r.out);
  ASSERT_TRUE(doc) << r.out;
  fake::Json* schemas = doc->find("provider_schemas");
  ASSERT_NE(schemas, nullptr) << r.out;
  // The key is the provider's full source address. The pointer is asserted before use because the
  // later checks dereference it.
  fake::Json* p = (*doc)["provider_schemas"].find("registry.terraform.io/marquellon/marquellon");
  ASSERT_NE(p, nullptr) << r.out;
  fake::Json& attrs = (*p)["provider"]["block"]["attributes"];
  EXPECT_TRUE(attrs["endpoint"].getBool("optional"));
  EXPECT_TRUE(Contains(attrs["endpoint"].getString("description"), "MARQUELLON_ENDPOINT"));
  EXPECT_TRUE(attrs["api_token"].getBool("sensitive"));
  EXPECT_EQ(attrs["api_token"].getString("description"),
            "The API token for authentication. Can also be set with the `MARQUELLON_API_TOKEN` environment "
            "variable.");
  EXPECT_EQ((*p)["provider"]["block"].getString("description"),
            "The Marquellon provider allows managing Marquellon virtualization platform resources.");
  EXPECT_NE((*p)["resource_schemas"].find("marquellon_server"), nullptr);
  EXPECT_NE((*p)["data_source_schemas"].find("marquellon_servers"), nullptr);
}

TEST(Provider, MissingSettingsAreBothReported) {
  Workspace ws;
  ws.Config(kLookup, R"hcl(
provider "marquellon" {}
)hcl");
  RunResult r = ws.Plan();
  EXPECT_EQ(r.exitCode, 1) << r.all();
  EXPECT_TRUE(Contains(r.all(), "Missing Endpoint Configuration"));
  EXPECT_TRUE(Contains(r.all(), "Missing API Token Configuration"));
  // Both errors must come up during configuration, before the panel is called.
  EXPECT_TRUE(ws.Requests().empty());

  // Only the endpoint missing: only its diagnostic.
  r = ws.Plan({{"MARQUELLON_API_TOKEN", ws.panel().token()}});
  EXPECT_TRUE(Contains(r.all(), "Missing Endpoint Configuration"));
  EXPECT_EQ(r.all().find("Missing API Token Configuration"), std::string::npos) << r.all();
}

// The block and the environment hold placeholders because the panel's URL and token are known only
// once the case has its own workspace.
struct SourceCase {
  const char* name;
  std::string block;                       // provider block; {P} = panel URL, {T} = token
  std::map<std::string, std::string> env;  // same placeholders
};

std::string Fill(std::string s, const Workspace& ws, fake::Panel& p) {
  auto replace = [&](const std::string& from, const std::string& to) {
    for (size_t i = s.find(from); i != std::string::npos; i = s.find(from, i + to.size()))
      s.replace(i, from.size(), to);
  };
  replace("{P}", p.baseURL());
  replace("{T}", p.token());
  return s;
}

// In the "block wins" case the environment carries another address and a wrong token, so a clean
// plan and the right header can only come from the block. The last case shows that an empty string
// counts as unset.
TEST(Provider, BlockWinsOverEnvironmentUnlessEmpty) {
  const std::vector<SourceCase> cases = {
      {"environment only",
       R"hcl(
provider "marquellon" {}
)hcl",
       {{"MARQUELLON_ENDPOINT", "{P}"}, {"MARQUELLON_API_TOKEN", "{T}"}}},
      {"block wins",
       R"hcl(
provider "marquellon" {
  endpoint = "{P}"
  api_token = "{T}"
}
)hcl",
       {{"MARQUELLON_ENDPOINT", "http://127.0.0.1:9"}, {"MARQUELLON_API_TOKEN", "wrong"}}},
      {"empty block values leave the environment",
       R"hcl(
provider "marquellon" {
  endpoint = ""
  api_token = ""
}
)hcl",
       {{"MARQUELLON_ENDPOINT", "{P}"}, {"MARQUELLON_API_TOKEN", "{T}"}}},
  };
  for (const auto& c : cases) {
    Workspace ws;
    std::map<std::string, std::string> env;
    for (const auto& [k, v] : c.env) env[k] = Fill(v, ws, ws.panel());
    ws.Config(kLookup, Fill(c.block, ws, ws.panel()));
    RunResult r = ws.Plan(env);
    EXPECT_EQ(r.exitCode, 0) << c.name << "\n" << r.all();
    auto calls = ws.Requests();
    // This has to be an assertion, since the next check indexes the first request. A missing
    // header becomes "" there and fails the comparison.
    ASSERT_FALSE(calls.empty()) << c.name;
    EXPECT_EQ(calls[0].header("Authorization").value_or(""), "Bearer " + ws.panel().token()) << c.name;
  }
}

}  // namespace
}  // namespace mq::e2e
