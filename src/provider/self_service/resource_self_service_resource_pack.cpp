// marquellon_self_service_resource_pack: a named resource pack owned by a
// user; name, owner and pack all change in place.
#include "client/self_service.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/self_service/resource_pack_record.h"

namespace mq::provider {
namespace {

// FillFromResourcePack writes Name, UserID and PackID by these member names, so renaming one here
// breaks that template.
struct SelfServiceResourcePackResourceModel {
  tf::Int64 ID;
  tf::String Name;
  tf::Int64 UserID;
  tf::Int64 PackID;

  [[gnu::cold]] static const auto& Fields() {
    using M = SelfServiceResourcePackResourceModel;
    // None of the three inputs forces replacement, so their changes arrive in Update.
    // UseStateForUnknown carries the id from the state into such a plan, and Update depends on
    // that to address the record.
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "The identifier of the resource pack.").Computed().UseStateForUnknown(),
        tf::Field("name", &M::Name, "The name of the resource pack.").Required(),
        tf::Field("user_id", &M::UserID, "The ID of the user who owns the resource pack.").Required(),
        tf::Field("pack_id", &M::PackID, "The ID of the pack.").Required());
    return fields;
  }
};

// Shared by Create and Read, the two calls whose answer is used as a record.
const Failure kParseFailure{"Error Parsing Response", "Could not parse resource pack response: "};

// Filled by position: name, user, pack. The last two are both integers, so swapping them would
// still compile. Create and Update both build their request here.
client::SelfServiceResourcePackRequest RequestOf(const SelfServiceResourcePackResourceModel& m) {
  return {m.Name.Get(), m.UserID.Get(), m.PackID.Get()};
}

// Unlike the credit entry, a pack can be read back from the panel by its number alone, which is
// what makes import by that number possible.
class SelfServiceResourcePackResource final : public ResourceBase,
                                              public tf::ResourceWithImportState,
                                              public tf::ResourceWithIdentity {
 public:
  SelfServiceResourcePackResource() : ResourceBase("_self_service_resource_pack", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<SelfServiceResourcePackResourceModel>("Manages a self-service resource pack in Marquellon.");
  }

  tf::IdentitySchema GetIdentitySchema() override {
    return tf::IdentityOf<SelfServiceResourcePackResourceModel>(0, {"id"});
  }

  // Stores only the id; the Read that follows an import fetches the name, owner and pack. The
  // import ID "42" becomes the number 42, while text that is no integer is reported and leaves the
  // state unset.
  void ImportState(const tf::ImportStateRequest& req, tf::ImportStateResponse& resp) override {
    int64_t id = 0;
    if (!ParseImportID(req.id, "Could not parse resource pack ID ", " as an integer: ", id, resp.diagnostics)) return;
    resp.diagnostics.Append(resp.state.SetAttribute("id", tf::Int64::Known(id)));
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    SelfServiceResourcePackResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    auto pack = client::CreateSelfServiceResourcePack(*client_, req.ctx, RequestOf(plan));
    if (!pack) {
      AddCallError(resp.diagnostics, pack.error(),
                   {"Error Creating Resource Pack", "Could not create resource pack: "}, kParseFailure);
      return;
    }
    // Only the ID is taken from the answer. The other values stay as planned, since Terraform
    // rejects an apply whose result differs from the plan.
    plan.ID = tf::Int64::Known(pack->ID);
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    SelfServiceResourcePackResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    const int64_t id = state.ID.Get();
    // The id is the only value Read needs from the state, so this also works right after an
    // import, when the other members are still null.
    auto pack = client::GetSelfServiceResourcePack(*client_, req.ctx, id);
    if (!pack) {
      // ReadFailed receives the whole response and not only its diagnostics, so the handling of a
      // failed read, state included, is left to it.
      ReadFailed(req.ctx, *client_, pack.error(),
                 {"Error Reading Resource Pack", "Could not read resource pack " + std::to_string(id) + ": "},
                 kParseFailure, resp);
      return;
    }
    // Overwrites the three values with those of the panel and keeps the ID. A pack renamed in the
    // panel then shows as a difference in the next plan.
    FillFromResourcePack(*pack, state);
    resp.diagnostics.Append(resp.state.Set(state));
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    SelfServiceResourcePackResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    // The panel replaces the whole record, so all three are always sent.
    const int64_t id = plan.ID.Get();
    // The id goes separately from the record, which has no place for it.
    auto r = client::UpdateSelfServiceResourcePack(*client_, req.ctx, id, RequestOf(plan));
    if (!r) {
      resp.diagnostics.AddError("Error Updating Resource Pack",
                                "Could not update resource pack " + std::to_string(id) + ": " + r.error().message());
      return;
    }
    // Reached only after a successful call; on failure the return above leaves the plan unstored.
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    SelfServiceResourcePackResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    const int64_t id = state.ID.Get();
    auto r = client::DeleteSelfServiceResourcePack(*client_, req.ctx, id);
    // The result is passed on unchecked, because DeletedUnlessFailed decides whether it counts as
    // a failure to report.
    DeletedUnlessFailed(req.ctx, *client_, r,
                        {"Error Deleting Resource Pack",
                         "Could not delete resource pack " + std::to_string(id) + ": "},
                        resp.diagnostics);
  }
};

}  // namespace

// The only way for other files to create this resource, as its class is local to this one.
std::unique_ptr<tf::Resource> NewSelfServiceResourcePackResource() {
  return std::make_unique<SelfServiceResourcePackResource>();
}

}  // namespace mq::provider
