// marquellon_self_service_pack_servers_action: suspends, unsuspends or
// deletes every server of a resource pack, once; a change of `triggers`
// repeats it. Destroying the resource undoes nothing.
#include "provider/common.h"
#include "provider/constructors.h"
#include "support/gofmt.h"

namespace mq::provider {
namespace {

struct SelfServicePackServersActionResourceModel {
  tf::String ID;
  tf::Int64 PackID;
  tf::String Action;
  tf::Map<tf::String> Triggers;

  static auto Fields() {
    using M = SelfServicePackServersActionResourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("pack_id", &M::PackID), tf::Field("action", &M::Action),
                           tf::Field("triggers", &M::Triggers));
  }
};

// The detail of a failure reads "Could not <action> servers for resource
// pack <id>: <error>".
struct PackServersAction {
  const char* action;
  const char* method;
  const char* pathSuffix;  // after "/selfService/resourcePack/<id>"
  const char* summary;
};

constexpr PackServersAction kActions[] = {
    {"suspend", "POST", "/servers/suspend", "Error Suspending Pack Servers"},
    {"unsuspend", "POST", "/servers/unsuspend", "Error Unsuspending Pack Servers"},
    {"delete", "DELETE", "/servers", "Error Deleting Pack Servers"},
};

const PackServersAction* FindAction(const std::string& action) {
  for (const auto& a : kActions) {
    if (action == a.action) return &a;
  }
  return nullptr;
}

std::string InvalidActionDetail(const std::string& action) {
  return "action must be one of: suspend, unsuspend, delete. Got: " + gofmt::Quote(action);
}

class SelfServicePackServersActionResource final : public TriggerResource, public tf::ResourceWithValidateConfig {
 public:
  SelfServicePackServersActionResource()
      : TriggerResource("_self_service_pack_servers_action", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema(
        "Performs an action on all servers in a self-service resource pack. This is a trigger-style resource \u2014 "
        "the action is executed on create and can be re-triggered by changing the `triggers` attribute.",
        {
            TriggerIDAttr("The identifier for this pack servers action."),
            Attr::Int64("pack_id", "The ID of the resource pack.").Required(),
            Attr::String("action",
                         "The action to perform on the pack servers. Must be one of: `suspend`, `unsuspend`, "
                         "`delete`.")
                .Required(),
            TriggersAttr("A map of arbitrary strings that, when changed, will cause the action to be re-executed. "
                         "Works like `triggers` in `terraform_data`."),
        });
  }

  void ValidateConfig(const tf::ValidateConfigRequest& req, tf::ValidateConfigResponse& resp) override {
    SelfServicePackServersActionResourceModel config;
    resp.diagnostics.Append(req.config.Get(config));
    if (resp.diagnostics.HasError()) return;
    ValidatePositive(config.PackID, "pack_id", "Invalid Pack ID", resp.diagnostics);
    if (config.Action.IsKnown() && !FindAction(config.Action.Get())) {
      resp.diagnostics.AddAttributeError(tf::Path::Root("action"), "Invalid Pack Servers Action",
                                         InvalidActionDetail(config.Action.Get()));
    }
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
      resp.diagnostics.AddAttributeError(tf::Path::Root("action"), "Invalid Pack Servers Action",
                                         InvalidActionDetail(action));
      return;
    }
    const std::string path = "/selfService/resourcePack/" + pack + a->pathSuffix;
    auto r = std::string_view(a->method) == "DELETE" ? client_->Delete(req.ctx, path) : client_->Post(req.ctx, path);
    if (!r) {
      resp.diagnostics.AddError(a->summary, std::string("Could not ") + a->action + " servers for resource pack " + pack +
                                                ": " + r.error().message());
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
