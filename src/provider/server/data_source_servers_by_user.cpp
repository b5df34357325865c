// marquellon_servers_by_user: every server owned by one user.
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/server/server_element.h"

namespace mq::provider {
namespace {

struct ServersByUserDataSourceModel {
  tf::Int64 UserID;
  tf::Int64 Results;
  tf::List<ServerItemModel> Servers;
  static auto Fields() {
    using M = ServersByUserDataSourceModel;
    return std::make_tuple(tf::Field("user_id", &M::UserID), tf::Field("results", &M::Results),
                           tf::Field("servers", &M::Servers));
  }
};

class ServersByUserDataSource final : public DataSourceBase {
 public:
  ServersByUserDataSource() : DataSourceBase("_servers_by_user", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    return tf::Schema(
        "Use this data source to list all Marquellon servers owned by a specific user.",
        {tf::Attr::Int64("user_id", "The user ID to filter servers by.").Required(), ResultsAttr(),
         tf::Attr::NestedList("servers", "The list of servers owned by the user.", ServerElementAttrs()).Computed()});
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServersByUserDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    const std::string path =
        "/servers/user/" + std::to_string(m.UserID.Get()) + "?" + resultsQueryParam(m.Results);
    if (!ReadAllPages<client::ServerListResponse>(req.ctx, *client_, path, "Error Reading Servers By User",
                                                  "Error Parsing Servers Response", resp.diagnostics, m.Servers,
                                                  serverDataToAttrValues)) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServersByUserDataSource() { return std::make_unique<ServersByUserDataSource>(); }

}  // namespace mq::provider
