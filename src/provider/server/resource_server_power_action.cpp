// marquellon_server_power_action: runs one power action when created and
// again whenever `triggers` changes; it keeps no link to the power state.
#include "client/server.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/server/server_operations.h"
#include "support/message_format.h"

namespace mq::provider {
namespace {

// Runs a power action through Create and records which server and action it was run for. The
// model's field table makes a change of server or action a replacement, which brings control back
// to Create. The state is written after the action has been sent, so it does not name an action
// that failed to send. Beyond the schema and Create, behaviour comes from the TriggerResource
// base.
struct ServerPowerActionResourceModel {
  tf::String ID;
  tf::Int64 ServerID;
  tf::String Action;
  tf::Map<tf::String> Triggers;  // values may be unknown until apply

  [[gnu::cold]] static const auto& Fields() {
    using M = ServerPowerActionResourceModel;
    // The action is checked against PowerActionWords() during validation, so an unlisted word is
    // reported before Create would pass it to the panel.
    static const auto fields = tf::Fields(
        TriggerIDField(&M::ID, "The identifier for this power action."),
        tf::Field("server_id", &M::ServerID, "The ID of the server to perform the power action on.")
            .Required()
            .Positive("Invalid Server ID")
            .RequiresReplace(),
        tf::Field("action", &M::Action, kPowerActionDescription)
            .Required()
            .OneOf(PowerActionWords(), "Invalid Power Action")
            .RequiresReplace(),
        TriggersField(&M::Triggers,
                      "A map of arbitrary strings that, when changed, will cause the power action to "
                      "be re-executed. Works like `triggers` in `terraform_data`."));
    return fields;
  }
};

class ServerPowerActionResource final : public TriggerResource {
 public:
  ServerPowerActionResource() : TriggerResource("_server_power_action", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerPowerActionResourceModel>(
        "Performs a power action on a Marquellon server. This is a trigger-style resource — the action is executed "
        "on create and can be re-triggered by changing the `triggers` attribute. Changing `server_id` or `action` "
        "replaces the resource too, which performs the new action on the new server, so the state always names "
        "an action that was performed.");
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    ServerPowerActionResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    const int64_t serverID = plan.ServerID.Get();
    // A reference into `plan`, valid to the end of the method because only plan.ID is assigned
    // afterwards.
    const std::string& action = plan.Action.Get();
    // On failure the diagnostics hold the reason and no state is set. `triggers` takes no part in
    // the request; its values only travel from plan to state, where the next plan compares them.
    if (!SendPowerAction(*client_, req.ctx, serverID, action, resp.diagnostics)) return;
    // Built from the server's number and the action word, for server 42 the text "42" plus the
    // action, and only after the send succeeded.
    plan.ID = tf::String::Known(TriggerID({std::to_string(serverID), action}));
    resp.diagnostics.Append(resp.state.Set(plan));
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewServerPowerActionResource() { return std::make_unique<ServerPowerActionResource>(); }

}  // namespace mq::provider
