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
  return "resource \"terraform_data\" \"" + name + "\" {\n  provisioner \"local-exec\" {\n"
         "    command = \"printf '%s' \\\"$VNC_URL\\\" > " + file + "\"\n"
         "    environment = {\n      VNC_URL = " + value + "\n    }\n  }\n}\n";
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
    if (IsTerraform()) GTEST_SKIP() << "Terraform 1.5.7 has no ephemeral resources";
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
  for (const auto& log : logs) {
    kept[log] = ReadFile(dir / log);
    EXPECT_NE(kept[log].find("[TRACE]"), std::string::npos) << log << " holds no trace";
  }
  kept["plan output"] = plan.all();
  kept["apply output"] = apply.all();
  kept["second plan output"] = again.all();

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

  RunResult destroy = ws.Tofu({"destroy", "-auto-approve", "-input=false"});
  EXPECT_EQ(destroy.exitCode, 0) << destroy.all();
}

}  // namespace
}  // namespace mq::e2e
