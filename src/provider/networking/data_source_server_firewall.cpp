// marquellon_server_firewall data source: the firewall of one network
// interface of a server, read only.
#include "client/networking.h"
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
  // Both the schema and the transfer between model and state rest on these names; enabled and
  // rules are computed, so Read must fill them before Set.
  [[gnu::cold]] static const auto& Fields() {
    using M = ServerFirewallDataSourceModel;
    static const auto fields = tf::Fields(
        tf::Field("server_id", &M::ServerID, "The server ID to read firewall information for.").Required(),
        // No schema default: Read fills in eth0, so an empty name is treated like a missing one.
        tf::Field("interface_name", &M::InterfaceName, "The network interface name. Defaults to `eth0`.")
            .Optional()
            .Computed(),
        tf::Field("enabled", &M::Enabled, "Whether the firewall is enabled.").Computed(),
        tf::Field("rules", &M::Rules, "The firewall rules.").Computed());
    return fields;
  }
};

class ServerFirewallDataSource final : public DataSourceBase {
 public:
  ServerFirewallDataSource() : DataSourceBase("_server_firewall", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerFirewallDataSourceModel>(
        "Use this data source to read firewall information for a Marquellon server.");
  }

  // Settles the interface name first, because the request and the state must both use the same
  // one, then copies the panel's answer into the computed attributes.
  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServerFirewallDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // Get is called on a known value alone; a null or unknown name becomes empty here and takes
    // the default on the next line.
    std::string iface = m.InterfaceName.IsKnown() ? m.InterfaceName.Get() : std::string();
    if (iface.empty()) iface = "eth0";
    // Stores the name actually used: with the attribute omitted or set to "", the state shows
    // "eth0", while "eth1" stays "eth1".
    m.InterfaceName = tf::String::Known(iface);
    auto firewall = client::GetServerFirewall(*client_, req.ctx, m.ServerID.Get(), iface);
    if (!firewall) {
      AddCallError(resp.diagnostics, firewall.error(), {"Error Reading Server Firewall", ""},
                   {"Error Parsing Server Firewall Response", ""});
      return;
    }
    m.Enabled = tf::Bool::Known(firewall->Enabled);
    // Keeps the panel's order, so rules that come back in another order show up as a changed list;
    // a firewall without rules gives an empty, known list and not null.
    m.Rules = FirewallRulesFromAPI(firewall->Rules);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServerFirewallDataSource() { return std::make_unique<ServerFirewallDataSource>(); }

}  // namespace mq::provider
