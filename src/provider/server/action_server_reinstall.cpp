// marquellon_server_reinstall (action): builds a server's operating system
// again, each time the action is invoked. The request and its errors are
// those of marquellon_server_build.
#include "client/server.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/server/server_operations.h"

namespace mq::provider {
namespace {

// Starts a rebuild of one server's operating system for each invocation. Invoke decodes the
// configuration, copies it into a ServerBuildRequest, lets AddBuildSSHKeys add the keys and hands
// the body to SendBuild. Each of these steps can end the call early, and the only one that reaches
// the panel comes last. Success means that the build was accepted, not that it has finished.
struct ServerReinstallActionModel {
  tf::Int64 ServerID;
  tf::String Name;
  tf::Int64 OSID;
  tf::String Hostname;
  tf::Bool VNC;
  tf::Bool Ipv6;
  tf::List<tf::Int64> SSHKeys;
  tf::Bool Email;

  [[gnu::cold]] static const auto& Fields() {
    using M = ServerReinstallActionModel;
    static const auto fields = tf::Fields(
        tf::Field("server_id", &M::ServerID, "The ID of the server to build.")
            .Required()
            .Positive("Invalid Server ID"),
        tf::Field("name", &M::Name, "The name for the server build.").Required(),
        tf::Field("osid", &M::OSID, "The operating system ID to install.").Required().Positive("Invalid OS ID"),
        tf::Field("hostname", &M::Hostname, "The hostname for the server.").Optional(),
        tf::Field("vnc", &M::VNC, "Whether to enable VNC access. Defaults to false.").Optional(),
        tf::Field("ipv6", &M::Ipv6, "Whether to enable IPv6. Defaults to false.").Optional(),
        tf::Field("ssh_keys", &M::SSHKeys, "List of SSH key IDs to add to the server.").Optional(),
        tf::Field("email", &M::Email, "Whether to send a notification email after build. Defaults to false.")
            .Optional());
    return fields;
  }
};

// Reads an optional flag without calling Get on a value that is not there: unset gives false, a
// set false gives false, a set true gives true. This is where the "Defaults to false" of the vnc,
// ipv6 and email descriptions comes from.
bool TrueIfSet(const tf::Bool& b) { return b.IsKnown() && b.Get(); }

class ServerReinstallAction final : public ActionBase {
 public:
  ServerReinstallAction() : ActionBase("_server_reinstall", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerReinstallActionModel>(
        "Reinstalls the operating system of a Marquellon server each time the action is invoked. Warning: the "
        "build wipes the server's disk; everything stored on it is lost. The build is started, not awaited.");
  }

  void Invoke(const tf::InvokeActionRequest& req, tf::InvokeActionResponse& resp) override {
    ServerReinstallActionModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;

    client::ServerBuildRequest body;
    // The name and the OS ID are required fields, so they are read directly; the optional ones
    // below are checked first.
    body.Name = m.Name.Get();
    body.OperatingSystemID = m.OSID.Get();
    body.VNC = TrueIfSet(m.VNC);
    body.Ipv6 = TrueIfSet(m.Ipv6);
    body.Email = TrueIfSet(m.Email);
    // With no hostname configured, the body keeps the value it was constructed with.
    if (m.Hostname.IsKnown()) body.Hostname = m.Hostname.Get();
    // Has to come before SendBuild: a problem with the keys then stops the action while the disk
    // is still untouched.
    if (!AddBuildSSHKeys(m.SSHKeys, body, resp.diagnostics)) return;

    const int64_t serverID = m.ServerID.Get();
    // Nothing here waits for the build, so a step that follows this action may meet a server that
    // is still being installed.
    if (!SendBuild(*client_, req.ctx, serverID, body, resp.diagnostics)) return;
    resp.progress("The panel accepted the build of server " + std::to_string(serverID) + " with operating system " +
                  std::to_string(body.OperatingSystemID) + "; it runs in the panel");
  }
};

}  // namespace

std::unique_ptr<tf::Action> NewServerReinstallAction() { return std::make_unique<ServerReinstallAction>(); }

}  // namespace mq::provider
