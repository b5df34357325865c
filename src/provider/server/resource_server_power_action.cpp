// marquellon_server_power_action: runs one power action when created and
// again whenever `triggers` changes; it keeps no link to the power state.
#include <algorithm>
#include <array>
#include <string_view>

#include "provider/common.h"
#include "provider/constructors.h"
#include "support/gofmt.h"

namespace mq::provider {
namespace {

constexpr std::array<std::string_view, 4> kPowerActions = {"boot", "shutdown", "restart", "poweroff"};

struct ServerPowerActionResourceModel {
  tf::String ID;
  tf::Int64 ServerID;
  tf::String Action;
  tf::Map<tf::String> Triggers;  // values may be unknown until apply

  static auto Fields() {
    using M = ServerPowerActionResourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("server_id", &M::ServerID),
                           tf::Field("action", &M::Action), tf::Field("triggers", &M::Triggers));
  }
};

class ServerPowerActionResource final : public TriggerResource, public tf::ResourceWithValidateConfig {
 public:
  ServerPowerActionResource() : TriggerResource("_server_power_action", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema(
        "Performs a power action on a Marquellon server. This is a trigger-style resource — the action is executed "
        "on create and can be re-triggered by changing the `triggers` attribute.",
        {
            TriggerIDAttr("The identifier for this power action."),
            Attr::Int64("server_id", "The ID of the server to perform the power action on.").Required(),
            Attr::String("action",
                         "The power action to perform. Must be one of: `boot`, `shutdown`, `restart`, `poweroff`.")
                .Required(),
            TriggersAttr("A map of arbitrary strings that, when changed, will cause the power action to be "
                         "re-executed. Works like `triggers` in `terraform_data`."),
        });
  }

  void ValidateConfig(const tf::ValidateConfigRequest& req, tf::ValidateConfigResponse& resp) override {
    ServerPowerActionResourceModel config;
    resp.diagnostics.Append(req.config.Get(config));
    if (resp.diagnostics.HasError()) return;
    ValidatePositive(config.ServerID, "server_id", "Invalid Server ID", resp.diagnostics);
    if (config.Action.IsKnown() &&
        std::find(kPowerActions.begin(), kPowerActions.end(), config.Action.Get()) == kPowerActions.end()) {
      resp.diagnostics.AddAttributeError(
          tf::Path::Root("action"), "Invalid Power Action",
          "action must be one of: boot, shutdown, restart, poweroff. Got: " + gofmt::Quote(config.Action.Get()));
    }
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    ServerPowerActionResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    const int64_t serverID = plan.ServerID.Get();
    const std::string& action = plan.Action.Get();
    // An action that was unknown at validation time arrives here unchecked;
    // escaping keeps it inside its one path segment (the four valid words
    // are unchanged by it).
    auto r = client_->Post(req.ctx, "/servers/" + std::to_string(serverID) + "/power/" + PathSegment(action));
    if (!r) {
      resp.diagnostics.AddError("Error Performing Server Power Action",
                                "Could not perform power action " + gofmt::Quote(action) + " on server " +
                                    std::to_string(serverID) + ": " + r.error().message());
      return;
    }
    plan.ID = tf::String::Known(TriggerID({std::to_string(serverID), action}));
    resp.diagnostics.Append(resp.state.Set(plan));
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewServerPowerActionResource() { return std::make_unique<ServerPowerActionResource>(); }

}  // namespace mq::provider
