// marquellon_server_firewall: the firewall of one network interface of a
// server. Creating enables it and installs the configured rules, updating
// replaces the whole rule set, destroying disables it (the rules stay in the
// panel). Without `rules` the resource leaves the rules to the panel.
// Another server or interface is another firewall: changing either replaces
// the resource, so the old one is disabled rather than left filtering.
#include <optional>
#include <vector>

#include "client/networking.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/networking/firewall_rule.h"
#include "support/message_format.h"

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
        tf::Field("rules", &M::Rules,
                  "The firewall rules. A configured list, empty included, is the whole rule set: it is installed "
                  "at create and restored whenever the panel's rules differ. Left out, the rules are not managed: "
                  "whatever the panel holds stays, and the state records `rules` as null.")
            .Optional());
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
                                     public tf::ResourceWithIdentity,
                                     public tf::ResourceWithModifyPlan {
 public:
  ServerFirewallResource() : ResourceBase("_server_firewall", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerFirewallResourceModel>(
        "Manages a Marquellon server firewall.\n\n"
        "Creating the resource enables the firewall of `interface_name` on the server and, when `rules` is "
        "configured (an empty list included), sets exactly those rules; destroying it disables the firewall and "
        "leaves its rules in the panel. Without `rules` the provider does not manage the rules.\n\n"
        "Do not set `lifecycle { create_before_destroy = true }` on this resource: a server has one firewall per "
        "interface, so a replacement's new and old objects are the same panel firewall, and the old object's "
        "destroy, which then runs last, disables the firewall the new object has just enabled. A create that finds "
        "the firewall enabled already (the plan of a new resource, or the apply) warns about it.");
  }

  tf::IdentitySchema GetIdentitySchema() override {
    return tf::IdentityOf<ServerFirewallResourceModel>(0, {"server_id",
                                                           {"interface_name", "The network interface name."}});
  }

  // Import ID `server_id/interface_name`; Read fetches the rules.
  void ImportState(const tf::ImportStateRequest& req, tf::ImportStateResponse& resp) override {
    ImportComposite(req.id, '/', {{"server_id", "Could not parse server ID "}, {"interface_name"}}, resp);
  }

  // A create over a firewall the panel already has enabled takes it over.
  // When that firewall is the one of the object being replaced, the
  // replacement runs with create_before_destroy: the old object's destroy,
  // which comes last, disables what this one describes. The protocol tells
  // a provider nothing of lifecycle settings (and the CLI shows no warning
  // from the plan of a replacement's create), so the create says so where
  // it finds the firewall enabled: the plan of a new resource, and the
  // apply. A panel that cannot be asked (say, an endpoint not known yet)
  // leaves the plan as it is.
  void ModifyPlan(const tf::ModifyPlanRequest& req, tf::ModifyPlanResponse& resp) override {
    if (!req.state.IsNull() || req.plan.IsNull()) return;
    ServerFirewallResourceModel plan;
    if (req.plan.Get(plan).HasError() || !plan.ServerID.IsKnown() || !plan.InterfaceName.IsKnown() ||
        plan.InterfaceName.Get().empty()) {
      return;
    }
    if (EnabledAlready(req.ctx, plan)) WarnEnabledAlready(plan, resp.diagnostics);
  }

  bool EnabledAlready(const Context& ctx, const ServerFirewallResourceModel& m) const {
    auto fw = client::GetServerFirewall(*client_, ctx, m.ServerID.Get(), m.InterfaceName.Get());
    return fw && fw->Enabled;
  }

  static void WarnEnabledAlready(const ServerFirewallResourceModel& m, tf::Diagnostics& diags) {
    diags.AddWarning(
        "Firewall Already Enabled in the Panel",
        "The firewall of interface " + message_format::Quote(m.InterfaceName.Get()) + " on server " +
            std::to_string(m.ServerID.Get()) +
            " was enabled in the panel already: by another resource, outside Terraform, or by the object this "
            "one replaces. This resource takes it over" +
            (m.Rules.IsNull() ? "" : " and sets its rules as configured") +
            ". A server has one firewall per interface: with lifecycle { create_before_destroy = true } the "
            "replaced object's destroy runs after this create and disables the very firewall this resource "
            "describes (the next plan then creates it again), so leave create_before_destroy unset on "
            "marquellon_server_firewall.");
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

    const bool enabledAlready = EnabledAlready(req.ctx, plan);
    auto enabled = client::EnableServerFirewall(*client_, req.ctx, serverID, *iface);
    if (!enabled) {
      resp.diagnostics.AddError("Error enabling server firewall", enabled.error().message());
      return;
    }
    // From here on the firewall is enabled in the panel: whatever fails, the
    // state records it together with the error, so the CLI keeps it tainted
    // and the next apply disables it and creates it again.
    plan.ID = FirewallID(plan);
    // A configured list is the whole rule set, even an empty one: the panel
    // may still hold rules from before (a destroy keeps them).
    auto rules = ExtractRules(plan, resp.diagnostics);
    if (!resp.diagnostics.HasError() && rules) {
      auto set = client::SetServerFirewallRules(*client_, req.ctx, serverID, *iface, {rules});
      if (!set) resp.diagnostics.AddError("Error setting firewall rules", set.error().message());
    }
    if (enabledAlready) WarnEnabledAlready(plan, resp.diagnostics);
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
      ReadFailed(req.ctx, *client_, fw.error(), {"Error reading server firewall", ""},
                 {"Error parsing firewall response", ""}, resp);
      return;
    }
    // A disabled firewall is one this resource no longer manages; the next
    // apply enables it again.
    if (!fw->Enabled) {
      resp.state.RemoveResource();
      return;
    }
    // Null rules are not managed: what the panel holds is none of the
    // state's business. Managed rules read as the panel reports them, and so
    // do the rules of a firewall just imported (no identifier yet), which
    // has rules unless the panel holds none.
    const bool imported = state.ID.IsNull();
    if (!state.Rules.IsNull() || (imported && !fw->Rules.empty())) state.Rules = FirewallRulesFromAPI(fw->Rules);
    state.ID = FirewallID(state);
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
    // resource). The whole set is sent every time; rules no longer
    // configured are left to the panel as they are.
    if (rules) {
      auto set = client::SetServerFirewallRules(*client_, req.ctx, plan.ServerID.Get(), *iface, {rules});
      if (!set) {
        resp.diagnostics.AddError("Error updating firewall rules", set.error().message());
        return;
      }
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
    DeletedUnlessFailed(req.ctx, *client_, r, {"Error disabling server firewall", ""}, resp.diagnostics);
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewServerFirewallResource() { return std::make_unique<ServerFirewallResource>(); }

}  // namespace mq::provider
