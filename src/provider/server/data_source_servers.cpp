// marquellon_servers: every server of the panel.
#include "client/server.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/server/server_element.h"

namespace mq::provider {
namespace {

// Lists the panel's servers, with no filter but the optional result setting. Read passes the
// client's answer straight to ToList, which converts each server with ServerDataToAttrValues, the
// same converter the list by user uses, so both give elements of one shape. The state is written
// only after the whole list was converted.
struct ServersDataSourceModel {
  tf::Int64 Results;
  tf::List<ServerItemModel> Servers;
  [[gnu::cold]] static const auto& Fields() {
    using M = ServersDataSourceModel;
    static const auto fields = tf::Fields(ResultsField(&M::Results),
                                          tf::Field("servers", &M::Servers, "The list of servers.").Computed());
    return fields;
  }
};

class ServersDataSource final : public DataSourceBase {
 public:
  ServersDataSource() : DataSourceBase("_servers", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServersDataSourceModel>("Use this data source to list all Marquellon servers.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServersDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // The call's result is a temporary that lives until ToList returns, so no separate check of it
    // is needed before the conversion.
    if (!ToList(client::ListServers(*client_, req.ctx, ResultsQueryParam(m.Results)), {"Error Reading Servers", ""},
                {"Error Parsing Servers Response", ""}, resp.diagnostics, m.Servers, ServerDataToAttrValues)) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServersDataSource() { return std::make_unique<ServersDataSource>(); }

}  // namespace mq::provider
