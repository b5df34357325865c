// marquellon_server_traffic_blocks: the traffic blocks of one server.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct TrafficBlockItemModel {
  tf::Int64 ID;
  tf::String Type;
  static auto Fields() {
    return std::make_tuple(tf::Field("id", &TrafficBlockItemModel::ID),
                           tf::Field("type", &TrafficBlockItemModel::Type));
  }
};

struct ServerTrafficBlocksDataSourceModel {
  tf::Int64 ServerID;
  tf::Int64 Results;
  tf::List<TrafficBlockItemModel> Blocks;
  static auto Fields() {
    using M = ServerTrafficBlocksDataSourceModel;
    return std::make_tuple(tf::Field("server_id", &M::ServerID), tf::Field("results", &M::Results),
                           tf::Field("blocks", &M::Blocks));
  }
};

class ServerTrafficBlocksDataSource final : public DataSourceBase {
 public:
  ServerTrafficBlocksDataSource() : DataSourceBase("_server_traffic_blocks", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Use this data source to list traffic blocks for a Marquellon server.",
                      {
                          Attr::Int64("server_id", "The server ID to list traffic blocks for.").Required(),
                          ResultsAttr(),
                          Attr::NestedList("blocks", "The list of traffic blocks.",
                                           {Attr::Int64("id", "The traffic block ID.").Computed(),
                                            Attr::String("type", "The traffic block type.").Computed()})
                              .Computed(),
                      });
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServerTrafficBlocksDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    const std::string path =
        "/servers/" + std::to_string(m.ServerID.Get()) + "/traffic/blocks?" + resultsQueryParam(m.Results);
    if (!ReadAllPages<client::TrafficBlockListResponse>(
            req.ctx, *client_, path, "Error Reading Server Traffic Blocks",
            "Error Parsing Server Traffic Blocks Response", resp.diagnostics, m.Blocks,
            [](const client::TrafficBlockData& b) {
              return TrafficBlockItemModel{tf::Int64::Known(b.ID), tf::String::Known(b.Type)};
            })) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServerTrafficBlocksDataSource() {
  return std::make_unique<ServerTrafficBlocksDataSource>();
}

}  // namespace mq::provider
