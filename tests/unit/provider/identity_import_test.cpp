// Resource identity and import: which types offer them, that every identity
// mirrors its resource's attributes, and what each import ID sets.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/resource.h"
#include "provider/provider.h"

namespace mq::provider {
namespace {

// Keeps the schema beside its resource because tf::Data is given a pointer to it, so an entry must
// outlive the data built on it.
struct TypeInfo {
  std::unique_ptr<tf::Resource> resource;
  tf::Schema schema;
};

// Builds a fresh set on each call, keyed by the name each type reports. emplace keeps the first
// entry, so a second type with the same name would be dropped without a failure.
std::map<std::string, TypeInfo> Resources() {
  std::map<std::string, TypeInfo> out;
  auto p = New("test")();
  for (auto& f : p->Resources()) {
    auto r = f();
    tf::MetadataResponse m;
    r->Metadata({"marquellon"}, m);
    // The schema is read before the emplace below, which moves r away.
    tf::Schema s = r->GetSchema();
    out.emplace(m.typeName, TypeInfo{std::move(r), std::move(s)});
  }
  return out;
}

// The identities users' states already hold: an identity's shape changes
// only with a new version (and UpgradeResourceIdentity taught the old one),
// and a type that shipped one keeps it. A new type is checked by the rules
// below without being listed here.
const std::map<std::string, std::vector<std::string>>& ShippedIdentities() {
  // The lists are compared with == and so depend on order: each must follow the order in which the
  // identity's type yields its attributes, alphabetical here, and not the order of the parts in an
  // import ID.
  static const std::map<std::string, std::vector<std::string>> all = {
      {"marquellon_server", {"id"}},
      {"marquellon_ssh_key", {"id"}},
      {"marquellon_user", {"ext_relation_id"}},
      {"marquellon_server_firewall", {"interface_name", "server_id"}},
      {"marquellon_server_network_whitelist", {"ip", "server_id"}},
      {"marquellon_server_traffic_block", {"id", "server_id"}},
      {"marquellon_self_service_resource_pack", {"id"}},
      {"marquellon_self_service_hourly_group_profile", {"group_id", "profile_id", "user_id"}},
      {"marquellon_self_service_resource_group_profile", {"group_id", "profile_id", "user_id"}},
  };
  return all;
}

// Importable types, and only they, declare an identity that mirrors their
// attributes; trigger style types, whose Create is an action, have neither.
TEST(Identity, ImportableTypesDeclareAnIdentityThatMirrorsTheirAttributes) {
  auto all = Resources();
  std::set<std::string> importable, withIdentity;
  for (auto& [name, t] : all) {
    // Recorded before the skip below, so that an importable type without an identity still shows
    // up when the two sets are compared.
    if (dynamic_cast<tf::ResourceWithImportState*>(t.resource.get()) != nullptr) importable.insert(name);
    auto* id = dynamic_cast<tf::ResourceWithIdentity*>(t.resource.get());
    if (id == nullptr) continue;
    withIdentity.insert(name);
    tf::IdentitySchema s = id->GetIdentitySchema();
    // Comparing with an empty vector, instead of calling empty(), makes a failure print the
    // problems themselves.
    EXPECT_EQ(s.Problems(t.schema), std::vector<std::string>{}) << name;
    EXPECT_FALSE(s.type().attributes().empty()) << name << ": an identity without attributes";
    std::vector<std::string> names;
    for (const auto& a : s.type().attributes()) names.push_back(a.first);
    EXPECT_EQ(s.version(), 0) << name;
    auto shipped = ShippedIdentities().find(name);
    if (shipped != ShippedIdentities().end()) {
      EXPECT_EQ(names, shipped->second) << name << ": a shipped identity changed shape";
    }
  }
  // Two empty sets would be equal, so without this the next check could pass with nothing
  // examined.
  EXPECT_FALSE(importable.empty());
  EXPECT_EQ(importable, withIdentity) << "importable types and types with an identity differ";
  // The loop above never reaches the shape check for a type that has lost its identity, so the
  // shipped list is also walked from its own side.
  for (const auto& [name, _] : ShippedIdentities()) {
    EXPECT_TRUE(withIdentity.count(name)) << name << ": shipped with an identity, now without";
  }
}

// Mirroring concerns name and type, not mode: id is computed in the resource and required in the
// good identity, and that is accepted.
TEST(Identity, ProblemsNameWhatDoesNotMirror) {
  tf::Schema resource("r", {tf::Attr::Int64("id", "").Computed(), tf::Attr::StringMap("tags", "").Optional()});
  tf::IdentitySchema good(0, {tf::Attr::Int64("id", "").Required()});
  EXPECT_TRUE(good.Problems(resource).empty());
  // Each of the four attributes breaks one rule, and the problems come back in this order. tags
  // matches the resource's type and fails only for being a map; the second id has the right type
  // and fails only for lacking a mode.
  tf::IdentitySchema bad(0, {tf::Attr::String("id", "").Required(), tf::Attr::Int64("missing", "").Required(),
                             tf::Attr::StringMap("tags", "").Optional(), tf::Attr::Int64("id", "")});
  auto problems = bad.Problems(resource);
  ASSERT_EQ(problems.size(), 4u);
  EXPECT_EQ(problems[0], "identity attribute id is of type \"string\", the resource's of \"number\"");
  EXPECT_EQ(problems[1], "identity attribute missing is not an attribute of the resource");
  EXPECT_EQ(problems[2], "identity attribute tags is not of a primitive type");
  EXPECT_EQ(problems[3], "identity attribute id must be either required or optional for import");

  // The identity of a state: its mirrored attributes; none of a null state.
  tf::Value state = tf::Value::Object({{"id", tf::Value::Int(7)}, {"tags", tf::Value::Null()}});
  // tags is dropped because the identity does not declare it, even though the state has a member
  // for it.
  EXPECT_EQ(good.Of(state), tf::Value::Object({{"id", tf::Value::Int(7)}}));
  EXPECT_TRUE(good.Of(tf::Value::Null()).isNull());
}

struct ImportCase {
  const char* type;
  const char* id;
  // Emptiness doubles as the failure marker, so a successful case must name at least one
  // attribute.
  std::map<std::string, tf::Value> wantSet;  // empty: the import fails
  // Compared as a prefix, and only for failing cases; details ending in "as an integer: " leave
  // the parser's own text open.
  const char* wantDetail;
};

TEST(Import, IDsOfTheImportableTypes) {
  // Firewall IDs split at the first slash only, so "5/a/b" gives server 5 and interface "a/b",
  // while "5/" has an empty second part and gets the form error. The two group profile types use
  // different separators: "1/2/3" is valid for the hourly one and malformed for the other, which
  // wants hyphens.
  const std::vector<ImportCase> cases = {
      {"marquellon_server_firewall",
       "5/eth1",
       {{"server_id", tf::Value::Int(5)}, {"interface_name", tf::Value::String("eth1")}},
       ""},
      {"marquellon_server_firewall",
       "5/a/b",
       {{"server_id", tf::Value::Int(5)}, {"interface_name", tf::Value::String("a/b")}},
       ""},
      {"marquellon_server_firewall",
       "5",
       {},
       "Expected an import ID of the form server_id/interface_name, got \"5\"."},
      {"marquellon_server_firewall", "x/eth0", {}, "Could not parse server ID \"x\" as an integer: "},
      {"marquellon_server_firewall",
       "5/",
       {},
       "Expected an import ID of the form server_id/interface_name, got \"5/\"."},
      {"marquellon_server_network_whitelist",
       "3/198.51.100.7",
       {{"server_id", tf::Value::Int(3)}, {"ip", tf::Value::String("198.51.100.7")}},
       ""},
      {"marquellon_server_traffic_block", "2/1", {{"server_id", tf::Value::Int(2)}, {"id", tf::Value::Int(1)}}, ""},
      {"marquellon_server_traffic_block", "2/one", {}, "Could not parse traffic block ID \"one\" as an integer: "},
      {"marquellon_self_service_resource_pack", "4", {{"id", tf::Value::Int(4)}}, ""},
      {"marquellon_self_service_resource_pack", "4x", {}, "Could not parse resource pack ID \"4x\" as an integer: "},
      {"marquellon_self_service_resource_group_profile",
       "1-2-3",
       {{"user_id", tf::Value::Int(1)}, {"group_id", tf::Value::Int(2)}, {"profile_id", tf::Value::Int(3)}},
       ""},
      {"marquellon_self_service_resource_group_profile",
       "1/2/3",
       {},
       "Expected an import ID of the form user_id-group_id-profile_id, got \"1/2/3\"."},
      {"marquellon_self_service_hourly_group_profile",
       "1/2/3",
       {{"user_id", tf::Value::Int(1)}, {"group_id", tf::Value::Int(2)}, {"profile_id", tf::Value::Int(3)}},
       ""},
      {"marquellon_self_service_hourly_group_profile",
       "1/2/x",
       {},
       "Could not parse profile ID \"x\" as an integer: "},
  };
  auto all = Resources();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.id);
    auto found = all.find(c.type);
    ASSERT_NE(found, all.end()) << "no resource type " << c.type;
    // Cases of one type share this resource and schema; only the response is new each time, so an
    // import must not depend on an earlier one.
    auto& t = found->second;
    auto* importer = dynamic_cast<tf::ResourceWithImportState*>(t.resource.get());
    ASSERT_NE(importer, nullptr);
    // Every import starts from null attributes, so whatever is non-null afterwards was set by
    // ImportState.
    const tf::Value empty = tf::Value::NullObject(t.schema.type());
    tf::ImportStateResponse resp{tf::Data(&t.schema, empty), {}};
    importer->ImportState({Context(), c.id}, resp);
    if (c.wantSet.empty()) {
      // Must be fatal, since the next lines dereference the first diagnostic.
      ASSERT_TRUE(resp.diagnostics.HasError());
      EXPECT_EQ(resp.diagnostics.begin()->summary, "Invalid Import ID");
      EXPECT_EQ(resp.diagnostics.begin()->detail.rfind(c.wantDetail, 0), 0u) << resp.diagnostics.begin()->detail;
      continue;
    }
    ASSERT_FALSE(resp.diagnostics.HasError());
    // Walks the resulting state and not wantSet, so an attribute set by mistake fails too: "2/1"
    // must give server_id 2 and id 1 and leave the block's other attributes null.
    for (const auto& [name, v] : resp.state.raw().members()) {
      auto want = c.wantSet.find(name);
      EXPECT_EQ(v, want == c.wantSet.end() ? tf::Value::Null() : want->second) << name;
    }
  }
}

}  // namespace
}  // namespace mq::provider
