// marquellon_server_build: sends one build request for an existing server.
// The build is not awaited; destroying the resource leaves the server built.
#include "client/servers.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct ServerBuildResourceModel {
  tf::String ID;
  tf::Int64 ServerID;
  tf::String Name;
  tf::Int64 OSID;
  tf::String Hostname;
  tf::Bool VNC;
  tf::Bool Ipv6;
  tf::List<tf::Int64> SSHKeys;
  tf::Bool Email;

  [[gnu::cold]] static const auto& Fields() {
    using M = ServerBuildResourceModel;
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "The identifier of the server build (same as server_id).")
            .Computed()
            .UseStateForUnknown(),
        tf::Field("server_id", &M::ServerID, "The ID of the server to build.")
            .Required()
            .RequiresReplace()
            .Positive("Invalid Server ID"),
        tf::Field("name", &M::Name, "The name for the server build.").Required().RequiresReplace(),
        tf::Field("osid", &M::OSID, "The operating system ID to install.")
            .Required()
            .RequiresReplace()
            .Positive("Invalid OS ID"),
        tf::Field("hostname", &M::Hostname, "The hostname for the server.").Optional().RequiresReplace(),
        tf::Field("vnc", &M::VNC, "Whether to enable VNC access.")
            .Optional()
            .Computed()
            .Default(tf::Value::Bool(false))
            .RequiresReplace(),
        tf::Field("ipv6", &M::Ipv6, "Whether to enable IPv6.")
            .Optional()
            .Computed()
            .Default(tf::Value::Bool(false))
            .RequiresReplace(),
        tf::Field("ssh_keys", &M::SSHKeys, "List of SSH key IDs to add to the server.").Optional().RequiresReplace(),
        tf::Field("email", &M::Email, "Whether to send a notification email after build.")
            .Optional()
            .Computed()
            .Default(tf::Value::Bool(false))
            .RequiresReplace());
    return fields;
  }
};

class ServerBuildResource final : public ResourceBase {
 public:
  ServerBuildResource() : ResourceBase("_server_build", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerBuildResourceModel>(
        "Builds a Marquellon server with an operating system. This is a one-time operation — once a server is "
        "built, it stays built.");
  }

  void Create(const tf::CreateRequest& req, tf::CreateResponse& resp) override {
    ServerBuildResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;

    client::ServerBuildRequest body;
    body.Name = plan.Name.Get();
    body.OperatingSystemID = plan.OSID.Get();
    body.VNC = plan.VNC.Get();
    body.Ipv6 = plan.Ipv6.Get();
    body.Email = plan.Email.Get();
    // An empty hostname or key list is left out of the body (the record omits
    // empty values), so the panel keeps its own choice.
    if (plan.Hostname.IsKnown()) body.Hostname = plan.Hostname.Get();
    if (plan.SSHKeys.IsKnown()) {
      const auto& keys = plan.SSHKeys.Get();
      for (size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i].IsKnown()) {
          resp.diagnostics.AddAttributeError(tf::Path::Root("ssh_keys").Index(static_cast<int64_t>(i)),
                                             "Invalid SSH Key ID", "Every SSH key ID must be a known number.");
          return;
        }
        body.SSHKeys.push_back(keys[i].Get());
      }
    }

    const int64_t serverID = plan.ServerID.Get();
    auto r = client::BuildServer(*client_, req.ctx, serverID, body);
    if (!r) {
      resp.diagnostics.AddError("Error Building Server",
                                "Could not build server " + std::to_string(serverID) + ": " + r.error().message());
      return;
    }
    plan.ID = tf::String::Known(std::to_string(serverID));
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  void Read(const tf::ReadRequest& req, tf::ReadResponse& resp) override {
    ServerBuildResourceModel state;
    resp.diagnostics.Append(req.state.Get(state));
    if (resp.diagnostics.HasError()) return;

    const int64_t serverID = state.ServerID.Get();
    auto r = client::CheckServer(*client_, req.ctx, serverID);
    if (!r) {
      if (IsNotFound(r.error())) {
        resp.state.RemoveResource();
        return;
      }
      resp.diagnostics.AddError("Error Reading Server",
                                "Could not read server " + std::to_string(serverID) + ": " + r.error().message());
      return;
    }
    resp.diagnostics.Append(resp.state.Set(state));
  }

  void Update(const tf::UpdateRequest& req, tf::UpdateResponse& resp) override {
    ServerBuildResourceModel plan;
    resp.diagnostics.Append(req.plan.Get(plan));
    if (resp.diagnostics.HasError()) return;
    resp.diagnostics.Append(resp.state.Set(plan));
  }

  // A built server stays built: nothing to undo in the panel.
  void Delete(const tf::DeleteRequest& req, tf::DeleteResponse& resp) override {}
};

}  // namespace

std::unique_ptr<tf::Resource> NewServerBuildResource() { return std::make_unique<ServerBuildResource>(); }

}  // namespace mq::provider
