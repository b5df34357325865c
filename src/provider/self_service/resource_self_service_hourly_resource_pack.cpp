// marquellon_self_service_hourly_resource_pack: sets the hourly resource pack
// of a user and group. The assignment has no identity of its own in the
// panel, so nothing is read back and destroying it leaves it in place.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct SelfServiceHourlyResourcePackResourceModel {
  tf::String ID;
  tf::Int64 UserID;
  tf::Int64 GroupID;
  tf::Int64 ResourcePackID;

  static auto Fields() {
    using M = SelfServiceHourlyResourcePackResourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("user_id", &M::UserID),
                           tf::Field("group_id", &M::GroupID), tf::Field("resource_pack_id", &M::ResourcePackID));
  }
};

class SelfServiceHourlyResourcePackResource final : public ResourceBase, public tf::ResourceWithValidateConfig {
 public:
  SelfServiceHourlyResourcePackResource()
      : ResourceBase("_self_service_hourly_resource_pack", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema(
        "Sets the hourly resource pack for a user and group in Marquellon self-service. Changing any attribute "
        "forces recreation.",
        {
            Attr::String("id", "The composite identifier for this hourly resource pack assignment.")
                .Computed()
                .UseStateForUnknown(),
            Attr::Int64("user_id", "The ID of the user.").Required().RequiresReplace(),
            Attr::Int64("group_id", "The ID of the group.").Required().RequiresReplace(),
            Attr::Int64("resource_pack_id", "The ID of the resource pack.").Required().RequiresReplace(),
        });
  }

  void ValidateConfig(const tf::ValidateConfigRequest& req, tf::ValidateConfigResponse& resp) override {
    SelfServiceHourlyResourcePackResourceModel config;
    resp.diagnostics.Append(req.config.Get(config));
    if (resp.diagnostics.HasError()) return;
    ValidatePositive(config.UserID, "user_id", "Invalid User ID", resp.diagnostics);
    ValidatePositive(config.GroupID, "group_id", "Invalid Group ID", resp.diagnostics);
    ValidatePositive(config.ResourcePackID, "resource_pack_id", "Invalid Resource Pack ID", resp.diagnostics);
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    SelfServiceHourlyResourcePackResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    const std::string user = std::to_string(plan.UserID.Get());
    const std::string group = std::to_string(plan.GroupID.Get());
    const std::string pack = std::to_string(plan.ResourcePackID.Get());
    auto r = client_->Put(req.ctx,
                          "/selfService/hourlyResourcePack/byUser/" + user + "/group/" + group + "/resourcePack/" + pack);
    if (!r) {
      resp.diagnostics.AddError("Error Setting Hourly Resource Pack",
                                "Could not set hourly resource pack (user=" + user + ", group=" + group +
                                    ", resource_pack=" + pack + "): " + r.error().message());
      return;
    }
    plan.ID = tf::String::Known(ComposeID({user, group, pack}));
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    SelfServiceHourlyResourcePackResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    SelfServiceHourlyResourcePackResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  // The panel has no call that removes an assignment.
  void Delete(const tf::DeleteRequest&, tf::DeleteResponse&) override {}
};

}  // namespace

std::unique_ptr<tf::Resource> NewSelfServiceHourlyResourcePackResource() {
  return std::make_unique<SelfServiceHourlyResourcePackResource>();
}

}  // namespace mq::provider
