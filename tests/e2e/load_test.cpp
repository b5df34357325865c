// Load: 200 resources and 50 data sources under -parallelism=50. Every
// call the provider makes must reach the panel exactly once: none lost to
// a race, none repeated, and the state afterwards tells the truth.
#include <map>
#include <set>

#include "e2e/harness.h"

namespace mq::e2e {
namespace {

constexpr int kServers = 100;
constexpr int kKeys = 100;
constexpr int kLookups = 50;

const char* kLoadConfig = R"(
resource "marquellon_server" "s" {
  count         = 100
  package_id    = 1
  user_id       = 1
  hypervisor_id = 1
  name          = "load-${count.index}"
}

resource "marquellon_ssh_key" "k" {
  count      = 100
  user_id    = 1
  name       = "load-key-${count.index}"
  public_key = "ssh-ed25519 AAAAload${count.index} load@example"
}

# Read at apply time, once each server exists: lookups interleave with the
# creates of the other servers.
data "marquellon_server" "d" {
  count = 50
  id    = marquellon_server.s[count.index].id
}

output "lookup_names" {
  value = data.marquellon_server.d[*].name
}
)";

// Multiset of "METHOD target" lines, as a map from line to count.
std::map<std::string, int> Counted(const std::vector<std::string>& calls) {
  std::map<std::string, int> out;
  for (const auto& c : calls) ++out[c];
  return out;
}

// The lines that differ between two multisets, for a readable failure.
std::string Diff(const std::map<std::string, int>& want, const std::map<std::string, int>& got) {
  std::string out;
  std::set<std::string> keys;
  for (const auto& [k, _] : want) keys.insert(k);
  for (const auto& [k, _] : got) keys.insert(k);
  int shown = 0;
  for (const auto& k : keys) {
    auto w = want.count(k) ? want.at(k) : 0;
    auto g = got.count(k) ? got.at(k) : 0;
    if (w != g && shown++ < 40) out += "  " + k + ": want " + std::to_string(w) + ", got " + std::to_string(g) + "\n";
  }
  return out;
}

TEST(Load, TwoHundredResourcesFiftyLookupsParallelismFifty) {
  Workspace ws;
  ws.Config(kLoadConfig);
  const size_t seededServers = ws.panel().list("servers").size();
  const size_t seededKeys = ws.panel().list("sshKeys").size();
  ws.ClearRequests();

  RunResult applied = ws.Tofu({"apply", "-auto-approve", "-input=false", "-parallelism=50"});
  ASSERT_EQ(applied.exitCode, 0) << applied.all();

  // What the panel holds now: exactly one object per resource instance.
  std::vector<fake::Json> servers = ws.panel().list("servers");
  std::vector<fake::Json> keys = ws.panel().list("sshKeys");
  ASSERT_EQ(servers.size(), seededServers + kServers);
  ASSERT_EQ(keys.size(), seededKeys + kKeys);

  // The state's ids, by instance, and the names they carry in the panel.
  fake::Json state;
  {
    RunResult shown = ws.Tofu({"show", "-json"});
    ASSERT_EQ(shown.exitCode, 0) << shown.all();
    auto doc = fake::Json::parse(shown.out);
    ASSERT_TRUE(doc);
    state = *doc;
  }
  std::map<std::string, int64_t> serverIds, keyIds, lookupIds;  // by name / index
  for (auto& r : state["values"]["root_module"]["resources"].elements()) {
    fake::Json& v = r["values"];
    const std::string type = r.getString("type"), mode = r.getString("mode");
    if (mode == "managed" && type == "marquellon_server") serverIds[v.getString("name")] = v.getInt("id");
    if (mode == "managed" && type == "marquellon_ssh_key") keyIds[v.getString("name")] = v.getInt("id");
    if (mode == "data") lookupIds[std::to_string(r.getInt("index"))] = v.getInt("id");
  }
  ASSERT_EQ(serverIds.size(), size_t{kServers}) << "servers lost or sharing a name in state";
  ASSERT_EQ(keyIds.size(), size_t{kKeys});
  ASSERT_EQ(lookupIds.size(), size_t{kLookups});
  std::set<int64_t> distinct;
  for (const auto& [name, id] : serverIds) {
    distinct.insert(id);
    auto s = ws.panel().get("servers", id);
    ASSERT_TRUE(s) << name;
    EXPECT_EQ(s->getString("name"), name) << "a server got another instance's name";
  }
  EXPECT_EQ(distinct.size(), size_t{kServers}) << "two instances hold one server";

  // Each lookup read its own server.
  fake::Json names = ws.Output("lookup_names");
  ASSERT_EQ(names.elements().size(), size_t{kLookups});
  for (int i = 0; i < kLookups; ++i) {
    EXPECT_EQ(names.elements()[i].asString(), "load-" + std::to_string(i));
    EXPECT_EQ(lookupIds[std::to_string(i)], serverIds["load-" + std::to_string(i)]);
  }

  // Apply: one create per instance, one name call per server, one GET per
  // lookup; nothing else.
  std::map<std::string, int> want;
  want["POST /api/v1/servers"] = kServers;
  want["POST /api/v1/ssh_keys"] = kKeys;
  for (const auto& [name, id] : serverIds) ++want["PUT /api/v1/servers/" + std::to_string(id) + "/modify/name"];
  for (const auto& [index, id] : lookupIds) ++want["GET /api/v1/servers/" + std::to_string(id)];
  auto got = Counted(ws.Calls());
  EXPECT_EQ(got, want) << Diff(want, got);
  std::set<std::string> keyNames;
  for (const auto& r : ws.Requests()) {
    if (r.method == "POST" && r.target == "/api/v1/ssh_keys") {
      auto b = fake::Json::parse(r.body);
      ASSERT_TRUE(b);
      keyNames.insert(b->getString("name"));
    }
  }
  EXPECT_EQ(keyNames.size(), size_t{kKeys}) << "a key was sent twice";

  // Plan: one refresh per resource and lookup, and no changes.
  std::map<std::string, int> refresh;
  for (const auto& [name, id] : serverIds) ++refresh["GET /api/v1/servers/" + std::to_string(id)];
  for (const auto& [name, id] : keyIds) ++refresh["GET /api/v1/ssh_keys/" + std::to_string(id)];
  for (const auto& [index, id] : lookupIds) ++refresh["GET /api/v1/servers/" + std::to_string(id)];
  ws.ClearRequests();
  RunResult planned = ws.Tofu({"plan", "-detailed-exitcode", "-input=false", "-parallelism=50"});
  EXPECT_EQ(planned.exitCode, 0) << "expected no changes:\n" << planned.all();
  got = Counted(ws.Calls());
  EXPECT_EQ(got, refresh) << Diff(refresh, got);

  // Destroy: the refresh, then one delete per object.
  std::map<std::string, int> destroy = refresh;
  for (const auto& [name, id] : serverIds) ++destroy["DELETE /api/v1/servers/" + std::to_string(id) + "?delay=0"];
  for (const auto& [name, id] : keyIds) ++destroy["DELETE /api/v1/ssh_keys/" + std::to_string(id)];
  ws.ClearRequests();
  RunResult destroyed = ws.Tofu({"destroy", "-auto-approve", "-input=false", "-parallelism=50"});
  ASSERT_EQ(destroyed.exitCode, 0) << destroyed.all();
  got = Counted(ws.Calls());
  EXPECT_EQ(got, destroy) << Diff(destroy, got);
  EXPECT_EQ(ws.panel().list("servers").size(), seededServers);
  EXPECT_EQ(ws.panel().list("sshKeys").size(), seededKeys);
}

}  // namespace
}  // namespace mq::e2e
