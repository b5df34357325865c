// marquellon_self_service_pack_servers (action): suspends, unsuspends or
// deletes every server of a resource pack, each time the action is invoked.
// The request and its errors are those of
// marquellon_self_service_pack_servers_action.
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/self_service/pack_servers.h"

namespace mq::provider {
namespace {

// The schema refuses a pack ID that is not positive and an action outside the list, so a
// configuration with known values is checked before Invoke sends anything.
struct SelfServicePackServersActionModel {
  tf::Int64 PackID;
  tf::String Action;

  [[gnu::cold]] static const auto& Fields() {
    using M = SelfServicePackServersActionModel;
    // The allowed words come from the table that SendPackServersAction searches, which keeps
    // validation and sending in agreement.
    static const auto fields = tf::Fields(
        tf::Field("pack_id", &M::PackID, "The ID of the resource pack.").Required().Positive("Invalid Pack ID"),
        tf::Field("action", &M::Action, kPackServersActionDescription)
            .Required()
            .OneOf(PackServersActionWords(), kInvalidPackServersActionSummary));
    return fields;
  }
};

// An action has no state to compare with: two invocations with the same configuration send the
// request twice.
class SelfServicePackServersAction final : public ActionBase {
 public:
  SelfServicePackServersAction() : ActionBase("_self_service_pack_servers", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<SelfServicePackServersActionModel>(
        "Suspends, unsuspends or deletes all servers of a self-service resource pack each time the action is "
        "invoked.");
  }

  void Invoke(const tf::InvokeActionRequest& req, tf::InvokeActionResponse& resp) override {
    SelfServicePackServersActionModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    const std::string pack = std::to_string(m.PackID.Get());
    // On false the diagnostics already hold the error, so nothing is added here and no progress is
    // reported.
    if (!SendPackServersAction(*client_, req.ctx, m.PackID.Get(), m.Action.Get(), resp.diagnostics)) return;
    // Sent only after the request succeeded. It tells that the panel took the request; nothing
    // here waits for the servers themselves.
    resp.progress("The panel accepted " + m.Action.Get() + " for the servers of resource pack " + pack);
  }
};

}  // namespace

std::unique_ptr<tf::Action> NewSelfServicePackServersAction() {
  return std::make_unique<SelfServicePackServersAction>();
}

}  // namespace mq::provider
