// marquellon_user_password_reset: makes the panel reset a user's password
// once; a change of `triggers` resets it again. The panel's answer (which
// may hold the new password) is deliberately not kept.
#include "client/account.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "support/message_format.h"

namespace mq::provider {
namespace {

// Sends one password reset to the panel for the user named by `ext_relation_id` and records only
// that it was done. Create reads the plan into this model, checks the identifier, calls the panel,
// and writes the plan back with an ID once the call has succeeded. The class supplies just the
// schema and Create; the rest of its behaviour is inherited from TriggerResource.
struct UserPasswordResetResourceModel {
  tf::String ID;
  tf::String ExtRelationID;
  tf::Map<tf::String> Triggers;

  [[gnu::cold]] static const auto& Fields() {
    using M = UserPasswordResetResourceModel;
    static const auto fields = tf::Fields(
        TriggerIDField(&M::ID, "The identifier for this password reset."),
        tf::Field("ext_relation_id", &M::ExtRelationID,
                  "The external relation ID of the user to reset the password for.")
            .Required()
            .NotEmpty()
            .RequiresReplace(),
        TriggersField(&M::Triggers,
                      "A map of arbitrary strings that, when changed, will cause the password reset to be "
                      "re-executed. Works like `triggers` in `terraform_data`."));
    return fields;
  }
};

class UserPasswordResetResource final : public TriggerResource {
 public:
  UserPasswordResetResource() : TriggerResource("_user_password_reset", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<UserPasswordResetResourceModel>(
        "Resets the password for a Marquellon user by external relation ID. This is a trigger-style resource "
        "\u2014 the reset is executed on create and can be re-triggered by changing the `triggers` attribute. "
        "Changing `ext_relation_id` replaces the resource too, which resets the password of the new user.");
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    UserPasswordResetResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    const std::string& ext = plan.ExtRelationID.Get();
    // A false result ends Create before anything is sent, so a rejected identifier resets nobody's
    // password.
    if (!UsableIdentifier(plan.ExtRelationID, "ext_relation_id", resp.diagnostics)) return;
    auto r = client::ResetUserPassword(*client_, req.ctx, ext);
    // Of the result only the error is ever read, so what the panel answers on success reaches
    // neither the state nor a message. On failure the state is not set here.
    if (!r) {
      resp.diagnostics.AddError("Error Resetting User Password",
                                "Could not reset password for user with ext_relation_id " +
                                    message_format::Quote(ext) + ": " + r.error().message());
      return;
    }
    // The ID is derived from the external relation ID, not taken from the panel. It is filled in
    // only now because the state must describe a reset that took place.
    plan.ID = tf::String::Known(TriggerID({ext}));
    resp.diagnostics.Append(resp.state.Set(plan));
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewUserPasswordResetResource() { return std::make_unique<UserPasswordResetResource>(); }

}  // namespace mq::provider
