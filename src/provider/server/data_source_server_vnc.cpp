// marquellon_server_vnc: the VNC connection URL of a server. The URL carries
// an access token, hence sensitive; the ephemeral resource of the same name
// makes the same lookup without keeping the URL in the state.
#include "provider/constructors.h"
#include "provider/server/server_vnc.h"

namespace mq::provider {
namespace {

using ServerVNCDataSourceModel = ServerVNCModel;

class ServerVNCDataSource final : public DataSourceBase {
 public:
  ServerVNCDataSource() : DataSourceBase("_server_vnc", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerVNCDataSourceModel>(
        "Use this data source to read VNC connection information for a Marquellon server.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServerVNCDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    if (!ReadServerVNC(req.ctx, *client_, m, resp.diagnostics)) return;
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServerVNCDataSource() { return std::make_unique<ServerVNCDataSource>(); }

}  // namespace mq::provider
