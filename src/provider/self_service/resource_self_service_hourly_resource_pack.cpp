// marquellon_self_service_hourly_resource_pack: sets the hourly resource pack
// of a user and group. The assignment has no identity of its own in the
// panel, so nothing is read back and destroying it leaves it in place.
#include "client/self_service.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// ID is text put together from the three numbers, not something the panel hands out. The other
// three members are the whole assignment.
struct SelfServiceHourlyResourcePackResourceModel {
  tf::String ID;
  tf::Int64 UserID;
  tf::Int64 GroupID;
  tf::Int64 ResourcePackID;

  [[gnu::cold]] static const auto& Fields() {
    using M = SelfServiceHourlyResourcePackResourceModel;
    // Each number must be positive, so 0 or -1 is refused with the summary given in its row. Each
    // also forces replacement, which means a changed number reaches the panel through Create and
    // not through Update.
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "The composite identifier for this hourly resource pack assignment.")
            .Computed()
            .UseStateForUnknown(),
        tf::Field("user_id", &M::UserID, "The ID of the user.")
            .Required()
            .RequiresReplace()
            .Positive("Invalid User ID"),
        tf::Field("group_id", &M::GroupID, "The ID of the group.")
            .Required()
            .RequiresReplace()
            .Positive("Invalid Group ID"),
        tf::Field("resource_pack_id", &M::ResourcePackID, "The ID of the resource pack.")
            .Required()
            .RequiresReplace()
            .Positive("Invalid Resource Pack ID"));
    return fields;
  }
};

// DocumentedPlanning is the base for the two notes below, which tell the user what a replacement
// or a destroy really does. They describe the behaviour of Create and Delete, so a change to
// either method must be carried into the notes and the schema description.
class SelfServiceHourlyResourcePackResource final : public ResourceBase, public DocumentedPlanning {
 public:
  SelfServiceHourlyResourcePackResource()
      : ResourceBase("_self_service_hourly_resource_pack", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<SelfServiceHourlyResourcePackResourceModel>(
        "Sets the hourly resource pack for a user and group in Marquellon self-service. Changing any attribute "
        "forces recreation.\n\n"
        "The panel has no call that removes an assignment: destroying the resource sends nothing and the "
        "assignment stays in the panel until another one for the same user and group replaces it; the destroy "
        "ends with a warning saying so.");
  }

  // A replacement runs Delete and Create, but Delete sends nothing, so the single request from
  // Create is all the panel sees. If user or group changes, the old pair keeps its pack.
  std::string ReplacementNote() const override {
    return "nothing is removed from the panel; the new assignment is set with one PUT, which replaces the old one "
           "where user and group stay the same.";
  }
  std::string DestroyNote() const override {
    return "nothing is sent to the panel and the assignment stays; the destroy warns saying so.";
  }

  // Sends the assignment and records it only when the call succeeds. The answer supplies no values
  // for the state; everything stored comes from the plan.
  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    SelfServiceHourlyResourcePackResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    // The text forms serve twice, in the error message and as the parts of the identifier, so both
    // show the same numbers.
    const std::string user = std::to_string(plan.UserID.Get());
    const std::string group = std::to_string(plan.GroupID.Get());
    const std::string pack = std::to_string(plan.ResourcePackID.Get());
    auto r = client::SetSelfServiceHourlyResourcePack(*client_, req.ctx, plan.UserID.Get(), plan.GroupID.Get(),
                                                      plan.ResourcePackID.Get());
    if (!r) {
      resp.diagnostics.AddError("Error Setting Hourly Resource Pack",
                                "Could not set hourly resource pack (user=" + user + ", group=" + group +
                                    ", resource_pack=" + pack + "): " + r.error().message());
      return;
    }
    // The parts go in the order user, group, pack. The identifier has to be known before Set,
    // because the plan still holds it as unknown on create.
    plan.ID = tf::String::Known(ComposeID({user, group, pack}));
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  // Decoding only reports a state that does not fit the model. The response state is not touched,
  // so an assignment changed in the panel does not show up as a difference.
  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    SelfServiceHourlyResourcePackResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
  }

  // Copies the plan into the state without calling the panel. That is enough only while every
  // configurable attribute forces replacement; an attribute that could change in place would need
  // a request here.
  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    SelfServiceHourlyResourcePackResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  // The panel has no call that removes an assignment: it stays, and the
  // user hears it.
  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    // The state is decoded for its numbers, which the warning quotes so that the user can find the
    // assignment that remains.
    SelfServiceHourlyResourcePackResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;
    // A warning and not an error: an error would make the destroy fail and keep the resource in
    // the state, and repeating it could never succeed.
    resp.diagnostics.AddWarning(
        "Hourly Resource Pack Assignment Left in the Panel",
        "The panel has no call that removes an hourly resource pack assignment: user " +
            std::to_string(state.UserID.Get()) + " keeps resource pack " +
            std::to_string(state.ResourcePackID.Get()) + " in group " + std::to_string(state.GroupID.Get()) +
            " until another assignment for that user and group replaces it. Terraform no longer tracks it.");
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewSelfServiceHourlyResourcePackResource() {
  return std::make_unique<SelfServiceHourlyResourcePackResource>();
}

}  // namespace mq::provider
