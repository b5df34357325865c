// marquellon_self_service_credit: one credit entry on a user's account.
// Entries are never edited: any change cancels the entry and adds a new one.
#include "client/self_service.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Fields() ties each member to its attribute name by member pointer, and this one type serves the
// plan, the state and the schema. ID is the only member the configuration cannot set; it is known
// only once the panel has answered Create.
struct SelfServiceCreditResourceModel {
  tf::Int64 ID;
  tf::Float64 Amount;
  tf::String CurrencyCode;
  tf::Int64 UserID;

  [[gnu::cold]] static const auto& Fields() {
    using M = SelfServiceCreditResourceModel;
    // Built on the first call and kept for the life of the program, so returning a reference is
    // sound. An attribute added here without RequiresReplace would have its changes sent to
    // Update, which does nothing.
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "The identifier of the credit entry.").Computed().UseStateForUnknown(),
        tf::Field("amount", &M::Amount, "The credit amount.").Required().RequiresReplace(),
        tf::Field("currency_code", &M::CurrencyCode, "The currency code (e.g. `USD`, `EUR`).")
            .Required()
            .RequiresReplace(),
        tf::Field("user_id", &M::UserID, "The ID of the user to add credit to.").Required().RequiresReplace());
    return fields;
  }
};

class SelfServiceCreditResource final : public ResourceBase {
 public:
  SelfServiceCreditResource() : ResourceBase("_self_service_credit", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<SelfServiceCreditResourceModel>(
        "Manages self-service credit in Marquellon. Deleting this resource cancels the credit.");
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    SelfServiceCreditResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    // The request is filled by position: amount, currency, user. An amount of 25.5 in EUR for user
    // 7 goes in as {25.5, "EUR", 7}, so the order must follow the client's struct.
    auto credit = client::CreateSelfServiceCredit(*client_, req.ctx,
                                                  {plan.Amount.Get(), plan.CurrencyCode.Get(), plan.UserID.Get()});
    if (!credit) {
      // Two wordings go in, one for a failed call and one for an answer that could not be parsed.
      // Either way the return comes before the state is set, so no entry is recorded.
      AddCallError(resp.diagnostics, credit.error(),
                   {"Error Creating Credit",
                    "Could not create credit for user " + std::to_string(plan.UserID.Get()) + ": "},
                   {"Error Parsing Response", "Could not parse credit response: "});
      return;
    }
    // The configured amount stays: the panel's copy may be rounded.
    plan.ID = tf::Int64::Known(credit->ID);
    // Set comes last because the plan's ID is still unknown until the line above fills it from the
    // answer.
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  // An entry is not read back: the state stays as it is.
  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    // The decoded values are not used; decoding only reports a stored state that does not fit the
    // model.
    SelfServiceCreditResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
  }

  // Every configurable attribute replaces the entry; nothing changes in place.
  void Update(const tf::UpdateRequest&, tf::UpdateResponse&) override {}

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    SelfServiceCreditResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    // The text form is only for the message; the call takes the number.
    const std::string id = std::to_string(state.ID.Get());
    auto r = client::CancelSelfServiceCredit(*client_, req.ctx, state.ID.Get());
    DeletedUnlessFailed(req.ctx, *client_, r, {"Error Cancelling Credit", "Could not cancel credit " + id + ": "},
                        resp.diagnostics);
  }
};

}  // namespace

// The class lives in an unnamed namespace, so other files can obtain it only through this
// function.
std::unique_ptr<tf::Resource> NewSelfServiceCreditResource() { return std::make_unique<SelfServiceCreditResource>(); }

}  // namespace mq::provider
