// marquellon_server_vnc: the VNC connection URL of a server. The URL carries
// an access token, hence sensitive.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct ServerVNCDataSourceModel {
  tf::Int64 ServerID;
  tf::String URL;
  // These names tie the members to the attributes that GetSchema declares by hand, so a renamed
  // attribute has to change in both places.
  static constexpr auto Fields() {
    return std::make_tuple(tf::Field("server_id", &ServerVNCDataSourceModel::ServerID),
                           tf::Field("url", &ServerVNCDataSourceModel::URL));
  }
};

class ServerVNCDataSource final : public DataSourceBase {
 public:
  ServerVNCDataSource() : DataSourceBase("_server_vnc", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Use this data source to read VNC connection information for a Marquellon server.",
                      {
                          Attr::Int64("server_id", "The server ID to read VNC information for.").Required(),
                          Attr::String("url", "The VNC connection URL.").Computed().Sensitive(),
                      });
  }

  // Reads the configuration into the model, asks for the record of that server and adds the URL to
  // the same model, so server_id returns to the state as configured.
  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServerVNCDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // Server 12 is read from "/servers/12/vnc". The diagnostics are handed to the call together
    // with both error summaries, which is why the return below adds no message of its own.
    auto vnc = GetRecord<client::VNCResponse>(req.ctx, *client_, "/servers/" + std::to_string(m.ServerID.Get()) + "/vnc",
                                              "Error Reading Server VNC", "Error Parsing Server VNC Response",
                                              resp.diagnostics);
    if (!vnc) return;
    m.URL = tf::String::Known(vnc->Data.URL);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServerVNCDataSource() { return std::make_unique<ServerVNCDataSource>(); }

}  // namespace mq::provider
