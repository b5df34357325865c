// marquellon_user_password_reset: makes the panel reset a user's password
// once; a change of `triggers` resets it again. The panel's answer (which
// may hold the new password) is deliberately not kept.
#include "provider/common.h"
#include "provider/constructors.h"
#include "support/gofmt.h"

namespace mq::provider {
namespace {

struct UserPasswordResetResourceModel {
  tf::String ID;
  tf::String ExtRelationID;
  tf::Map<tf::String> Triggers;

  static auto Fields() {
    using M = UserPasswordResetResourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("ext_relation_id", &M::ExtRelationID),
                           tf::Field("triggers", &M::Triggers));
  }
};

class UserPasswordResetResource final : public TriggerResource {
 public:
  UserPasswordResetResource() : TriggerResource("_user_password_reset", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema(
        "Resets the password for a Marquellon user by external relation ID. This is a trigger-style resource "
        "\u2014 the reset is executed on create and can be re-triggered by changing the `triggers` attribute.",
        {
            TriggerIDAttr("The identifier for this password reset."),
            Attr::String("ext_relation_id", "The external relation ID of the user to reset the password for.")
                .Required()
                .NotEmpty(),
            TriggersAttr("A map of arbitrary strings that, when changed, will cause the password reset to be "
                         "re-executed. Works like `triggers` in `terraform_data`."),
        });
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    UserPasswordResetResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    const std::string& ext = plan.ExtRelationID.Get();
    auto segment = IdentifierSegment(plan.ExtRelationID, "ext_relation_id", resp.diagnostics);
    if (!segment) return;
    auto answer = client_->Post(req.ctx, "/users/" + *segment + "/byExtRelation/resetPassword");
    if (!answer) {
      resp.diagnostics.AddError("Error Resetting User Password",
                                "Could not reset password for user with ext_relation_id " + gofmt::Quote(ext) + ": " +
                                    answer.error().message());
      return;
    }
    plan.ID = tf::String::Known(TriggerID({ext}));
    resp.diagnostics.Append(resp.state.Set(plan));
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewUserPasswordResetResource() { return std::make_unique<UserPasswordResetResource>(); }

}  // namespace mq::provider
