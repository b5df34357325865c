// marquellon_server_firewall data source: the firewall of one network
// interface of a server, read only.
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/networking/firewall_rule.h"

namespace mq::provider {
namespace {

struct ServerFirewallDataSourceModel {
  tf::Int64 ServerID;
  tf::String InterfaceName;
  tf::Bool Enabled;
  tf::List<FirewallRuleModel> Rules;
  static auto Fields() {
    using M = ServerFirewallDataSourceModel;
    return std::make_tuple(tf::Field("server_id", &M::ServerID), tf::Field("interface_name", &M::InterfaceName),
                           tf::Field("enabled", &M::Enabled), tf::Field("rules", &M::Rules));
  }
};

class ServerFirewallDataSource final : public DataSourceBase {
 public:
  ServerFirewallDataSource() : DataSourceBase("_server_firewall", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema(
        "Use this data source to read firewall information for a Marquellon server.",
        {
            Attr::Int64("server_id", "The server ID to read firewall information for.").Required(),
            // No schema default: Read fills in eth0, so an empty name is treated like a missing one.
            Attr::String("interface_name", "The network interface name. Defaults to `eth0`.").Optional().Computed(),
            Attr::Bool("enabled", "Whether the firewall is enabled.").Computed(),
            Attr::NestedList(
                "rules", "The firewall rules.",
                {Attr::String("action", "The action for the rule (e.g. `accept`, `drop`).").Computed(),
                 Attr::String("direction", "The direction for the rule (e.g. `in`, `out`).").Computed(),
                 Attr::String("protocol", "The protocol for the rule (e.g. `tcp`, `udp`).").Computed(),
                 Attr::String("port", "The port or port range for the rule.").Computed(),
                 Attr::String("ip", "The IP address or CIDR for the rule.").Computed()})
                .Computed(),
        });
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServerFirewallDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    std::string iface = m.InterfaceName.IsKnown() ? m.InterfaceName.Get() : std::string();
    if (iface.empty()) iface = "eth0";
    m.InterfaceName = tf::String::Known(iface);
    auto firewall = GetRecord<client::FirewallResponse>(
        req.ctx, *client_, "/servers/" + std::to_string(m.ServerID.Get()) + "/firewall/" + PathSegment(iface),
        "Error Reading Server Firewall", "Error Parsing Server Firewall Response", resp.diagnostics);
    if (!firewall) return;
    m.Enabled = tf::Bool::Known(firewall->Data.Enabled);
    m.Rules = FirewallRulesFromAPI(firewall->Data.Rules);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServerFirewallDataSource() { return std::make_unique<ServerFirewallDataSource>(); }

}  // namespace mq::provider
