// The ephemeral marquellon_server_vnc under the real CLI: the console URL
// and its token reach a local-exec provisioner, directly and through a child
// module's ephemeral output, and never the plan, the state or the most
// verbose log. The scenarios need ephemeral resources (protocol 6.7), which
// Terraform 1.5.7 does not speak.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "e2e/harness.h"

namespace mq::e2e {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A provisioner that writes the value it is given to a file the test reads.
std::string Probe(const std::string& name, const std::string& value, const std::string& file) {
  return Fill(R"hcl(
resource "terraform_data" "%NAME%" {
  provisioner "local-exec" {
    command = "printf '%s' \"$VNC_URL\" > %FILE%"
    environment = {
      VNC_URL = %VALUE%
    }
  }
}
)hcl",
              {{"NAME", name}, {"FILE", file}, {"VALUE", value}});
}

const char* kChildModule = R"(terraform {
  required_providers {
    marquellon = {
      source = "registry.terraform.io/marquellon/marquellon"
    }
  }
}

variable "server_id" {
  type = number
}

ephemeral "marquellon_server_vnc" "this" {
  server_id = var.server_id
}

output "url" {
  value     = ephemeral.marquellon_server_vnc.this.url
  ephemeral = true
}
)";

// The console URL the fake panel hands out: a fresh token on every lookup.
const std::regex kConsoleURL(R"(^http://127\.0\.0\.1:\d+/vnc/(\d+)\?token=([0-9a-f]{32})$)");

int CountGets(const Workspace& ws, const std::string& target) {
  int n = 0;
  for (const auto& c : ws.Calls()) n += c == "GET " + target;
  return n;
}

class EphemeralVNC : public ::testing::Test {
 protected:
  void SetUp() override {
    // The CLIs that know resource identity (OpenTofu, the newest Terraform)
    // know ephemeral resources too.
    if (!SpeaksIdentity()) GTEST_SKIP() << "Terraform 1.5.7 has no ephemeral resources";
  }
};

TEST_F(EphemeralVNC, ReachesProvisionersButNeverPlanStateOrTraceLog) {
  Workspace ws;
  fs::create_directories(fs::path(ws.dir()) / "console");
  ws.WriteFile("console/main.tf", kChildModule);
  ws.Config(R"(
ephemeral "marquellon_server_vnc" "console" {
  server_id = 1
}

module "console" {
  source    = "./console"
  server_id = 2
}

)" + Probe("direct", "ephemeral.marquellon_server_vnc.console.url", "direct.txt") +
            Probe("via_module", "module.console.url", "module.txt"));
  const fs::path dir = ws.dir();
  // Installs the local module only: `init` would look the overridden
  // provider up in the registry.
  RunResult get = ws.Tofu({"get"});
  ASSERT_EQ(get.exitCode, 0) << get.all();
  std::vector<std::string> logs;
  auto traced = [&](const std::string& name) {
    logs.push_back(name);
    return std::map<std::string, std::string>{{"TF_LOG", "TRACE"}, {"TF_LOG_PATH", (dir / name).string()}};
  };

  RunResult plan = ws.Tofu({"plan", "-input=false", "-out=first.tfplan"}, traced("plan.log"));
  ASSERT_EQ(plan.exitCode, 0) << plan.all();
  EXPECT_GE(CountGets(ws, "/api/v1/servers/1/vnc"), 1) << "the plan opened no console";
  EXPECT_GE(CountGets(ws, "/api/v1/servers/2/vnc"), 1) << "the plan opened no console in the module";
  ws.ClearRequests();

  RunResult apply = ws.Tofu({"apply", "-input=false", "first.tfplan"}, traced("apply.log"));
  ASSERT_EQ(apply.exitCode, 0) << apply.all();
  EXPECT_GE(CountGets(ws, "/api/v1/servers/1/vnc"), 1) << "the apply opened no console";
  EXPECT_GE(CountGets(ws, "/api/v1/servers/2/vnc"), 1) << "the apply opened no console in the module";

  // The provisioners got the URLs with their tokens, one per server.
  std::set<std::string> secrets;
  for (const auto& [file, server] : {std::pair<const char*, const char*>{"direct.txt", "1"}, {"module.txt", "2"}}) {
    const std::string url = ReadFile(dir / file);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(url, m, kConsoleURL)) << file << " holds " << url;
    EXPECT_EQ(m[1].str(), server);
    secrets.insert(url);
    secrets.insert(m[2].str());
  }

  ws.ClearRequests();
  RunResult again = ws.Tofu({"plan", "-input=false", "-detailed-exitcode", "-out=second.tfplan"},
                            traced("second-plan.log"));
  EXPECT_EQ(again.exitCode, 0) << "expected no changes:\n" << again.all();
  EXPECT_GE(CountGets(ws, "/api/v1/servers/1/vnc"), 1);

  // Everything the runs left behind that a user could store or share.
  std::map<std::string, std::string> kept;
  for (const char* planFile : {"first.tfplan", "second.tfplan"}) {
    RunResult show = ws.Tofu({"show", "-json", planFile});
    ASSERT_EQ(show.exitCode, 0) << show.all();
    kept["show -json " + std::string(planFile)] = show.out;
  }
  RunResult state = ws.Tofu({"show", "-json"});
  ASSERT_EQ(state.exitCode, 0) << state.all();
  kept["show -json (state)"] = state.out;
  kept["terraform.tfstate"] = ReadFile(dir / "terraform.tfstate");
  ASSERT_FALSE(kept["terraform.tfstate"].empty());
  RunResult destroy = ws.Tofu({"destroy", "-auto-approve", "-input=false"}, traced("destroy.log"));
  EXPECT_EQ(destroy.exitCode, 0) << destroy.all();
  kept["terraform.tfstate.backup"] = ReadFile(dir / "terraform.tfstate.backup");
  for (const auto& log : logs) {
    kept[log] = ReadFile(dir / log);
    EXPECT_NE(kept[log].find("[TRACE]"), std::string::npos) << log << " holds no trace";
  }
  kept["plan output"] = plan.all();
  kept["apply output"] = apply.all();
  kept["second plan output"] = again.all();
  kept["destroy output"] = destroy.all();

  for (const auto& [what, text] : kept) {
    for (const auto& s : secrets) {
      EXPECT_EQ(text.find(s), std::string::npos) << what << " holds a console secret: " << s;
    }
    // Tokens of the plan-time lookups never reached a file to compare with:
    // no console URL of any lookup may show up.
    EXPECT_EQ(text.find("/vnc/1?token="), std::string::npos) << what << " holds a console URL";
    EXPECT_EQ(text.find("/vnc/2?token="), std::string::npos) << what << " holds a console URL";
  }
  // The ephemeral resources are no objects of the state (the probes only
  // name them among their dependencies).
  EXPECT_EQ(kept["show -json (state)"].find(R"("address":"ephemeral.)"), std::string::npos);
  EXPECT_EQ(kept["show -json (state)"].find(R"("address":"module.console.ephemeral.)"), std::string::npos);
  EXPECT_NE(kept["show -json (state)"].find(R"("address":"terraform_data.direct")"), std::string::npos);
}

// A server created in the same run has no console at plan time: the lookup
// waits for the apply, then asks for that server.
TEST_F(EphemeralVNC, OpensOnceTheServerCreatedInTheSameRunIsKnown) {
  Workspace ws;
  ws.Config(R"(
resource "marquellon_server" "web" {
  package_id    = 1
  user_id       = 1
  hypervisor_id = 1
}

ephemeral "marquellon_server_vnc" "console" {
  server_id = marquellon_server.web.id
}

)" + Probe("direct", "ephemeral.marquellon_server_vnc.console.url", "direct.txt"));
  RunResult plan = ws.Tofu({"plan", "-input=false", "-out=tfplan"});
  ASSERT_EQ(plan.exitCode, 0) << plan.all();
  EXPECT_TRUE(GetsStartingWith(ws, "/api/v1/servers/").empty())
      << ::testing::PrintToString(GetsStartingWith(ws, "/api/v1/servers/"));

  RunResult apply = ws.Tofu({"apply", "-input=false", "tfplan"});
  ASSERT_EQ(apply.exitCode, 0) << apply.all();
  const int64_t id = ws.StateOf("marquellon_server.web").getInt("id");
  ASSERT_GT(id, 0);
  EXPECT_GE(CountGets(ws, "/api/v1/servers/" + std::to_string(id) + "/vnc"), 1);
  const std::string url = ReadFile(fs::path(ws.dir()) / "direct.txt");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(url, m, kConsoleURL)) << url;
  EXPECT_EQ(m[1].str(), std::to_string(id));
  ws.ExpectNoChanges();
  ws.Destroy();
}

// A failing lookup stops the run with the data source's error texts, on the
// ephemeral resource's address.
TEST_F(EphemeralVNC, FailingLookupIsAnErrorDiagnostic) {
  Workspace ws;
  ws.Config(R"hcl(
ephemeral "marquellon_server_vnc" "console" {
  server_id = 1
}

)hcl" + Probe("direct", "ephemeral.marquellon_server_vnc.console.url", "direct.txt"));
  const struct {
    int status;
    const char* body;
    const char* summary;
    const char* detailPart;
  } cases[] = {
      {503, R"({"message":"console-unavailable"})", "Error Reading Server VNC", "console-unavailable"},
      {200, R"({"data":{"url":7}})", "Error Parsing Server VNC Response", "url"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    ws.panel().clearFaults();
    ws.panel().injectFault(Answer("GET", "/api/v1/servers/1/vnc", c.status, c.body));
    std::map<std::string, Diag> errors = PlanErrors(ws);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors.size());
    const auto& [address, d] = *errors.begin();
    EXPECT_EQ(address, "ephemeral.marquellon_server_vnc.console");
    EXPECT_EQ(d.summary, c.summary);
    EXPECT_TRUE(Contains(d.detail, c.detailPart));
  }
  EXPECT_FALSE(std::filesystem::exists(fs::path(ws.dir()) / "direct.txt"));
}

// A null server_id, written out or through a variable, fails validation as
// for the data source: the session is never opened and the panel is not asked.
TEST_F(EphemeralVNC, NullServerIDFailsValidationAndOpensNothing) {
  const struct {
    const char* config;
    bool validateFails;  // known null already when the configuration alone is validated
  } cases[] = {
      {R"hcl(
ephemeral "marquellon_server_vnc" "console" {
  server_id = null
}
)hcl",
       true},
      {R"hcl(
variable "sid" {
  type    = number
  default = null
}

ephemeral "marquellon_server_vnc" "console" {
  server_id = var.sid
}
)hcl",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    Workspace ws;
    ws.Config(std::string(c.config) + Probe("direct", "ephemeral.marquellon_server_vnc.console.url", "direct.txt"));
    RunResult v = ws.Tofu({"validate"});
    EXPECT_EQ(v.exitCode, c.validateFails ? 1 : 0) << v.all();
    std::map<std::string, Diag> errors = PlanErrors(ws);
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors.size());
    // Terraform names no address for what the check finds during the plan
    // (the value came from a variable); OpenTofu does.
    if (!IsTerraform() || c.validateFails) {
      EXPECT_EQ(errors.begin()->first, "ephemeral.marquellon_server_vnc.console");
    }
    EXPECT_EQ(errors.begin()->second.summary, "Missing Configuration for Required Attribute");
    RunResult a = ApplyFails(ws);
    EXPECT_TRUE(Contains(Flat(a), "Missing Configuration for Required Attribute"));
    EXPECT_EQ(ws.Calls(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(fs::path(ws.dir()) / "direct.txt"));
  }
}

// The CLI sees the ephemeral resource with the data source's attributes.
TEST_F(EphemeralVNC, ListedByProvidersSchema) {
  const std::optional<fake::Json> provider = ProviderSchema();
  ASSERT_TRUE(provider);
  const fake::Json* ephemeral = provider->find("ephemeral_resource_schemas");
  ASSERT_NE(ephemeral, nullptr) << provider->dump();
  const fake::Json* vnc = ephemeral->find("marquellon_server_vnc");
  ASSERT_NE(vnc, nullptr) << provider->dump();
  const fake::Json* dataSource = provider->find("data_source_schemas");
  dataSource = dataSource ? dataSource->find("marquellon_server_vnc") : nullptr;
  ASSERT_NE(dataSource, nullptr);
  auto attributes = [](const fake::Json* schema) {
    const fake::Json* block = schema->find("block");
    return block ? block->find("attributes") : nullptr;
  };
  const fake::Json* attrs = attributes(vnc);
  ASSERT_NE(attrs, nullptr) << vnc->dump();
  ASSERT_NE(attributes(dataSource), nullptr);
  EXPECT_EQ(attrs->dump(), attributes(dataSource)->dump());
  const fake::Json* serverID = attrs->find("server_id");
  const fake::Json* url = attrs->find("url");
  ASSERT_TRUE(serverID && url) << attrs->dump();
  EXPECT_TRUE(serverID->getBool("required"));
  EXPECT_TRUE(url->getBool("computed"));
  EXPECT_TRUE(url->getBool("sensitive"));
}

}  // namespace
}  // namespace mq::e2e
