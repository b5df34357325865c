// marquellon_self_service_resource_pack: a named resource pack owned by a
// user; name, owner and pack all change in place.
#include "client/self_service.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct SelfServiceResourcePackResourceModel {
  tf::Int64 ID;
  tf::String Name;
  tf::Int64 UserID;
  tf::Int64 PackID;

  static auto Fields() {
    using M = SelfServiceResourcePackResourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("name", &M::Name), tf::Field("user_id", &M::UserID),
                           tf::Field("pack_id", &M::PackID));
  }
};

std::string PackPath(int64_t id) { return "/selfService/resourcePack/" + std::to_string(id); }

client::SelfServiceResourcePackRequest RequestOf(const SelfServiceResourcePackResourceModel& m) {
  return {m.Name.Get(), m.UserID.Get(), m.PackID.Get()};
}

class SelfServiceResourcePackResource final : public ResourceBase,
                                              public tf::ResourceWithImportState,
                                              public tf::ResourceWithIdentity {
 public:
  SelfServiceResourcePackResource() : ResourceBase("_self_service_resource_pack", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Manages a self-service resource pack in Marquellon.",
                      {
                          Attr::Int64("id", "The identifier of the resource pack.").Computed().UseStateForUnknown(),
                          Attr::String("name", "The name of the resource pack.").Required(),
                          Attr::Int64("user_id", "The ID of the user who owns the resource pack.").Required(),
                          Attr::Int64("pack_id", "The ID of the pack.").Required(),
                      });
  }

  tf::IdentitySchema GetIdentitySchema() override {
    return tf::IdentitySchema(0, {tf::Attr::Int64("id", "The identifier of the resource pack.").Required()});
  }

  void ImportState(const tf::ImportStateRequest& req, tf::ImportStateResponse& resp) override {
    int64_t id = 0;
    if (!ParseImportID(req.id, "Could not parse resource pack ID ", " as an integer: ", id, resp.diagnostics)) return;
    resp.diagnostics.Append(resp.state.SetAttribute("id", tf::Int64::Known(id)));
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    SelfServiceResourcePackResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    auto created = client_->Post(req.ctx, "/selfService/resourcePack", RequestOf(plan));
    if (!created) {
      resp.diagnostics.AddError("Error Creating Resource Pack",
                                "Could not create resource pack: " + created.error().message());
      return;
    }
    auto pack = json::Decode<client::SelfServiceResourcePackResponse>(*created);
    if (!pack) {
      resp.diagnostics.AddError("Error Parsing Response",
                                "Could not parse resource pack response: " + pack.error().message());
      return;
    }
    plan.ID = tf::Int64::Known(pack->Data.ID);
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    SelfServiceResourcePackResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    const int64_t id = state.ID.Get();
    auto body = client_->Get(req.ctx, PackPath(id));
    if (!body) {
      if (IsNotFound(body.error())) {
        resp.state.RemoveResource();
        return;
      }
      resp.diagnostics.AddError("Error Reading Resource Pack",
                                "Could not read resource pack " + std::to_string(id) + ": " + body.error().message());
      return;
    }
    auto pack = json::Decode<client::SelfServiceResourcePackResponse>(*body);
    if (!pack) {
      resp.diagnostics.AddError("Error Parsing Response",
                                "Could not parse resource pack response: " + pack.error().message());
      return;
    }
    state.Name = tf::String::Known(pack->Data.Name);
    state.UserID = tf::Int64::Known(pack->Data.UserID);
    state.PackID = tf::Int64::Known(pack->Data.PackID);
    resp.diagnostics.Append(resp.state.Set(state));
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    SelfServiceResourcePackResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    // The panel replaces the whole record, so all three are always sent.
    const int64_t id = plan.ID.Get();
    auto r = client_->Put(req.ctx, PackPath(id), RequestOf(plan));
    if (!r) {
      resp.diagnostics.AddError("Error Updating Resource Pack",
                                "Could not update resource pack " + std::to_string(id) + ": " + r.error().message());
      return;
    }
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    SelfServiceResourcePackResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    const int64_t id = state.ID.Get();
    auto r = client_->Delete(req.ctx, PackPath(id));
    if (!r && !IsNotFound(r.error())) {
      resp.diagnostics.AddError("Error Deleting Resource Pack",
                                "Could not delete resource pack " + std::to_string(id) + ": " + r.error().message());
    }
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewSelfServiceResourcePackResource() {
  return std::make_unique<SelfServiceResourcePackResource>();
}

}  // namespace mq::provider
