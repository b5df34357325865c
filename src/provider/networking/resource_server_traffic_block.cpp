// marquellon_server_traffic_block: one traffic block on a server, addressed
// by the ID the panel gives it.
#include "client/networking.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct ServerTrafficBlockResourceModel {
  tf::Int64 ID;
  tf::Int64 ServerID;
  tf::String Type;

  [[gnu::cold]] static const auto& Fields() {
    using M = ServerTrafficBlockResourceModel;
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "The identifier of the traffic block.").Computed().UseStateForUnknown(),
        tf::Field("server_id", &M::ServerID, "The ID of the server to add the traffic block to.")
            .Required()
            .RequiresReplace(),
        tf::Field("type", &M::Type, "The type of traffic block (e.g. `inbound` or `outbound`).")
            .Required()
            .RequiresReplace());
    return fields;
  }
};

class ServerTrafficBlockResource final : public ResourceBase,
                                         public tf::ResourceWithImportState,
                                         public tf::ResourceWithIdentity {
 public:
  ServerTrafficBlockResource() : ResourceBase("_server_traffic_block", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerTrafficBlockResourceModel>("Manages a traffic block on a Marquellon server.");
  }

  tf::IdentitySchema GetIdentitySchema() override {
    return tf::IdentityOf<ServerTrafficBlockResourceModel>(0, {{"server_id", "The ID of the server."}, "id"});
  }

  // Import ID `server_id/id`; Read looks the block's type up.
  void ImportState(const tf::ImportStateRequest& req, tf::ImportStateResponse& resp) override {
    ImportComposite(req.id, '/',
                    {{"server_id", "Could not parse server ID "}, {"id", "Could not parse traffic block ID "}}, resp);
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    ServerTrafficBlockResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    const int64_t serverID = plan.ServerID.Get();
    auto block = client::CreateServerTrafficBlock(*client_, req.ctx, serverID, {plan.Type.Get()});
    if (!block) {
      AddCallError(resp.diagnostics, block.error(),
                   {"Error Creating Traffic Block",
                    "Could not create traffic block on server " + std::to_string(serverID) + ": "},
                   {"Error Parsing Response", "Could not parse traffic block response: "});
      return;
    }
    plan.ID = tf::Int64::Known(block->ID);
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  // The panel has no call for one block: the block is looked up among the
  // server's blocks, and one that is not there (or a server that is gone)
  // leaves the state, so the next plan creates it again. An imported block
  // learns its type here; a known type stays as configured.
  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    ServerTrafficBlockResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;
    const int64_t serverID = state.ServerID.Get();
    auto blocks = client::ListServerTrafficBlocks(*client_, req.ctx, serverID, "");
    if (!blocks) {
      ReadFailed(req.ctx, *client_, blocks.error(),
                 {"Error Reading Traffic Blocks",
                  "Could not read the traffic blocks of server " + std::to_string(serverID) + ": "},
                 {"Error Parsing Response", "Could not parse traffic blocks response: "}, resp);
      return;
    }
    const client::TrafficBlockData* found = nullptr;
    for (const auto& b : *blocks) {
      if (b.ID == state.ID.Get()) found = &b;
    }
    if (found == nullptr) {
      resp.state.RemoveResource();
      return;
    }
    if (state.Type.IsNull()) state.Type = tf::String::Known(found->Type);
    resp.diagnostics.Append(resp.state.Set(state));
  }

  // Every attribute forces replacement, so there is never anything to update.
  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {}

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    ServerTrafficBlockResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;
    const int64_t serverID = state.ServerID.Get();
    const int64_t blockID = state.ID.Get();
    auto r = client::DeleteServerTrafficBlock(*client_, req.ctx, serverID, blockID);
    DeletedUnlessFailed(req.ctx, *client_, r,
                        {"Error Deleting Traffic Block", "Could not delete traffic block " + std::to_string(blockID) +
                                                             " on server " + std::to_string(serverID) + ": "},
                        resp.diagnostics);
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewServerTrafficBlockResource() {
  return std::make_unique<ServerTrafficBlockResource>();
}

}  // namespace mq::provider
