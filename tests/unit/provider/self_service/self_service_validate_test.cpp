// Configuration checks of the self-service resources, in-process, as the
// server runs them: the schema's declared checks first, then the type's own
// ValidateConfig where it has one. Which checks fire, on which attribute
// paths, and that all failing checks are reported together.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/validation.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

using Factory = std::function<std::unique_ptr<tf::Resource>()>;

// "path: summary: detail" per diagnostic, in order.
std::vector<std::string> Validate(const Factory& make, const std::map<std::string, tf::Value>& set) {
  auto resource = make();
  tf::Schema schema = resource->GetSchema();
  tf::Value::Members members;
  for (const auto& a : schema.attributes()) {
    auto it = set.find(a.name);
    members.emplace(a.name, it == set.end() ? tf::Value::Null() : it->second);
  }
  const tf::Value config = tf::Value::Object(std::move(members));
  tf::Diagnostics diags = tf::ValidateConfigValues(schema, config);
  if (auto* validator = dynamic_cast<tf::ResourceWithValidateConfig*>(resource.get())) {
    tf::ValidateConfigRequest req{tf::Data(&schema, config)};
    tf::ValidateConfigResponse resp;
    validator->ValidateConfig(req, resp);
    diags.Append(resp.diagnostics);
  }
  std::vector<std::string> out;
  for (const auto& d : diags) {
    out.push_back((d.path ? d.path->String() : std::string("<none>")) + ": " + d.summary + ": " + d.detail);
  }
  return out;
}

tf::Value Int(int64_t i) { return tf::Value::Int(i); }
tf::Value Str(std::string s) { return tf::Value::String(std::move(s)); }

struct Case {
  const char* name;
  Factory make;
  std::map<std::string, tf::Value> config;
  std::vector<std::string> want;
};

TEST(SelfServiceValidateConfig, Table) {
  const auto unknown = tf::Value::Unknown();
  const std::vector<Case> cases = {
      {"hourly pack: two failing checks together", NewSelfServiceHourlyResourcePackResource,
       {{"user_id", Int(0)}, {"group_id", Int(2)}, {"resource_pack_id", Int(-1)}},
       {"user_id: Invalid User ID: user_id must be a positive integer.",
        "resource_pack_id: Invalid Resource Pack ID: resource_pack_id must be a positive integer."}},
      {"hourly pack: all three, in attribute order", NewSelfServiceHourlyResourcePackResource,
       {{"user_id", Int(-1)}, {"group_id", Int(0)}, {"resource_pack_id", Int(0)}},
       {"user_id: Invalid User ID: user_id must be a positive integer.",
        "group_id: Invalid Group ID: group_id must be a positive integer.",
        "resource_pack_id: Invalid Resource Pack ID: resource_pack_id must be a positive integer."}},
      {"hourly pack: unknown values unchecked", NewSelfServiceHourlyResourcePackResource,
       {{"user_id", unknown}, {"group_id", unknown}, {"resource_pack_id", Int(9)}}, {}},

      {"resource group profile: zero profile", NewSelfServiceResourceGroupProfileResource,
       {{"user_id", Int(3)}, {"group_id", Int(4)}, {"profile_id", Int(0)}},
       {"profile_id: Invalid Profile ID: profile_id must be a positive integer."}},
      {"resource group profile: all three", NewSelfServiceResourceGroupProfileResource,
       {{"user_id", Int(0)}, {"group_id", Int(-4)}, {"profile_id", Int(0)}},
       {"user_id: Invalid User ID: user_id must be a positive integer.",
        "group_id: Invalid Group ID: group_id must be a positive integer.",
        "profile_id: Invalid Profile ID: profile_id must be a positive integer."}},
      // The hourly twin sends whatever it is given.
      {"hourly group profile: nothing checked", NewSelfServiceHourlyGroupProfileResource,
       {{"user_id", Int(0)}, {"group_id", Int(-4)}, {"profile_id", Int(0)}}, {}},

      {"pack action: valid", NewSelfServicePackServersActionResource,
       {{"pack_id", Int(12)}, {"action", Str("unsuspend")}}, {}},
      {"pack action: both checks together", NewSelfServicePackServersActionResource,
       {{"pack_id", Int(0)}, {"action", Str("Suspend")}},
       {"pack_id: Invalid Pack ID: pack_id must be a positive integer.",
        "action: Invalid Pack Servers Action: action must be one of: suspend, unsuspend, delete. Got: \"Suspend\""}},
      {"pack action: the configured text is quoted with escapes", NewSelfServicePackServersActionResource,
       {{"pack_id", Int(1)}, {"action", Str("stop \"now\"\n")}},
       {"action: Invalid Pack Servers Action: action must be one of: suspend, unsuspend, delete. Got: "
        "\"stop \\\"now\\\"\\n\""}},
      {"pack action: unknown action unchecked", NewSelfServicePackServersActionResource,
       {{"pack_id", Int(1)}, {"action", unknown}}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Validate(c.make, c.config), c.want) << c.name;
  }
}

}  // namespace
}  // namespace mq::provider
