// marquellon_server_power (action): one power action on a server, each time
// the action is invoked. The request and its errors are those of
// marquellon_server_power_action, which keeps a record in the state.
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/server/server_operations.h"

namespace mq::provider {
namespace {

// Sends one power action to one server for each invocation. Invoke decodes the configuration into
// the model, passes the server ID and the action word to SendPowerAction together with the
// response's diagnostics, and reports progress before and after that call. The model's field table
// is also what the schema is built from, so the names that are documented and the names that are
// decoded cannot drift apart. Nothing is kept between invocations.
struct ServerPowerActionModel {
  tf::Int64 ServerID;
  tf::String Action;

  [[gnu::cold]] static const auto& Fields() {
    using M = ServerPowerActionModel;
    // Built once, on the first call, and shared afterwards. The accepted words come from
    // PowerActionWords(), so this table holds no list of its own to keep in step.
    static const auto fields = tf::Fields(tf::Field("server_id", &M::ServerID,
                                                    "The ID of the server to perform the power action on.")
                                              .Required()
                                              .Positive("Invalid Server ID"),
                                          tf::Field("action", &M::Action, kPowerActionDescription)
                                              .Required()
                                              .OneOf(PowerActionWords(), "Invalid Power Action"));
    return fields;
  }
};

class ServerPowerAction final : public ActionBase {
 public:
  ServerPowerAction() : ActionBase("_server_power", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerPowerActionModel>(
        "Performs a power action (boot, shut down, restart or power off) on a Marquellon server each time the "
        "action is invoked.");
  }

  void Invoke(const tf::InvokeActionRequest& req, tf::InvokeActionResponse& resp) override {
    ServerPowerActionModel m;
    // Get reports through the diagnostics, so the error check has to stand before the first use of
    // a field.
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    const int64_t serverID = m.ServerID.Get();
    const std::string& action = m.Action.Get();
    resp.progress("Sending " + action + " to server " + std::to_string(serverID));
    // A false return ends the invocation here, so the "accepted" message follows only a send that
    // succeeded.
    if (!SendPowerAction(*client_, req.ctx, serverID, action, resp.diagnostics)) return;
    resp.progress("Server " + std::to_string(serverID) + " accepted " + action);
  }
};

}  // namespace

std::unique_ptr<tf::Action> NewServerPowerAction() { return std::make_unique<ServerPowerAction>(); }

}  // namespace mq::provider
