// marquellon_self_service_credit: one credit entry on a user's account.
// Entries are never edited: any change cancels the entry and adds a new one.
#include "client/self_service.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct SelfServiceCreditResourceModel {
  tf::Int64 ID;
  tf::Float64 Amount;
  tf::String CurrencyCode;
  tf::Int64 UserID;

  static auto Fields() {
    using M = SelfServiceCreditResourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("amount", &M::Amount),
                           tf::Field("currency_code", &M::CurrencyCode), tf::Field("user_id", &M::UserID));
  }
};

class SelfServiceCreditResource final : public ResourceBase {
 public:
  SelfServiceCreditResource() : ResourceBase("_self_service_credit", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema(
        "Manages self-service credit in Marquellon. Deleting this resource cancels the credit.",
        {
            Attr::Int64("id", "The identifier of the credit entry.").Computed().UseStateForUnknown(),
            Attr::Float64("amount", "The credit amount.").Required().RequiresReplace(),
            Attr::String("currency_code", "The currency code (e.g. `USD`, `EUR`).").Required().RequiresReplace(),
            Attr::Int64("user_id", "The ID of the user to add credit to.").Required().RequiresReplace(),
        });
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    SelfServiceCreditResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    client::SelfServiceCreditRequest body{plan.Amount.Get(), plan.CurrencyCode.Get(), plan.UserID.Get()};
    auto created = client_->Post(req.ctx, "/selfService/credit", body);
    if (!created) {
      resp.diagnostics.AddError("Error Creating Credit", "Could not create credit for user " +
                                                             std::to_string(plan.UserID.Get()) + ": " +
                                                             created.error().message());
      return;
    }
    auto credit = json::Decode<client::SelfServiceCreditResponse>(*created);
    if (!credit) {
      resp.diagnostics.AddError("Error Parsing Response", "Could not parse credit response: " + credit.error().message());
      return;
    }
    // The configured amount stays: the panel's copy may be rounded.
    plan.ID = tf::Int64::Known(credit->Data.ID);
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  // An entry is not read back: the state stays as it is.
  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    SelfServiceCreditResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
  }

  // Every configurable attribute replaces the entry; nothing changes in place.
  void Update(const tf::UpdateRequest&, tf::UpdateResponse&) override {}

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    SelfServiceCreditResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    const std::string id = std::to_string(state.ID.Get());
    auto r = client_->Delete(req.ctx, "/selfService/credit/" + id);
    if (!r && !IsNotFound(r.error())) {
      resp.diagnostics.AddError("Error Cancelling Credit", "Could not cancel credit " + id + ": " + r.error().message());
    }
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewSelfServiceCreditResource() { return std::make_unique<SelfServiceCreditResource>(); }

}  // namespace mq::provider
