// Adopting what the panel already holds: import by identity and by ID for
// every importable type, the identity in the state, and configuration
// written by the CLI from the imported state.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "e2e/harness.h"
#include "e2e/type_fixtures.h"

namespace mq::e2e {
namespace {

// One importable type: a configuration that creates an object, the
// identity attributes (name, whether a string) and its import ID. A type's
// own test file may register it instead (e2e/type_fixtures.h).
using Importable = TypeFixtures::Importable;

std::string Int(const fake::Json& s, const char* k) { return std::to_string(s.getInt(k)); }

// A member of an object; null when absent.
const fake::Json& At(const fake::Json& j, std::string_view key) {
  static const fake::Json kNull;
  const fake::Json* v = j.find(key);
  return v ? *v : kNull;
}

// The import IDs: the numeric id, or the id the state holds as it is.
std::string NumericID(const fake::Json& s) { return Int(s, "id"); }
std::string StateID(const fake::Json& s) { return s.getString("id"); }

// Both group profile links are configured, and identified, alike.
const char* const kProfileLink = R"hcl(
  user_id = 3
  group_id = 2
  profile_id = 5
)hcl";
const std::vector<std::pair<std::string, bool>> kProfileLinkIdentity = {{"user_id", false},
                                                                        {"group_id", false},
                                                                        {"profile_id", false}};

[[maybe_unused]] const bool kRegistered = [] {
  const std::vector<Importable> all = {
      {"marquellon_server",
       // The sizes and the suspension are configured: an import takes
       // them from the panel, like everything else its record carries.
       R"hcl(
  package_id    = 1
  user_id       = 1
  hypervisor_id = 1
  name = "adopted"
  storage       = 30
  memory        = 2048
  cores         = 2
  traffic       = 500
  suspended     = false
)hcl",
       {{"id", false}},
       NumericID},
      {"marquellon_ssh_key",
       R"hcl(
  user_id    = 1
  name       = "adopted"
  public_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFakeKeyForTestsOnlyAdopted000000000000000 me@host"
)hcl",
       {{"id", false}},
       NumericID},
      {"marquellon_user",
       R"hcl(
  name = "Dana"
  email = "dana@example.test"
  ext_relation_id = "crm/42"
)hcl",
       {{"ext_relation_id", true}},
       [](const fake::Json& s) { return s.getString("ext_relation_id"); }},
      {"marquellon_server_firewall",
       R"hcl(
  server_id = 1
  rules = [{ action = "accept", direction = "in", protocol = "tcp", port = "22", ip = "0.0.0.0/0" }]
)hcl",
       {{"server_id", false}, {"interface_name", true}},
       StateID},
      {"marquellon_server_network_whitelist",
       R"hcl(
  server_id = 1
  ip = "198.51.100.7"
)hcl",
       {{"server_id", false}, {"ip", true}},
       StateID},
      {"marquellon_server_traffic_block",
       R"hcl(
  server_id = 1
  type = "inbound"
)hcl",
       {{"server_id", false}, {"id", false}},
       [](const fake::Json& s) { return Int(s, "server_id") + "/" + Int(s, "id"); }},
      {"marquellon_self_service_resource_pack",
       R"hcl(
  name = "adopted"
  user_id = 2
  pack_id = 1
)hcl",
       {{"id", false}},
       NumericID},
      {"marquellon_self_service_resource_group_profile", kProfileLink, kProfileLinkIdentity, StateID},
      {"marquellon_self_service_hourly_group_profile", kProfileLink, kProfileLinkIdentity, StateID},
  };
  for (const auto& t : all) TypeFixtures::Get().importables.push_back(t);
  return true;
}();

// Every importable type registered, in the order of registration.
const std::vector<Importable>& Importables() { return TypeFixtures::Get().importables; }

const Importable& ImportableOf(const std::string& type) {
  for (const auto& t : Importables())
    if (t.type == type) return t;
  throw std::runtime_error("no importable type " + type);
}

std::string Resource(const Importable& t) {
  return Fill(R"hcl(
resource "%TYPE%" "a" {
%BODY%}
)hcl",
              {{"TYPE", t.type}, {"BODY", t.body}});
}

std::string IdentityHCL(const Importable& t, const fake::Json& state) {
  std::string out = "{ ";
  for (const auto& [name, isString] : t.identity) {
    out += name + " = " + (isString ? fake::Json(state.getString(name)).dump() : Int(state, name.c_str())) + ", ";
  }
  return out + "}";
}

std::string ImportBlock(const Importable& t, const std::string& what) {
  return Fill(R"hcl(
import {
  to = %TYPE%.a
  %WHAT%
}
)hcl",
              {{"TYPE", t.type}, {"WHAT", what}});
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The identity the state file holds for the one instance of `type`.
fake::Json StoredIdentity(const Workspace& ws, const std::string& type) {
  auto doc = fake::Json::parse(ReadFile(ws.dir() + "/terraform.tfstate"));
  if (!doc) return {};
  for (const auto& r : At(*doc, "resources").elements()) {
    if (r.getString("type") != type) continue;
    for (const auto& i : At(r, "instances").elements()) {
      if (const fake::Json* id = i.find("identity")) return *id;
    }
  }
  return {};
}

fake::Json ExpectedIdentity(const Importable& t, const fake::Json& state) {
  fake::Json out = fake::Json::object();
  for (const auto& [name, isString] : t.identity) {
    out[name] = isString ? fake::Json(state.getString(name)) : fake::Json(state.getInt(name));
  }
  return out;
}

// Creates the object, then forgets it, as if someone else had made it.
fake::Json CreateThenForget(Workspace& ws, const Importable& t) {
  ws.Config(Resource(t));
  ws.Apply();
  fake::Json state = ws.StateOf(t.type + ".a");
  RunResult r = ws.Tofu({"state", "rm", t.type + ".a"});
  EXPECT_EQ(r.exitCode, 0) << r.all();
  return state;
}

TEST(Identity, ImportBlockWithIdentityAdoptsEveryImportableType) {
  if (!SpeaksIdentity()) GTEST_SKIP() << "the CLI knows no resource identity";
  for (const auto& t : Importables()) {
    SCOPED_TRACE(t.type);
    Workspace ws;
    const fake::Json created = CreateThenForget(ws, t);
    ws.Config(ImportBlock(t, "identity = " + IdentityHCL(t, created)) + Resource(t));
    ws.ClearRequests();
    ws.Apply();
    // Adopting changes nothing in the panel.
    EXPECT_EQ(Changes(ws), std::vector<std::string>{});
    EXPECT_EQ(ws.StateOf(t.type + ".a"), created);
    EXPECT_EQ(StoredIdentity(ws, t.type), ExpectedIdentity(t, created));
    ws.ExpectNoChanges();
  }
}

// Every type with an identity is in the tables here, so each test below
// covers it.
TEST(Identity, EveryTypeWithAnIdentityIsRegistered) {
  if (!SpeaksIdentity()) GTEST_SKIP() << "the CLI knows no resource identity";
  const std::set<std::string> identities = ProviderTypes("resource_identity_schemas");
  ASSERT_FALSE(identities.empty());
  std::set<std::string> have;
  for (const auto& t : Importables()) {
    EXPECT_TRUE(identities.count(t.type)) << t.type << " is registered as importable but has no identity";
    EXPECT_TRUE(have.insert(t.type).second) << t.type << " is registered twice";
  }
  EXPECT_EQ(TypeFixtures::Missing(identities, have, "importable registration (TypeFixtures::Importable)"), "");
}

TEST(Identity, ShownWithTheStateAndItsSchemaListed) {
  if (!SpeaksIdentity()) GTEST_SKIP() << "the CLI knows no resource identity";
  Workspace ws;
  const auto& server = ImportableOf("marquellon_server");
  ws.Config(Resource(server));
  ws.Apply();
  const int64_t id = ws.StateOf("marquellon_server.a").getInt("id");
  // A state written by a create carries the identity too.
  EXPECT_EQ(StoredIdentity(ws, "marquellon_server"), *fake::Json::parse("{\"id\":" + std::to_string(id) + "}"));
  RunResult shown = ws.Tofu({"show", "-json"});
  ASSERT_EQ(shown.exitCode, 0) << shown.all();
  auto doc = fake::Json::parse(shown.out);
  ASSERT_TRUE(doc);
  const auto& res = At(At(At(*doc, "values"), "root_module"), "resources").elements();
  ASSERT_EQ(res.size(), 1u);
  EXPECT_EQ(At(res[0], "identity"), *fake::Json::parse("{\"id\":" + std::to_string(id) + "}")) << shown.out;
  EXPECT_EQ(At(res[0], "identity_schema_version").dump(), "0") << shown.out;
  // (`tofu state show` prints the attributes only; `show -json` carries the
  // identity under both CLIs.)

  RunResult schema = ws.Tofu({"providers", "schema", "-json"});
  ASSERT_EQ(schema.exitCode, 0) << schema.all();
  auto s = fake::Json::parse(schema.out);
  ASSERT_TRUE(s);
  const fake::Json* provider = nullptr;
  for (const auto& m : At(*s, "provider_schemas").members()) provider = &m.value;
  ASSERT_NE(provider, nullptr);
  const fake::Json& identities = At(*provider, "resource_identity_schemas");
  ASSERT_TRUE(identities.isObject()) << schema.out.substr(0, 2000);
  for (const auto& t : Importables()) {
    SCOPED_TRACE(t.type);
    const fake::Json& attrs = At(At(identities, t.type), "attributes");
    ASSERT_TRUE(attrs.isObject());
    EXPECT_EQ(attrs.size(), t.identity.size());
    for (const auto& [name, isString] : t.identity) {
      EXPECT_EQ(At(At(attrs, name), "type").dump(), isString ? "\"string\"" : "\"number\"") << name;
      EXPECT_TRUE(At(At(attrs, name), "required_for_import").asBool()) << name;
    }
  }
  EXPECT_FALSE(identities.contains("marquellon_server_power_action")) << "a trigger is not importable";

  ws.Config("");
  ws.Apply();
}

TEST(Identity, GenerateConfigOutValidatesAndPlansNoChanges) {
  if (!SpeaksIdentity()) GTEST_SKIP() << "the CLI knows no resource identity";
  for (const auto& t : Importables()) {
    SCOPED_TRACE(t.type);
    Workspace ws;
    const fake::Json created = CreateThenForget(ws, t);
    ws.Config(ImportBlock(t, "identity = " + IdentityHCL(t, created)));
    RunResult r = ws.Tofu({"plan", "-input=false", "-generate-config-out=gen.tf"});
    ASSERT_EQ(r.exitCode, 0) << r.all();
    const std::string gen = ReadFile(ws.dir() + "/gen.tf");
    ASSERT_TRUE(Contains(gen, "resource \"" + t.type + "\" \"a\""));
    r = ws.Tofu({"validate"});
    EXPECT_EQ(r.exitCode, 0) << r.all() << gen;
    ws.ClearRequests();
    ws.Apply();
    EXPECT_EQ(Changes(ws), std::vector<std::string>{}) << gen;
    EXPECT_EQ(ws.StateOf(t.type + ".a"), created) << gen;
    RunResult plan = ws.Plan();
    EXPECT_EQ(plan.exitCode, 0) << plan.all() << gen;
  }
}

// A state written without identities, as Terraform 1.5.7 and the releases
// before them write it: the next plan shows no changes, the next apply adds
// the identity of every instance, and plans stay empty.
TEST(Identity, StateWithoutIdentitiesGainsThemWithoutChanges) {
  if (!SpeaksIdentity()) GTEST_SKIP() << "the CLI knows no resource identity";
  Workspace ws;
  std::string config;
  for (const auto& t : Importables()) config += Resource(t);
  ws.Config(config);
  ws.Apply();
  std::map<std::string, fake::Json> created;
  for (const auto& t : Importables()) created[t.type] = ws.StateOf(t.type + ".a");

  auto doc = fake::Json::parse(ReadFile(ws.dir() + "/terraform.tfstate"));
  ASSERT_TRUE(doc);
  for (auto& r : (*doc)["resources"].elements()) {
    for (auto& i : r["instances"].elements()) {
      i.erase("identity");
      i.erase("identity_schema_version");
    }
  }
  ws.WriteFile("terraform.tfstate", doc->dump());
  ASSERT_FALSE(Contains(ReadFile(ws.dir() + "/terraform.tfstate"), "\"identity\""));

  ws.ClearRequests();
  ws.ExpectNoChanges();
  ws.Apply();
  EXPECT_EQ(Changes(ws), std::vector<std::string>{});
  for (const auto& t : Importables()) {
    SCOPED_TRACE(t.type);
    EXPECT_EQ(ws.StateOf(t.type + ".a"), created[t.type]);
    EXPECT_EQ(StoredIdentity(ws, t.type), ExpectedIdentity(t, created[t.type]));
  }
  ws.ExpectNoChanges();
}

TEST(Identity, ImportFailuresAreDiagnostics) {
  if (!SpeaksIdentity()) GTEST_SKIP() << "the CLI knows no resource identity";
  struct Case {
    std::string config;
    std::string want;
  };
  const std::vector<Case> cases = {
      {R"hcl(
import {
  to = marquellon_server.a
  identity = { id = 999 }
}
resource "marquellon_server" "a" {
  package_id = 1
  user_id = 1
  hypervisor_id = 1
}
)hcl",
       "Cannot import non-existent remote object"},
      {R"hcl(
import {
  to = marquellon_server_firewall.a
  id = "1"
}
resource "marquellon_server_firewall" "a" {
  server_id = 1
}
)hcl",
       "Expected an import ID of the form server_id/interface_name, got \"1\"."},
      {R"hcl(
import {
  to = marquellon_server_traffic_block.a
  identity = { server_id = 2, id = 77 }
}
resource "marquellon_server_traffic_block" "a" {
  server_id = 2
  type = "inbound"
}
)hcl",
       "Cannot import non-existent remote object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    Workspace ws;
    ws.Config(c.config);
    RunResult r = ws.Plan();
    EXPECT_EQ(r.exitCode, 1) << r.all();
    EXPECT_TRUE(Contains(Flat(r), c.want));
  }
}

// Under every client, Terraform 1.5.7 included: the import command and import
// blocks by ID for the types that became importable, then no changes.
TEST(Import, EveryImportableTypeByIDThenNoChanges) {
  for (size_t i = 0; i < Importables().size(); ++i) {
    const auto& t = Importables()[i];
    SCOPED_TRACE(t.type);
    Workspace ws;
    const fake::Json created = CreateThenForget(ws, t);
    if (i % 2 == 0) {
      ws.Config(Resource(t));
      RunResult r = ws.Tofu({"import", "-input=false", t.type + ".a", t.importID(created)});
      ASSERT_EQ(r.exitCode, 0) << r.all();
    } else {
      ws.Config(ImportBlock(t, "id = " + fake::Json(t.importID(created)).dump()) + Resource(t));
      ws.Apply();
    }
    EXPECT_EQ(ws.StateOf(t.type + ".a"), created);
    if (SpeaksIdentity()) {
      EXPECT_EQ(StoredIdentity(ws, t.type), ExpectedIdentity(t, created));
    }
    ws.ExpectNoChanges();
  }
}

// Under every client: an import block naming an object the panel does not
// hold fails and adopts nothing. The whitelist entry has no record of its
// own to read back: a server that is not there stands for it. (Group
// profile links cannot be read at all and are taken as given.)
TEST(Import, ObjectsThePanelDoesNotHoldAreNotAdopted) {
  struct Case {
    std::string type;
    std::string id;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"marquellon_server", "999", R"hcl(
  package_id = 1
  user_id = 1
  hypervisor_id = 1
)hcl"},
      {"marquellon_ssh_key", "999", R"hcl(
  user_id = 1
  name = "k"
  public_key = "ssh-ed25519 AAAA k"
)hcl"},
      {"marquellon_user", "nobody", R"hcl(
  name = "N"
  email = "n@example.test"
  ext_relation_id = "nobody"
)hcl"},
      {"marquellon_server_firewall", "999/eth0", R"hcl(
  server_id = 999
)hcl"},
      {"marquellon_server_network_whitelist", "999/192.0.2.1", R"hcl(
  server_id = 999
  ip = "192.0.2.1"
)hcl"},
      {"marquellon_server_traffic_block", "1/77", R"hcl(
  server_id = 1
  type = "inbound"
)hcl"},
      {"marquellon_self_service_resource_pack", "999", R"hcl(
  name = "p"
  user_id = 2
  pack_id = 1
)hcl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Workspace ws;
    ws.Config(Fill(R"hcl(
import {
  to = %TYPE%.a
  id = "%ID%"
}
resource "%TYPE%" "a" {
%BODY%}
)hcl",
                   {{"TYPE", c.type}, {"ID", c.id}, {"BODY", c.body}}));
    RunResult r = ws.Plan();
    EXPECT_EQ(r.exitCode, 1) << r.all();
    EXPECT_TRUE(Contains(Flat(r), "Cannot import non-existent remote object"));
    EXPECT_EQ(Changes(ws), std::vector<std::string>{});
  }
}

// A server the panel cannot be asked about fails the import of a whitelist
// entry with the panel's answer, rather than adopting it unchecked.
TEST(Import, WhitelistEntryOfAServerThePanelCannotReadIsAnError) {
  Workspace ws;
  ws.panel().injectFault(Answer("GET", "/api/v1/servers/1", 500, "{\"message\":\"Server Error\"}"));
  ws.Config(R"hcl(
import {
  to = marquellon_server_network_whitelist.a
  id = "1/192.0.2.1"
}
resource "marquellon_server_network_whitelist" "a" {
  server_id = 1
  ip = "192.0.2.1"
}
)hcl");
  RunResult r = ws.Plan();
  EXPECT_EQ(r.exitCode, 1) << r.all();
  EXPECT_TRUE(Contains(Flat(r), "Error Reading Server"));
  EXPECT_TRUE(Contains(Flat(r), "Could not read server 1"));
  EXPECT_FALSE(std::ifstream(ws.dir() + "/terraform.tfstate").good() &&
               Contains(ReadFile(ws.dir() + "/terraform.tfstate"), "192.0.2.1"));
}

}  // namespace
}  // namespace mq::e2e
