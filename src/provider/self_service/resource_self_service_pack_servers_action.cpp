// marquellon_self_service_pack_servers_action: suspends, unsuspends or
// deletes every server of a resource pack, once; a change of `triggers`
// repeats it. Destroying the resource undoes nothing.
#include "client/self_service.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/self_service/pack_servers.h"
#include "support/message_format.h"

namespace mq::provider {
namespace {

// PackID and Action say what is done to which pack. Triggers is never read in Create; it matters
// only through the plan, where a changed map causes the action to run again.
struct SelfServicePackServersActionResourceModel {
  tf::String ID;
  tf::Int64 PackID;
  tf::String Action;
  tf::Map<tf::String> Triggers;

  [[gnu::cold]] static const auto& Fields() {
    using M = SelfServicePackServersActionResourceModel;
    // The id and triggers rows come from shared helpers. The words accepted for action come from
    // PackServersActionWords(), so the list is not repeated here. A change of pack or action
    // forces replacement, which runs Create again with the new values.
    static const auto fields = tf::Fields(
        TriggerIDField(&M::ID, "The identifier for this pack servers action."),
        tf::Field("pack_id", &M::PackID, "The ID of the resource pack.")
            .Required()
            .Positive("Invalid Pack ID")
            .RequiresReplace(),
        tf::Field("action", &M::Action, kPackServersActionDescription)
            .Required()
            .OneOf(PackServersActionWords(), kInvalidPackServersActionSummary)
            .RequiresReplace(),
        TriggersField(&M::Triggers,
                      "A map of arbitrary strings that, when changed, will cause the action to be re-executed. "
                      "Works like `triggers` in `terraform_data`."));
    return fields;
  }
};

// Only the schema and Create are defined here; the other operations are inherited from
// TriggerResource.
class SelfServicePackServersActionResource final : public TriggerResource {
 public:
  SelfServicePackServersActionResource()
      : TriggerResource("_self_service_pack_servers_action", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<SelfServicePackServersActionResourceModel>(
        "Performs an action on all servers in a self-service resource pack. This is a trigger-style resource \u2014 "
        "the action is executed on create and can be re-triggered by changing the `triggers` attribute. Changing "
        "`pack_id` or `action` replaces the resource too, which performs the new action on the new pack's servers, "
        "so the state always names an action that was performed.");
  }

  // Performs the action and then records it. When SendPackServersAction returns false, the method
  // leaves without setting the state, so a failed action is not recorded as done; the helper gets
  // the diagnostics to report why.
  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    SelfServicePackServersActionResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    // The reference is tied to plan and must not outlive it. Setting plan.ID further down leaves
    // Action alone.
    const std::string& action = plan.Action.Get();
    const std::string pack = std::to_string(plan.PackID.Get());
    // An action unknown at validation that turns out to be none of the
    // words is refused: recording it as done would claim an action that
    // never ran.
    if (!SendPackServersAction(*client_, req.ctx, plan.PackID.Get(), action, resp.diagnostics)) return;
    // The identifier is made from the pack and the action word, for example from "12" and
    // "suspend", and only after the action went through.
    plan.ID = tf::String::Known(TriggerID({pack, action}));
    resp.diagnostics.Append(resp.state.Set(plan));
  }
};

}  // namespace

// Gives other files access to the class, which is hidden in the unnamed namespace.
std::unique_ptr<tf::Resource> NewSelfServicePackServersActionResource() {
  return std::make_unique<SelfServicePackServersActionResource>();
}

}  // namespace mq::provider
