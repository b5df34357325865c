// marquellon_server_traffic: a server's used traffic and its limit.
#include "client/server.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Reads how much traffic one server has used and what its limit is. Read decodes the server ID,
// makes one client call and copies the two numbers into the model that already holds the ID, then
// saves it. It is a snapshot taken at each read, and on an error nothing is saved.
struct ServerTrafficDataSourceModel {
  tf::Int64 ServerID;
  tf::Int64 Used;
  tf::Int64 Limit;
  [[gnu::cold]] static const auto& Fields() {
    using M = ServerTrafficDataSourceModel;
    static const auto fields = tf::Fields(
        tf::Field("server_id", &M::ServerID, "The server ID to read traffic for.").Required(),
        tf::Field("used", &M::Used, "The amount of traffic used.").Computed(),
        tf::Field("limit", &M::Limit, "The traffic limit.").Computed());
    return fields;
  }
};

class ServerTrafficDataSource final : public DataSourceBase {
 public:
  ServerTrafficDataSource() : DataSourceBase("_server_traffic", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerTrafficDataSourceModel>(
        "Use this data source to read traffic usage for a Marquellon server.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServerTrafficDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto traffic = client::GetServerTraffic(*client_, req.ctx, m.ServerID.Get());
    // The traffic result is either a value or an error, so it must be tested before the ->
    // accesses below.
    if (!traffic) {
      AddCallError(resp.diagnostics, traffic.error(), {"Error Reading Server Traffic", ""},
                   {"Error Parsing Server Traffic Response", ""});
      return;
    }
    // Both numbers are copied as the client delivers them, with no conversion of units. A zero is
    // stored as a known 0, not as null.
    m.Used = tf::Int64::Known(traffic->Used);
    m.Limit = tf::Int64::Known(traffic->Limit);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServerTrafficDataSource() { return std::make_unique<ServerTrafficDataSource>(); }

}  // namespace mq::provider
