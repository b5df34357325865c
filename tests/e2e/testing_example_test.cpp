// examples/testing as the module-testing guide runs it: run.sh starts the
// marquellon-fake-panel executable, runs the module's tests (they pass) and
// the fault case (it fails, for the panel's reason), with the provider
// installed from a filesystem mirror as a user's CI would.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/harness.h"

namespace mq::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kExample = fs::path(SourceDir()) / "examples" / "testing";

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void ReplaceIn(const fs::path& p, const std::string& from, const std::string& to) {
  std::string text = ReadFile(p);
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from << " not in " << p;
  text.replace(at, from.size(), to);
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// `.tftest.hcl` files need Terraform 1.6; the pinned Terraform may be older.
std::string TestFilesUnsupportedReason() {
  if (!IsTerraform()) return "";
  RunResult v = Run({TofuPath(), "version"}, {{"TF_CLI_CONFIG_FILE", "/dev/null"}, {"CHECKPOINT_DISABLE", "1"}}, "");
  std::smatch m;
  if (std::regex_search(v.out, m, std::regex(R"(Terraform v1\.(\d+)\.)")) && std::stoi(m[1]) < 6)
    return v.out.substr(0, v.out.find('\n')) + " has no .tftest.hcl test command (it came with 1.6)";
  return "";
}

// A copy of the example, a filesystem mirror holding the built provider, and
// the environment run.sh is meant to get in CI.
class TestingExample : public ::testing::Test {
 protected:
  Workspace ws{false};
  fs::path module;

  void SetUp() override {
    if (UnderWine()) {
      GTEST_SKIP() << "the example's run.sh is a shell script and the fake panel it starts is released for Linux "
                      "only";
    }
    if (std::string why = TestFilesUnsupportedReason(); !why.empty()) GTEST_SKIP() << why;
    module = fs::path(ws.dir()) / "module";
    fs::copy(kExample, module, fs::copy_options::recursive);
    std::error_code ec;
    fs::remove_all(module / ".terraform", ec);
    fs::remove(module / ".terraform.lock.hcl", ec);

    const std::string version = ReadVersion();
    const fs::path platform = fs::path(ws.dir()) / "mirror/registry.terraform.io/marquellon/marquellon" / version /
                              "linux_amd64";
    fs::create_directories(platform);
    fs::create_symlink(fs::path(ProviderDir()) / "terraform-provider-marquellon",
                       platform / ("terraform-provider-marquellon_v" + version));
    ws.WriteFile("mirror.tfrc", Fill(R"hcl(
provider_installation {
  filesystem_mirror {
    path    = "%DIR%/mirror"
    include = ["registry.terraform.io/marquellon/*"]
  }
}
)hcl",
                                     {{"DIR", ws.dir()}}));
    ws.env["TF_CLI_CONFIG_FILE"] = ws.dir() + "/mirror.tfrc";
    ws.env["MARQUELLON_FAKE_PANEL"] = FakePanelBin();
    ws.env.erase("MARQUELLON_ENDPOINT");
    ws.env.erase("MARQUELLON_API_TOKEN");
  }

  static std::string ReadVersion() {
    std::smatch m;
    const std::string main = ReadFile(fs::path(SourceDir()) / "src/main.cpp");
    return std::regex_search(main, m, std::regex(R"re(std::string version = "([^"]+)")re")) ? m[1].str() : "0.0.0";
  }

  RunResult RunScript() { return e2e::Run({"/bin/bash", (module / "run.sh").string(), TofuPath()}, ws.env, "", 600); }
};

TEST_F(TestingExample, TestsPassAndTheFaultCaseFailsForThePanelsReason) {
  RunResult r = RunScript();
  const std::string out = Flat(r);
  ASSERT_EQ(r.exitCode, 0) << r.all();
  EXPECT_TRUE(Contains(out, "tests/web.tftest.hcl... pass"));
  EXPECT_TRUE(Contains(out, "3 passed, 0 failed"));
  EXPECT_TRUE(Contains(out, "run \"apply_stops_at_the_server\"... fail"));
  EXPECT_TRUE(Contains(out, "The panel is down for maintenance."));
  EXPECT_TRUE(Contains(out, "run.sh: ok"));
}

// The checks bite: a module that opens the wrong port fails its test, and a
// fault case whose fault never fires makes run.sh fail rather than pass.
TEST_F(TestingExample, BrokenModuleOrMissedFaultFailsTheRun) {
  struct Case {
    const char* name;
    fs::path file;
    std::string from, to, expected;
  } cases[] = {
      {"module opens 2222 instead of 22", "main.tf", "port      = \"22\"", "port      = \"2222\"",
       "The firewall should open ports 22 and 443"},
      {"fault on a path the module never calls", "faults/panel_fails.tftest.hcl", "path   = \"/api/v1/servers\"",
       "path   = \"/api/v1/nowhere\"", "run.sh: the fault case passed; it should have failed"},
  };
  const fs::path pristine = fs::path(ws.dir()) / "pristine";
  fs::copy(module, pristine, fs::copy_options::recursive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(module);
    fs::copy(pristine, module, fs::copy_options::recursive);
    ReplaceIn(module / c.file, c.from, c.to);
    RunResult r = RunScript();
    EXPECT_NE(r.exitCode, 0) << r.all();
    EXPECT_TRUE(Contains(Flat(r), c.expected));
  }
}

TEST_F(TestingExample, IsInCanonicalFormat) {
  RunResult fmt = e2e::Run({TofuPath(), "fmt", "-check", "-diff", "-recursive", kExample.string()}, ws.env, ws.dir());
  EXPECT_EQ(fmt.exitCode, 0) << "not in canonical format:\n" << fmt.all();
}

}  // namespace
}  // namespace mq::e2e
