// marquellon_self_service_pack_servers_action: suspends, unsuspends or
// deletes every server of a resource pack, once; a change of `triggers`
// repeats it. Destroying the resource undoes nothing.
#include "client/self_service.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "support/message_format.h"

namespace mq::provider {
namespace {

// The detail of a failure reads "Could not <action> servers for resource
// pack <id>: <error>".
struct PackServersAction {
  const char* action;
  Status (*call)(const client::Client&, const Context&, int64_t pack);
  const char* summary;
};

constexpr PackServersAction kActions[] = {
    {"suspend", &client::SuspendResourcePackServers, "Error Suspending Pack Servers"},
    {"unsuspend", &client::UnsuspendResourcePackServers, "Error Unsuspending Pack Servers"},
    {"delete", &client::DeleteResourcePackServers, "Error Deleting Pack Servers"},
};

std::vector<std::string> ActionWords() {
  std::vector<std::string> words;
  for (const auto& a : kActions) words.emplace_back(a.action);
  return words;
}

const PackServersAction* FindAction(const std::string& action) {
  for (const auto& a : kActions) {
    if (action == a.action) return &a;
  }
  return nullptr;
}

constexpr const char* kInvalidActionSummary = "Invalid Pack Servers Action";

std::string InvalidActionDetail(const std::string& action) {
  return "action must be one of: suspend, unsuspend, delete. Got: " + message_format::Quote(action);
}

struct SelfServicePackServersActionResourceModel {
  tf::String ID;
  tf::Int64 PackID;
  tf::String Action;
  tf::Map<tf::String> Triggers;

  [[gnu::cold]] static const auto& Fields() {
    using M = SelfServicePackServersActionResourceModel;
    static const auto fields = tf::Fields(
        TriggerIDField(&M::ID, "The identifier for this pack servers action."),
        tf::Field("pack_id", &M::PackID, "The ID of the resource pack.").Required().Positive("Invalid Pack ID"),
        tf::Field("action", &M::Action,
                  "The action to perform on the pack servers. Must be one of: `suspend`, `unsuspend`, `delete`.")
            .Required()
            .OneOf(ActionWords(), kInvalidActionSummary),
        TriggersField(&M::Triggers,
                      "A map of arbitrary strings that, when changed, will cause the action to be re-executed. "
                      "Works like `triggers` in `terraform_data`."));
    return fields;
  }
};

class SelfServicePackServersActionResource final : public TriggerResource {
 public:
  SelfServicePackServersActionResource()
      : TriggerResource("_self_service_pack_servers_action", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<SelfServicePackServersActionResourceModel>(
        "Performs an action on all servers in a self-service resource pack. This is a trigger-style resource \u2014 "
        "the action is executed on create and can be re-triggered by changing the `triggers` attribute.");
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    SelfServicePackServersActionResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    const std::string& action = plan.Action.Get();
    const std::string pack = std::to_string(plan.PackID.Get());
    const PackServersAction* a = FindAction(action);
    if (a == nullptr) {
      // Only possible when the action was unknown at validation. Recording
      // it as done would claim an action that never ran.
      resp.diagnostics.AddAttributeError(tf::Path::Root("action"), kInvalidActionSummary,
                                         InvalidActionDetail(action));
      return;
    }
    auto r = a->call(*client_, req.ctx, plan.PackID.Get());
    if (!r) {
      resp.diagnostics.AddError(a->summary, std::string("Could not ") + a->action + " servers for resource pack " +
                                                pack + ": " + r.error().message());
      return;
    }
    plan.ID = tf::String::Known(TriggerID({pack, action}));
    resp.diagnostics.Append(resp.state.Set(plan));
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewSelfServicePackServersActionResource() {
  return std::make_unique<SelfServicePackServersActionResource>();
}

}  // namespace mq::provider
