// The firewall rule element shared by the firewall resource and data source.
#pragma once

#include <vector>

#include "client/networking.h"
#include "framework/model.h"

namespace mq::provider {

struct FirewallRuleModel {
  tf::String Action;
  tf::String Direction;
  tf::String Protocol;
  tf::String Port;
  tf::String IP;

  static auto Fields() {
    using M = FirewallRuleModel;
    return std::make_tuple(tf::Field("action", &M::Action), tf::Field("direction", &M::Direction),
                           tf::Field("protocol", &M::Protocol), tf::Field("port", &M::Port),
                           tf::Field("ip", &M::IP));
  }
};

// The panel's rules as a known list, in the order received.
inline tf::List<FirewallRuleModel> FirewallRulesFromAPI(const std::vector<client::FirewallRule>& api) {
  std::vector<FirewallRuleModel> rules;
  rules.reserve(api.size());
  for (const auto& r : api) {
    rules.push_back({tf::String::Known(r.Action), tf::String::Known(r.Direction), tf::String::Known(r.Protocol),
                     tf::String::Known(r.Port), tf::String::Known(r.IP)});
  }
  return tf::List<FirewallRuleModel>::Known(std::move(rules));
}

}  // namespace mq::provider
