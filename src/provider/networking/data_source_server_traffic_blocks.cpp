// marquellon_server_traffic_blocks: the traffic blocks of one server.
#include "client/networking.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// One element of the computed `blocks` list. Its member order matters, since Read builds it with
// positional braces: a member added or moved here must be matched there.
struct TrafficBlockItemModel {
  tf::Int64 ID;
  tf::String Type;
  [[gnu::cold]] static const auto& Fields() {
    using M = TrafficBlockItemModel;
    static const auto fields = tf::Fields(tf::Field("id", &M::ID, "The traffic block ID.").Computed(),
                                          tf::Field("type", &M::Type, "The traffic block type.").Computed());
    return fields;
  }
};

struct ServerTrafficBlocksDataSourceModel {
  tf::Int64 ServerID;
  tf::Int64 Results;
  tf::List<TrafficBlockItemModel> Blocks;
  [[gnu::cold]] static const auto& Fields() {
    using M = ServerTrafficBlocksDataSourceModel;
    // server_id and results are inputs that Read leaves alone; blocks is the one attribute it
    // fills.
    static const auto fields = tf::Fields(
        tf::Field("server_id", &M::ServerID, "The server ID to list traffic blocks for.").Required(),
        ResultsField(&M::Results), tf::Field("blocks", &M::Blocks, "The list of traffic blocks.").Computed());
    return fields;
  }
};

class ServerTrafficBlocksDataSource final : public DataSourceBase {
 public:
  ServerTrafficBlocksDataSource() : DataSourceBase("_server_traffic_blocks", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerTrafficBlocksDataSourceModel>(
        "Use this data source to list traffic blocks for a Marquellon server.");
  }

  // Lists the blocks of the configured server in one step and writes inputs and result back
  // together, so the state shows which server and page size the list belongs to.
  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServerTrafficBlocksDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // With server_id 12 and no `results`, the call gets 12 and "results=300". On failure ToList
    // has added the error and left m.Blocks untouched, and the return keeps a partial model out of
    // the state.
    if (!ToList(client::ListServerTrafficBlocks(*client_, req.ctx, m.ServerID.Get(), ResultsQueryParam(m.Results)),
                {"Error Reading Server Traffic Blocks", ""}, {"Error Parsing Server Traffic Blocks Response", ""},
                resp.diagnostics, m.Blocks, [](const client::TrafficBlockData& b) {
                  // Both values are marked known even when the panel sent an empty type, which
                  // then appears as "" and not as null.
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
