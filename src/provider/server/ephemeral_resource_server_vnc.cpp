// marquellon_server_vnc, ephemeral: the same lookup as the data source, but
// the URL and its token live only while the CLI runs. They can feed a
// provisioner, a provider block or another ephemeral value without being
// written to the plan or the state.
#include "provider/constructors.h"
#include "provider/server/server_vnc.h"

namespace mq::provider {
namespace {

using ServerVNCEphemeralResourceModel = ServerVNCModel;

class ServerVNCEphemeralResource final : public EphemeralResourceBase {
 public:
  ServerVNCEphemeralResource() : EphemeralResourceBase("_server_vnc", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerVNCEphemeralResourceModel>(
        "Use this ephemeral resource to read VNC connection information for a Marquellon server "
        "without storing it in the plan or the state.");
  }

  void Open(const tf::OpenRequest& req, tf::OpenResponse& resp) override {
    ServerVNCEphemeralResourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // A server that is still to be created has no console yet: the URL is
    // known once the server is.
    if (m.ServerID.IsUnknown()) {
      m.URL = tf::String::Unknown();
    } else if (!ReadServerVNC(req.ctx, *client_, m, resp.diagnostics)) {
      return;
    }
    resp.diagnostics.Append(resp.result.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::EphemeralResource> NewServerVNCEphemeralResource() {
  return std::make_unique<ServerVNCEphemeralResource>();
}

}  // namespace mq::provider
