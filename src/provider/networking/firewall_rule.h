// The firewall rule element shared by the firewall resource and data source.
#pragma once

#include <vector>

#include "client/networking.h"
#include "framework/model.h"

namespace mq::provider {

// Every attribute is required in the resource's configured rules; in the
// data source's computed list they are all computed.
struct FirewallRuleModel {
  tf::String Action;
  tf::String Direction;
  tf::String Protocol;
  tf::String Port;
  tf::String IP;

  [[gnu::cold]] static const auto& Fields() {
    using M = FirewallRuleModel;
    static const auto fields = tf::Fields(
        tf::Field("action", &M::Action, "The action for the rule (e.g. `accept`, `drop`).").Required(),
        tf::Field("direction", &M::Direction, "The direction for the rule (e.g. `in`, `out`).").Required(),
        tf::Field("protocol", &M::Protocol, "The protocol for the rule (e.g. `tcp`, `udp`).").Required(),
        tf::Field("port", &M::Port, "The port or port range for the rule.").Required(),
        tf::Field("ip", &M::IP, "The IP address or CIDR for the rule.").Required());
    return fields;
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
