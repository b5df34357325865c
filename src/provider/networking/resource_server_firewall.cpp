// marquellon_server_firewall: the firewall of one network interface of a
// server. Creating enables it and installs the rules, updating replaces the
// whole rule set, destroying disables it (the rules stay in the panel).
// Another server or interface is another firewall: changing either replaces
// the resource, so the old one is disabled rather than left filtering.
#include <optional>
#include <vector>

#include "client/networking.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/networking/firewall_rule.h"

namespace mq::provider {
namespace {

struct ServerFirewallResourceModel {
  tf::String ID;
  tf::Int64 ServerID;
  tf::String InterfaceName;
  tf::List<FirewallRuleModel> Rules;

  [[gnu::cold]] static const auto& Fields() {
    using M = ServerFirewallResourceModel;
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "Composite identifier in the format `server_id/interface_name`.")
            .Computed()
            .UseStateForUnknown(),
        tf::Field("server_id", &M::ServerID, "The ID of the server.").Required().RequiresReplace(),
        tf::Field("interface_name", &M::InterfaceName, "The network interface name. Defaults to `eth0`.")
            .Optional()
            .Computed()
            .Default(tf::Value::String("eth0"))
            .NotEmpty()
            .RequiresReplace(),
        tf::Field("rules", &M::Rules, "The firewall rules.").Optional());
    return fields;
  }
};

// The interface name the firewall's calls escape into their paths; the
// identifier keeps it as written. Nothing when the name is empty (the
// diagnostic names it), so no request goes out.
std::optional<std::string> InterfaceName(const ServerFirewallResourceModel& m, tf::Diagnostics& diags) {
  if (!UsableIdentifier(m.InterfaceName, "interface_name", diags)) return std::nullopt;
  return m.InterfaceName.Get();
}

tf::String FirewallID(const ServerFirewallResourceModel& m) {
  return tf::String::Known(std::to_string(m.ServerID.Get()) + "/" + m.InterfaceName.Get());
}

class ServerFirewallResource final : public ResourceBase,
                                     public tf::ResourceWithImportState,
                                     public tf::ResourceWithIdentity {
 public:
  ServerFirewallResource() : ResourceBase("_server_firewall", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerFirewallResourceModel>("Manages a Marquellon server firewall.");
  }

  tf::IdentitySchema GetIdentitySchema() override {
    using tf::Attr;
    return tf::IdentitySchema(0, {Attr::Int64("server_id", "The ID of the server.").Required(),
                                  Attr::String("interface_name", "The network interface name.").Required()});
  }

  // Import ID `server_id/interface_name`; Read fetches the rules.
  void ImportState(const tf::ImportStateRequest& req, tf::ImportStateResponse& resp) override {
    std::vector<std::string> parts;
    if (!SplitImportID(req.id, '/', 2, "server_id/interface_name", parts, resp.diagnostics)) return;
    int64_t serverID = 0;
    if (!ParseImportID(parts[0], "Could not parse server ID ", " as an integer: ", serverID, resp.diagnostics))
      return;
    resp.diagnostics.Append(resp.state.SetAttribute("server_id", tf::Int64::Known(serverID)));
    resp.diagnostics.Append(resp.state.SetAttribute("interface_name", tf::String::Known(parts[1])));
  }

  // The configured rules as API records: none when `rules` is null or
  // unknown, an empty list for a known empty list.
  std::optional<std::vector<client::FirewallRule>> ExtractRules(const ServerFirewallResourceModel& m,
                                                                tf::Diagnostics& diags) const {
    if (!m.Rules.IsKnown()) return std::nullopt;
    std::vector<client::FirewallRule> out;
    out.reserve(m.Rules.Get().size());
    for (const auto& r : m.Rules.Get()) {
      out.push_back({r.Action.Get(), r.Direction.Get(), r.Protocol.Get(), r.Port.Get(), r.IP.Get()});
    }
    return out;
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    ServerFirewallResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;
    auto iface = InterfaceName(plan, resp.diagnostics);
    if (!iface) return;
    const int64_t serverID = plan.ServerID.Get();

    auto enabled = client::EnableServerFirewall(*client_, req.ctx, serverID, *iface);
    if (!enabled) {
      resp.diagnostics.AddError("Error enabling server firewall", enabled.error().message());
      return;
    }
    // From here on the firewall is enabled in the panel: whatever fails, the
    // state records it together with the error, so the CLI keeps it tainted
    // and the next apply disables it and creates it again.
    plan.ID = FirewallID(plan);
    auto rules = ExtractRules(plan, resp.diagnostics);
    if (!resp.diagnostics.HasError() && rules && !rules->empty()) {
      auto set = client::SetServerFirewallRules(*client_, req.ctx, serverID, *iface, {rules});
      if (!set) resp.diagnostics.AddError("Error setting firewall rules", set.error().message());
    }
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    ServerFirewallResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;
    auto iface = InterfaceName(state, resp.diagnostics);
    if (!iface) return;

    auto fw = client::GetServerFirewall(*client_, req.ctx, state.ServerID.Get(), *iface);
    if (!fw) {
      if (IsNotFound(fw.error())) {
        resp.state.RemoveResource();
        return;
      }
      AddCallError(resp.diagnostics, fw.error(), {"Error reading server firewall", ""},
                   {"Error parsing firewall response", ""});
      return;
    }
    // A disabled firewall is one this resource no longer manages; the next
    // apply enables it again.
    if (!fw->Enabled) {
      resp.state.RemoveResource();
      return;
    }
    state.ID = FirewallID(state);
    // A firewall configured without rules reports none: null stays null, or
    // every plan would show the empty list going back to null. A configured
    // empty list (or rules removed in the panel) reads as the empty list.
    if (!(state.Rules.IsNull() && fw->Rules.empty())) state.Rules = FirewallRulesFromAPI(fw->Rules);
    resp.diagnostics.Append(resp.state.Set(state));
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    ServerFirewallResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    auto iface = InterfaceName(plan, resp.diagnostics);
    if (!iface) return;
    auto rules = ExtractRules(plan, resp.diagnostics);
    if (resp.diagnostics.HasError()) return;
    // Only the rules change in place (server and interface replace the
    // resource). The whole set is sent every time; no rules at all goes out
    // as null.
    auto set = client::SetServerFirewallRules(*client_, req.ctx, plan.ServerID.Get(), *iface, {rules});
    if (!set) {
      resp.diagnostics.AddError("Error updating firewall rules", set.error().message());
      return;
    }
    plan.ID = FirewallID(plan);
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    ServerFirewallResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;
    auto iface = InterfaceName(state, resp.diagnostics);
    if (!iface) return;
    auto r = client::DisableServerFirewall(*client_, req.ctx, state.ServerID.Get(), *iface);
    if (!r && !IsNotFound(r.error()))
      resp.diagnostics.AddError("Error disabling server firewall", r.error().message());
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewServerFirewallResource() { return std::make_unique<ServerFirewallResource>(); }

}  // namespace mq::provider
