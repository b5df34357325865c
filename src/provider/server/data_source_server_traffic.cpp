// marquellon_server_traffic: a server's used traffic and its limit.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct ServerTrafficDataSourceModel {
  tf::Int64 ServerID;
  tf::Int64 Used;
  tf::Int64 Limit;
  static auto Fields() {
    using M = ServerTrafficDataSourceModel;
    return std::make_tuple(tf::Field("server_id", &M::ServerID), tf::Field("used", &M::Used),
                           tf::Field("limit", &M::Limit));
  }
};

class ServerTrafficDataSource final : public DataSourceBase {
 public:
  ServerTrafficDataSource() : DataSourceBase("_server_traffic", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Use this data source to read traffic usage for a Marquellon server.",
                      {
                          Attr::Int64("server_id", "The server ID to read traffic for.").Required(),
                          Attr::Int64("used", "The amount of traffic used.").Computed(),
                          Attr::Int64("limit", "The traffic limit.").Computed(),
                      });
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServerTrafficDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto traffic = GetRecord<client::TrafficResponse>(
        req.ctx, *client_, "/servers/" + std::to_string(m.ServerID.Get()) + "/traffic",
        "Error Reading Server Traffic", "Error Parsing Server Traffic Response", resp.diagnostics);
    if (!traffic) return;
    m.Used = tf::Int64::Known(traffic->Data.Used);
    m.Limit = tf::Int64::Known(traffic->Data.Limit);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServerTrafficDataSource() { return std::make_unique<ServerTrafficDataSource>(); }

}  // namespace mq::provider
