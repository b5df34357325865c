// marquellon_server_network_whitelist: one address on a server's network
// whitelist, added on create and removed on destroy.
#include "client/networking.h"
#include "client/server.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct ServerNetworkWhitelistResourceModel {
  tf::String ID;
  tf::Int64 ServerID;
  tf::String IP;

  [[gnu::cold]] static const auto& Fields() {
    using M = ServerNetworkWhitelistResourceModel;
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "Composite identifier in the format `server_id/ip`.").Computed().UseStateForUnknown(),
        tf::Field("server_id", &M::ServerID,
                  "The ID of the server. Changing this forces a new resource to be created.")
            .Required()
            .RequiresReplace(),
        tf::Field("ip", &M::IP, "The IP address to whitelist. Changing this forces a new resource to be created.")
            .Required()
            .RequiresReplace());
    return fields;
  }
};

tf::String WhitelistID(const ServerNetworkWhitelistResourceModel& m) {
  return tf::String::Known(std::to_string(m.ServerID.Get()) + "/" + m.IP.Get());
}

// Refresh does not ask the panel: an entry removed there is only noticed on
// delete. Its identifiers are the whole state, so an import rebuilds it; the
// panel has no entry to read back, but an import checks at least that the
// server is there, so that a mistyped server ID is not adopted.
class ServerNetworkWhitelistResource final : public ResourceBase,
                                             public tf::ResourceWithImportState,
                                             public tf::ResourceWithIdentity {
 public:
  ServerNetworkWhitelistResource() : ResourceBase("_server_network_whitelist", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerNetworkWhitelistResourceModel>("Manages a Marquellon server network whitelist entry.");
  }

  tf::IdentitySchema GetIdentitySchema() override {
    return tf::IdentityOf<ServerNetworkWhitelistResourceModel>(0, {{"server_id", "The ID of the server."},
                                                                   {"ip", "The whitelisted IP address."}});
  }

  // Import ID `server_id/ip`.
  void ImportState(const tf::ImportStateRequest& req, tf::ImportStateResponse& resp) override {
    ImportComposite(req.id, '/', {{"server_id", "Could not parse server ID "}, {"ip"}}, resp);
  }

  // The state stays. An import leaves the identifier to be composed: the
  // server is looked up first, and one that is gone takes the entry with it.
  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    ServerNetworkWhitelistResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;
    if (state.ID.IsNull()) {
      const int64_t serverID = state.ServerID.Get();
      auto server = client::CheckServer(*client_, req.ctx, serverID);
      if (!server) {
        const Failure failure{"Error Reading Server", "Could not read server " + std::to_string(serverID) + ": "};
        ReadFailed(req.ctx, *client_, server.error(), failure, failure, resp);
        return;
      }
      state.ID = WhitelistID(state);
    }
    resp.diagnostics.Append(resp.state.Set(state));
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    ServerNetworkWhitelistResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;
    auto r = client::AddServerNetworkWhitelist(*client_, req.ctx, plan.ServerID.Get(), {plan.IP.Get()});
    if (!r) {
      resp.diagnostics.AddError("Error adding network whitelist entry", r.error().message());
      return;
    }
    plan.ID = WhitelistID(plan);
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    UpdateNotSupported("marquellon_server_network_whitelist", resp);
  }

  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {
    ServerNetworkWhitelistResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;
    auto r = client::RemoveServerNetworkWhitelist(*client_, req.ctx, state.ServerID.Get(), {state.IP.Get()});
    DeletedUnlessFailed(req.ctx, *client_, r, {"Error removing network whitelist entry", ""}, resp.diagnostics);
  }
};

}  // namespace

std::unique_ptr<tf::Resource> NewServerNetworkWhitelistResource() {
  return std::make_unique<ServerNetworkWhitelistResource>();
}

}  // namespace mq::provider
