// The examples under examples/ are what users copy first and what docs/ shows
// for each type: every folder must pass `tofu validate` against the built
// provider, there must be exactly one per type, and the quickstart must apply
// against the fake panel.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace mq::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(SourceDir()) / "examples";

std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// "resources/marquellon_server", "data-sources/marquellon_servers",
// "ephemeral-resources/marquellon_server_vnc", "provider".
std::vector<std::string> ExampleFolders() {
  std::vector<std::string> out;
  if (fs::is_directory(kExamples / "provider")) out.push_back("provider");
  for (const char* kind : {"resources", "data-sources", "ephemeral-resources"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kExamples / kind, ec)) {
      if (e.is_directory()) out.push_back(std::string(kind) + "/" + e.path().filename().string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Copies the .tf files of one example folder into the workspace; an example
// of a single type carries no required_providers block of its own, so one is
// added as a user's root module would have it.
void CopyExample(Workspace& ws, const fs::path& folder) {
  bool hasRequiredProviders = false;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() != ".tf") continue;
    const std::string text = ReadFile(e.path());
    hasRequiredProviders = hasRequiredProviders || text.find("required_providers") != std::string::npos;
    ws.WriteFile(e.path().filename().string(), text);
  }
  if (!hasRequiredProviders) {
    ws.WriteFile("versions.tf",
                 R"hcl(
terraform {
  required_providers {
    marquellon = {
      source = "registry.terraform.io/marquellon/marquellon"
    }
  }
}
)hcl");
  }
}

class ExampleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ExampleTest, ValidatesAndIsFormatted) {
  const fs::path folder = kExamples / GetParam();
  Workspace ws(false);
  CopyExample(ws, folder);

  RunResult v = ws.Tofu({"validate", "-json"});
  EXPECT_EQ(v.exitCode, 0) << v.all();
  std::string error;
  auto doc = fake::Json::parse(v.out, &error);
  ASSERT_TRUE(doc) << error << "\n" << v.all();
  EXPECT_TRUE(doc->getBool("valid")) << v.out;
  // Examples carry no warnings either; the only one allowed is the CLI's own
  // note that the provider comes from a dev override.
  if (const fake::Json* diags = doc->find("diagnostics")) {
    for (const fake::Json& d : diags->elements()) {
      EXPECT_EQ(d.getString("summary"), "Provider development overrides are in effect") << v.out;
    }
  }

  RunResult fmt = ws.Tofu({"fmt", "-check", "-diff", folder.string()});
  EXPECT_EQ(fmt.exitCode, 0) << "not in canonical format:\n" << fmt.all();

  // The import command must name a resource the example declares, so the
  // documented command works after copying the example.
  const fs::path importScript = folder / "import.sh";
  if (fs::exists(importScript)) {
    const std::string script = ReadFile(importScript);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(script, m, std::regex(R"(tofu import (marquellon_\w+)\.(\w+) \S+)"))) << script;
    const std::string tf = ReadFile(folder / "resource.tf");
    EXPECT_TRUE(Contains(tf, "resource \"" + m[1].str() + "\" \"" + m[2].str() + "\""));
  }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest, ::testing::ValuesIn(ExampleFolders()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// One example per type the provider offers, no example of a type it does not,
// and an import script exactly for the importable resources.
TEST(ExamplesTest, OneFolderPerTypeAndImportScriptsForImportableResources) {
  const std::optional<fake::Json> provider = ProviderSchema();
  ASSERT_TRUE(provider);

  std::set<std::string> want;
  for (const auto& [kind, key] : {std::pair<std::string, std::string>{"resources", "resource_schemas"},
                                  {"data-sources", "data_source_schemas"},
                                  {"ephemeral-resources", "ephemeral_resource_schemas"}}) {
    const fake::Json* types = provider->find(key);
    ASSERT_NE(types, nullptr);
    EXPECT_FALSE(types->members().empty()) << key;
    for (const auto& [name, _] : types->members()) want.insert(kind + "/" + name);
  }
  want.insert("provider");

  const std::vector<std::string> folders = ExampleFolders();
  EXPECT_EQ(std::set<std::string>(folders.begin(), folders.end()), want);

  std::set<std::string> imports;
  for (const auto& f : folders) {
    if (fs::exists(kExamples / f / "import.sh")) imports.insert(f);
  }
  // The importable resources are those with an identity; a CLI that knows
  // none (Terraform 1.5.7) cannot tell them.
  if (const fake::Json* identities = provider->find("resource_identity_schemas")) {
    std::set<std::string> importable;
    for (const auto& [name, _] : identities->members()) importable.insert("resources/" + name);
    EXPECT_FALSE(importable.empty());
    EXPECT_EQ(imports, importable);
  } else {
    EXPECT_TRUE(IsTerraform()) << "no resource identities in the schema";
  }
  for (const auto& f : folders) {
    if (f == "provider") continue;
    const char* file = f.rfind("resources/", 0) == 0             ? "resource.tf"
                       : f.rfind("ephemeral-resources/", 0) == 0 ? "ephemeral-resource.tf"
                                                                 : "data-source.tf";
    EXPECT_TRUE(fs::exists(kExamples / f / file)) << f;
  }
}

// The quickstart as a user runs it: settings from the environment only, apply,
// nothing left to change, outputs filled, destroy removes the server.
TEST(ExamplesTest, QuickstartAppliesAgainstTheFakePanel) {
  Workspace ws;
  ws.WriteFile("main.tf", ReadFile(kExamples / "quickstart" / "main.tf"));
  ws.env["MARQUELLON_ENDPOINT"] = ws.panel().baseURL();
  ws.env["MARQUELLON_API_TOKEN"] = ws.panel().token();

  ws.Apply();
  ws.ExpectNoChanges();
  const fake::Json server = ws.Output("server");
  const fake::Json* name = server.find("name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->asString(), "quickstart-web");
  const std::string all = ws.Output("all_servers").dump();
  EXPECT_TRUE(Contains(all, "quickstart-web"));

  ws.ClearRequests();
  ws.Destroy();
  const std::vector<std::string> changes = Changes(ws);
  ASSERT_EQ(changes.size(), 1u) << ::testing::PrintToString(changes);
  EXPECT_EQ(changes[0].rfind("DELETE /api/v1/servers/", 0), 0u) << changes[0];
}

}  // namespace
}  // namespace mq::e2e
