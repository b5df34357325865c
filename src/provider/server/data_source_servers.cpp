// marquellon_servers: every server of the panel.
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/server/server_element.h"

namespace mq::provider {
namespace {

struct ServersDataSourceModel {
  tf::Int64 Results;
  tf::List<ServerItemModel> Servers;
  static auto Fields() {
    return std::make_tuple(tf::Field("results", &ServersDataSourceModel::Results),
                           tf::Field("servers", &ServersDataSourceModel::Servers));
  }
};

class ServersDataSource final : public DataSourceBase {
 public:
  ServersDataSource() : DataSourceBase("_servers", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    return tf::Schema("Use this data source to list all Marquellon servers.",
                      {ResultsAttr(),
                       tf::Attr::NestedList("servers", "The list of servers.", ServerElementAttrs()).Computed()});
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServersDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    if (!ReadAllPages<client::ServerListResponse>(req.ctx, *client_, "/servers?" + resultsQueryParam(m.Results),
                                                  "Error Reading Servers", "Error Parsing Servers Response",
                                                  resp.diagnostics, m.Servers, serverDataToAttrValues)) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServersDataSource() { return std::make_unique<ServersDataSource>(); }

}  // namespace mq::provider
