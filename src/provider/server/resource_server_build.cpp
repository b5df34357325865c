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
  tf::String Hostname;
  tf::Int64 OSID;
  tf::Bool VNC;
  tf::Bool Ipv6;
  tf::List<tf::Int64> SSHKeys;
  tf::Bool Email;

  static auto Fields() {
    using M = ServerBuildResourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("server_id", &M::ServerID), tf::Field("name", &M::Name),
                           tf::Field("hostname", &M::Hostname), tf::Field("osid", &M::OSID),
                           tf::Field("vnc", &M::VNC), tf::Field("ipv6", &M::Ipv6),
                           tf::Field("ssh_keys", &M::SSHKeys), tf::Field("email", &M::Email));
  }
};

class ServerBuildResource final : public ResourceBase, public tf::ResourceWithValidateConfig {
 public:
  ServerBuildResource() : ResourceBase("_server_build", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema(
        "Builds a Marquellon server with an operating system. This is a one-time operation — once a server is "
        "built, it stays built.",
        {
            Attr::String("id", "The identifier of the server build (same as server_id).")
                .Computed()
                .UseStateForUnknown(),
            Attr::Int64("server_id", "The ID of the server to build.").Required().RequiresReplace(),
            Attr::String("name", "The name for the server build.").Required().RequiresReplace(),
            Attr::Int64("osid", "The operating system ID to install.").Required().RequiresReplace(),
            Attr::String("hostname", "The hostname for the server.").Optional().RequiresReplace(),
            Attr::Bool("vnc", "Whether to enable VNC access.")
                .Optional()
                .Computed()
                .Default(tf::Value::Bool(false))
                .RequiresReplace(),
            Attr::Bool("ipv6", "Whether to enable IPv6.")
                .Optional()
                .Computed()
                .Default(tf::Value::Bool(false))
                .RequiresReplace(),
            Attr::List("ssh_keys", "List of SSH key IDs to add to the server.", tf::Type::Number())
                .Optional()
                .RequiresReplace(),
            Attr::Bool("email", "Whether to send a notification email after build.")
                .Optional()
                .Computed()
                .Default(tf::Value::Bool(false))
                .RequiresReplace(),
        });
  }

  void ValidateConfig(const tf::ValidateConfigRequest& req, tf::ValidateConfigResponse& resp) override {
    ServerBuildResourceModel config;
    resp.diagnostics.Append(req.config.Get(config));
    if (resp.diagnostics.HasError()) return;
    ValidatePositive(config.ServerID, "server_id", "Invalid Server ID", resp.diagnostics);
    ValidatePositive(config.OSID, "osid", "Invalid OS ID", resp.diagnostics);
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
    auto r = client_->Post(req.ctx, "/servers/" + std::to_string(serverID) + "/build", body);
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
    auto r = client_->Get(req.ctx, "/servers/" + std::to_string(serverID));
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
