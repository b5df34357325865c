// marquellon_user: a panel user, addressed by its external relation ID (the
// numeric ID is only reported back).
#include <optional>

#include "client/accounts.h"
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

  static auto Fields() {
    using M = UserResourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("name", &M::Name), tf::Field("email", &M::Email),
                           tf::Field("ext_relation_id", &M::ExtRelationID), tf::Field("enabled", &M::Enabled));
  }
};

// The user's path; nothing when the external relation ID is empty (the
// diagnostic names it).
std::optional<std::string> UserPath(const tf::String& extRelationID, tf::Diagnostics& diags) {
  auto segment = IdentifierSegment(extRelationID, "ext_relation_id", diags);
  if (!segment) return std::nullopt;
  return "/users/" + *segment + "/byExtRelation";
}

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
  UserResource() : ResourceBase("_user", ConfigureDetail::Short) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Manages a Marquellon user.",
                      {
                          Attr::Int64("id", "The numeric ID of the user.").Computed(),
                          Attr::String("name", "The name of the user.").Required(),
                          Attr::String("email", "The email address of the user.").Required(),
                          Attr::String("ext_relation_id",
                                       "The external relation ID used to look up the user. Changing this forces a "
                                       "new resource to be created.")
                              .Required()
                              .NotEmpty()
                              .RequiresReplace(),
                          Attr::Bool("enabled", "Whether the user is enabled.").Computed(),
                      });
  }

  tf::IdentitySchema GetIdentitySchema() override {
    return tf::IdentitySchema(
        0, {tf::Attr::String("ext_relation_id", "The external relation ID used to look up the user.").Required()});
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    UserResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;
    // Created with an empty ID, the user could never be addressed again.
    if (!UserPath(plan.ExtRelationID, resp.diagnostics)) return;

    client::UserCreateRequest body{plan.Name.Get(), plan.Email.Get(), plan.ExtRelationID.Get()};
    auto created = client_->Post(req.ctx, "/users", body);
    if (!created) {
      resp.diagnostics.AddError("Error creating user", created.error().message());
      return;
    }
    Store(*created, plan, resp.state, resp.diagnostics);
  }

  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    UserResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    auto path = UserPath(state.ExtRelationID, resp.diagnostics);
    if (!path) return;
    auto body = client_->Get(req.ctx, *path);
    if (!body) {
      if (IsNotFound(body.error())) {
        resp.state.RemoveResource();
        return;
      }
      resp.diagnostics.AddError("Error reading user", body.error().message());
      return;
    }
    Store(*body, state, resp.state, resp.diagnostics);
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    UserResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    client::UserModifyRequest body{plan.Name.Get(), plan.Email.Get()};
    auto path = UserPath(plan.ExtRelationID, resp.diagnostics);
    if (!path) return;
    auto updated = client_->Put(req.ctx, *path, body);
    if (!updated) {
      resp.diagnostics.AddError("Error updating user", updated.error().message());
      return;
    }
    Store(*updated, plan, resp.state, resp.diagnostics);
  }

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    UserResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    auto path = UserPath(state.ExtRelationID, resp.diagnostics);
    if (!path) return;
    auto r = client_->Delete(req.ctx, *path);
    if (!r && !IsNotFound(r.error())) resp.diagnostics.AddError("Error deleting user", r.error().message());
  }

  void ImportState(const tf::ImportStateRequest& req, tf::ImportStateResponse& resp) override {
    resp.diagnostics.Append(resp.state.SetAttribute("ext_relation_id", tf::String::Known(req.id)));
  }

 private:
  // Decodes a UserResponse and saves it as state; a body that does not
  // decode saves nothing.
  static void Store(const std::string& body, UserResourceModel& model, tf::Data& state, tf::Diagnostics& diags) {
    auto user = json::Decode<client::UserResponse>(body);
    if (!user) {
      diags.AddError("Error parsing user response", user.error().message());
      return;
    }
    MapUser(user->Data, model);
    diags.Append(state.Set(model));
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewUserResource() { return std::make_unique<UserResource>(); }

}  // namespace mq::provider
