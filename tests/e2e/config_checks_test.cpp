// Configurations refused before anything reaches the panel: required
// attributes set to null, and identifiers that would leave an empty segment
// in an API path (known at validation, or only at apply).
#include <fstream>
#include <iterator>
#include <sstream>

#include "e2e/harness.h"

namespace mq::e2e {
namespace {

struct ValidateError {
  std::string summary;
  std::string detail;
  std::string code;  // the configuration line the diagnostic points at
};

// Error diagnostics of `validate -json`; each with the source line its
// attribute path was resolved to.
std::vector<ValidateError> ValidateErrors(Workspace& ws) {
  RunResult r = ws.Tofu({"validate", "-json"});
  EXPECT_NE(r.exitCode, 0) << r.all();
  std::vector<ValidateError> out;
  auto doc = fake::Json::parse(r.out);
  if (!doc) {
    ADD_FAILURE() << "validate -json: " << r.all();
    return out;
  }
  EXPECT_FALSE(doc->getBool("valid", true)) << r.out;
  if (const fake::Json* diags = doc->find("diagnostics")) {
    for (const auto& d : diags->elements()) {
      if (d.getString("severity") != "error") continue;
      const fake::Json* snippet = d.find("snippet");
      out.push_back({d.getString("summary"), d.getString("detail"), snippet ? snippet->getString("code") : ""});
    }
  }
  return out;
}

// "Must set a configuration value for the <path> attribute ..." as users of
// framework providers know it.
std::string MissingDetail(const std::string& path) {
  return "Must set a configuration value for the " + path +
         " attribute as the provider has marked it as required.\n\nRefer to the provider documentation or contact "
         "the provider developers for additional information about configurable attributes that are required.";
}

struct Expected {
  std::string summary;
  std::string detailStart;  // the detail starts with it
  std::string code;         // the line pointed at contains it
};

// Each expected error matches one diagnostic, in any order (the CLI sorts
// them by source position).
void ExpectErrors(const std::vector<ValidateError>& got, const std::vector<Expected>& want) {
  std::string all;
  for (const auto& g : got) all += g.summary + " | " + g.detail + " | " + g.code + "\n";
  ASSERT_EQ(got.size(), want.size()) << all;
  std::vector<bool> used(got.size());
  for (const auto& w : want) {
    bool found = false;
    for (size_t i = 0; i < got.size() && !found; ++i) {
      if (used[i] || got[i].summary != w.summary || got[i].detail.rfind(w.detailStart, 0) != 0 ||
          got[i].code.find(w.code) == std::string::npos)
        continue;
      used[i] = found = true;
    }
    EXPECT_TRUE(found) << "no " << w.summary << " | " << w.detailStart << " | " << w.code << " in\n" << all;
  }
}

const char* kMissing = "Missing Configuration for Required Attribute";
const char* kLength = "Invalid Attribute Value Length";

// Before: validation passed and the apply sent zero values (packageId 0, an
// empty public key or email, a rule without action, GET /media/iso/0). Now
// validation names each attribute and nothing is sent, not even by apply.
TEST(ConfigChecks, NullRequiredAttributesFailValidationAndSendNothing) {
  struct Case {
    const char* name;
    std::string config;
    std::vector<Expected> want;
  };
  const std::vector<Case> cases = {
      {"server package_id",
       R"hcl(
resource "marquellon_server" "s" {
  package_id = null
  user_id = 1
  hypervisor_id = 1
}
)hcl",
       {{kMissing, MissingDetail("package_id"), "package_id = null"}}},
      {"ssh key public_key",
       R"hcl(
resource "marquellon_ssh_key" "k" {
  user_id = 1
  name = "k"
  public_key = null
}
)hcl",
       {{kMissing, MissingDetail("public_key"), "public_key = null"}}},
      {"user email",
       R"hcl(
resource "marquellon_user" "u" {
  name = "Nia"
  email = null
  ext_relation_id = "nia"
}
)hcl",
       {{kMissing, MissingDetail("email"), "email = null"}}},
      {"nested rule action, second rule",
       R"hcl(
resource "marquellon_server_firewall" "f" {
  server_id = 1
  rules = [
    { action = "accept", direction = "in", protocol = "tcp", port = "22", ip = "0.0.0.0/0" },
    { action = null, direction = "in", protocol = "tcp", port = "80", ip = "0.0.0.0/0" },
  ]
}
)hcl",
       // The CLI points at the block: it does not follow an index into the
       // list expression; the detail names the element.
       {{kMissing, MissingDetail("rules[1].action"), "resource \"marquellon_server_firewall\" \"f\""}}},
      {"data source id",
       R"hcl(
data "marquellon_iso" "i" {
  id = null
}
)hcl",
       {{kMissing, MissingDetail("id"), "id = null"}}},
      {"two at once",
       R"hcl(
resource "marquellon_server" "s" {
  package_id = 1
  user_id = null
  hypervisor_id = null
}
)hcl",
       {{kMissing, MissingDetail("user_id"), "user_id = null"},
        {kMissing, MissingDetail("hypervisor_id"), "hypervisor_id = null"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    ws.Config(c.config);
    ExpectErrors(ValidateErrors(ws), c.want);
    RunResult r = ApplyFails(ws);
    EXPECT_TRUE(Contains(Flat(r), std::string("Error: ") + kMissing));
    EXPECT_EQ(ws.Calls(), std::vector<std::string>{});
    EXPECT_EQ(ws.Tofu({"state", "list"}).out, "");
  }
}

// An unknown value is not refused: it is only known at apply.
TEST(ConfigChecks, UnknownRequiredValuesPassValidation) {
  Workspace ws;
  ws.Config(R"(
variable "key" {
  type = string
}
resource "marquellon_ssh_key" "k" {
  user_id    = 1
  name       = "late"
  public_key = var.key
}
)");
  RunResult r = ws.Tofu({"validate"});
  EXPECT_EQ(r.exitCode, 0) << r.all();
}

// What `-generate-config-out` writes for attributes an import cannot fill is
// null: that file now fails validation, attribute by attribute. A server
// whose panel record names no package is such a case.
TEST(ConfigChecks, GeneratedConfigurationWithNullsFailsValidation) {
  Workspace ws;
  ws.panel().withStore([](fake::Store& s) { s.find("servers", 1)->erase("packageId"); });
  ws.Config(R"hcl(
import {
  to = marquellon_server.s
  id = "1"
}
)hcl");
  RunResult r = ws.Tofu({"plan", "-input=false", "-generate-config-out=generated.tf"});
  std::ifstream in(ws.dir() + "/generated.tf");
  std::string generated((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(Contains(generated, "package_id") && Contains(generated, "= null")) << r.all() << generated;
  std::string line;
  for (std::istringstream lines(generated); std::getline(lines, line);) {
    if (Contains(line, "package_id")) break;
  }
  ASSERT_TRUE(Contains(line, "null")) << generated;
  const std::string text = line.substr(line.find_first_not_of(' '));
  ExpectErrors(ValidateErrors(ws), {{kMissing, MissingDetail("package_id"), text}});
  EXPECT_EQ(Changes(ws), std::vector<std::string>{});
}

// Before: repeated slashes collapsed, so an empty interface name enabled
// /servers/1/firewall/enable and an empty external relation ID reset
// /users/byExtRelation/resetPassword. Now a known empty text fails
// validation and nothing is sent.
TEST(ConfigChecks, EmptyIdentifiersFailValidationAndSendNothing) {
  struct Case {
    const char* name;
    std::string config;
    std::string attribute;
  };
  const std::vector<Case> cases = {
      {"firewall interface", R"hcl(
resource "marquellon_server_firewall" "f" {
  server_id = 1
  interface_name = ""
}
)hcl",
       "interface_name"},
      {"user", R"hcl(
resource "marquellon_user" "u" {
  name = "N"
  email = "n@example.test"
  ext_relation_id = ""
}
)hcl",
       "ext_relation_id"},
      {"password reset", R"hcl(
resource "marquellon_user_password_reset" "r" {
  ext_relation_id = ""
}
)hcl",
       "ext_relation_id"},
      {"auth token", R"hcl(
resource "marquellon_user_auth_token" "t" {
  ext_relation_id = ""
}
)hcl",
       "ext_relation_id"},
      {"server auth token",
       R"hcl(
resource "marquellon_user_server_auth_token" "t" {
  ext_relation_id = ""
  server_id = 1
}
)hcl",
       "ext_relation_id"},
      {"user lookup", R"hcl(
data "marquellon_user" "u" {
  ext_relation_id = ""
}
)hcl",
       "ext_relation_id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    ws.Config(c.config);
    ExpectErrors(ValidateErrors(ws),
                 {{kLength, "Attribute " + c.attribute + " string length must be at least 1, got: 0",
                   c.attribute + " = \"\""}});
    RunResult r = ApplyFails(ws);
    EXPECT_TRUE(Contains(Flat(r), std::string("Error: ") + kLength));
    EXPECT_EQ(ws.Calls(), std::vector<std::string>{});
  }
}

// Known only at apply (here from terraform_data): the call itself refuses,
// naming the attribute, and still nothing reaches the panel.
TEST(ConfigChecks, EmptyIdentifiersKnownOnlyAtApplyFailAtTheCall) {
  struct Case {
    const char* name;
    std::string config;
    std::string address;
    std::string attribute;
  };
  const std::vector<Case> cases = {
      {"firewall interface",
       R"hcl(
resource "marquellon_server_firewall" "f" {
  server_id = 1
  interface_name = terraform_data.e.output
}
)hcl",
       "marquellon_server_firewall.f", "interface_name"},
      {"user",
       R"hcl(
resource "marquellon_user" "u" {
  name = "N"
  email = "n@example.test"
  ext_relation_id = terraform_data.e.output
}
)hcl",
       "marquellon_user.u", "ext_relation_id"},
      {"password reset",
       R"hcl(
resource "marquellon_user_password_reset" "r" {
  ext_relation_id = terraform_data.e.output
}
)hcl",
       "marquellon_user_password_reset.r", "ext_relation_id"},
      {"user lookup", R"hcl(
data "marquellon_user" "u" {
  ext_relation_id = terraform_data.e.output
}
)hcl",
       "data.marquellon_user.u", "ext_relation_id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    ws.Config(R"hcl(
resource "terraform_data" "e" {
  input = ""
}
)hcl" + c.config);
    RunResult v = ws.Tofu({"validate"});
    EXPECT_EQ(v.exitCode, 0) << v.all();
    RunResult r = ApplyFails(ws);
    const std::string flat = Flat(r);
    EXPECT_TRUE(Contains(flat, std::string("Error: ") + kLength));
    EXPECT_TRUE(Contains(flat, "Attribute " + c.attribute + " string length must be at least 1, got: 0"));
    EXPECT_TRUE(Contains(flat, "with " + c.address + ","));
    EXPECT_EQ(ws.Calls(), std::vector<std::string>{});
    EXPECT_EQ(ws.Tofu({"state", "list"}).out, "terraform_data.e\n");
  }
}

}  // namespace
}  // namespace mq::e2e
