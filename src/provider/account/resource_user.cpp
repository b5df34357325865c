// marquellon_user: a panel user, addressed by its external relation ID (the
// numeric ID is only reported back).
#include "client/account.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct UserResourceModel {
  tf::Int64 ID;
  tf::String Name;
  tf::String Email;
  tf::String ExtRelationID;
  tf::Bool Enabled;

  [[gnu::cold]] static const auto& Fields() {
    using M = UserResourceModel;
    static const auto fields = tf::Fields(
        // A rename keeps the user: its ID stays known in the plan, so what
        // refers to it (SSH keys, resource packs) is not replaced or updated.
        tf::Field("id", &M::ID, "The numeric ID of the user.").Computed().UseStateForUnknown(),
        tf::Field("name", &M::Name, "The name of the user.").Required(),
        tf::Field("email", &M::Email, "The email address of the user.").Required(),
        tf::Field("ext_relation_id", &M::ExtRelationID,
                  "The external relation ID used to look up the user. Changing this forces a new resource to be "
                  "created.")
            .Required()
            .NotEmpty()
            .RequiresReplace(),
        tf::Field("enabled", &M::Enabled, "Whether the user is enabled.").Computed());
    return fields;
  }
};

// Every answer about a user is read as its record; one that is not reads as
// this, and saves nothing.
const Failure kParseFailure{"Error parsing user response", ""};

// The panel's answer is what the state holds, also for the configured
// attributes (it may normalise them). A panel that stores email and
// external relation ID in another letter case matches them ignoring case:
// then the value given (planned or prior) stays, or every plan would show a
// change (and the ID, which forces replacement, a new user each time).
void MapUser(const client::UserData& d, UserResourceModel& m) {
  m.ID = tf::Int64::Known(d.ID);
  m.Name = tf::String::Known(d.Name);
  m.Email = KeepCaseOf(m.Email, d.Email);
  m.ExtRelationID = KeepCaseOf(m.ExtRelationID, d.ExtRelationID);
  m.Enabled = tf::Bool::Known(d.Enabled);
}

class UserResource final : public ResourceBase, public tf::ResourceWithImportState, public tf::ResourceWithIdentity {
 public:
  UserResource() : ResourceBase("_user", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<UserResourceModel>("Manages a Marquellon user.");
  }

  tf::IdentitySchema GetIdentitySchema() override {
    return tf::IdentityOf<UserResourceModel>(0, {{"ext_relation_id",
                                                  "The external relation ID used to look up the user."}});
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    UserResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;
    // Created with an empty ID, the user could never be addressed again.
    if (!UsableIdentifier(plan.ExtRelationID, "ext_relation_id", resp.diagnostics)) return;

    auto user = client::CreateUser(*client_, req.ctx, {plan.Name.Get(), plan.Email.Get(), plan.ExtRelationID.Get()});
    if (!user) {
      AddCallError(resp.diagnostics, user.error(), {"Error creating user", ""}, kParseFailure);
      return;
    }
    MapUser(*user, plan);
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    UserResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    if (!UsableIdentifier(state.ExtRelationID, "ext_relation_id", resp.diagnostics)) return;
    auto user = client::GetUser(*client_, req.ctx, state.ExtRelationID.Get());
    if (!user) {
      ReadFailed(req.ctx, *client_, user.error(), {"Error reading user", ""}, kParseFailure, resp);
      return;
    }
    MapUser(*user, state);
    resp.diagnostics.Append(resp.state.Set(state));
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    UserResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    if (!UsableIdentifier(plan.ExtRelationID, "ext_relation_id", resp.diagnostics)) return;
    auto user = client::ModifyUser(*client_, req.ctx, plan.ExtRelationID.Get(), {plan.Name.Get(), plan.Email.Get()});
    if (!user) {
      AddCallError(resp.diagnostics, user.error(), {"Error updating user", ""}, kParseFailure);
      return;
    }
    MapUser(*user, plan);
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    UserResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    if (!UsableIdentifier(state.ExtRelationID, "ext_relation_id", resp.diagnostics)) return;
    auto r = client::DeleteUser(*client_, req.ctx, state.ExtRelationID.Get());
    DeletedUnlessFailed(req.ctx, *client_, r, {"Error deleting user", ""}, resp.diagnostics);
  }

  void ImportState(const tf::ImportStateRequest& req, tf::ImportStateResponse& resp) override {
    resp.diagnostics.Append(resp.state.SetAttribute("ext_relation_id", tf::String::Known(req.id)));
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewUserResource() { return std::make_unique<UserResource>(); }

}  // namespace mq::provider
