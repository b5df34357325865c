// marquellon_server_firewall (list): the enabled firewalls of one network
// interface, on one server or on every server, for `terraform query`.
#include "client/networking.h"
#include "client/server.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/server/servers_to_list.h"

namespace mq::provider {
namespace {

// Walks the chosen servers and offers the enabled firewalls it finds for import. List reads the
// two optional filters into the model, has ServersToList fill the servers to visit, then asks the
// panel for the firewall of the same interface on each in turn. An enabled one goes to the stream
// at once as an identity and a display name, so a failure further on ends the list after earlier
// results have gone out.
struct ServerFirewallListResourceModel {
  tf::Int64 ServerID;
  tf::String InterfaceName;
  [[gnu::cold]] static const auto& Fields() {
    using M = ServerFirewallListResourceModel;
    static const auto fields = tf::Fields(
        tf::Field("server_id", &M::ServerID, "Only the firewall of this server ID. Defaults to every server.")
            .Optional()
            .Positive("Invalid Server ID"),
        tf::Field("interface_name", &M::InterfaceName, "The network interface name. Defaults to `eth0`.")
            .Optional()
            .NotEmpty());
    return fields;
  }
};

class ServerFirewallListResource final : public ListResourceBase {
 public:
  ServerFirewallListResource() : ListResourceBase("_server_firewall", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerFirewallListResourceModel>(
        "Lists the enabled firewalls of Marquellon servers, to import them as `marquellon_server_firewall`.");
  }

  void List(const tf::ListRequest& req, tf::ListStream& stream, tf::ListResponse& resp) override {
    ServerFirewallListResourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // The field has no schema default, so a null or unknown name gets its fallback here.
    const std::string iface = m.InterfaceName.IsKnown() ? m.InterfaceName.Get() : "eth0";
    std::vector<client::ServerData> servers;
    if (!ServersToList(*client_, req.ctx, m.ServerID, servers, resp.diagnostics)) return;
    for (const auto& s : servers) {
      auto fw = client::GetServerFirewall(*client_, req.ctx, s.ID, iface);
      if (!fw) {
        // A server without that interface, or gone since it was listed.
        if (IsNotFound(fw.error())) continue;
        AddCallError(resp.diagnostics, fw.error(), {"Error reading server firewall", ""},
                     {"Error parsing firewall response", ""});
        return;
      }
      // A disabled firewall is passed over because the resource's Read drops a disabled one from
      // the state.
      if (!fw->Enabled) continue;
      // The ID stands in for an empty name: an unnamed server 42 shows as `42 eth0`.
      const std::string server = s.Name.empty() ? std::to_string(s.ID) : s.Name;
      // Once Send returns false the walk ends, and the remaining servers cost no call.
      if (!stream.Send({{{"server_id", tf::Value::Int(s.ID)}, {"interface_name", tf::Value::String(iface)}},
                        server + " " + iface})) {
        return;
      }
    }
  }
};

}  // namespace

std::unique_ptr<tf::ListResource> NewServerFirewallListResource() {
  return std::make_unique<ServerFirewallListResource>();
}

}  // namespace mq::provider
