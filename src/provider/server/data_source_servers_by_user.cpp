// marquellon_servers_by_user: every server owned by one user.
#include "client/server.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/server/server_element.h"

namespace mq::provider {
namespace {

// Lists the servers that belong to one user. Read decodes the user ID and the optional result
// setting, and the client call is given the ID, so no filtering takes place here. ToList then
// fills the model's list with the shared ServerItemModel elements, and the model, inputs included,
// becomes the state.
struct ServersByUserDataSourceModel {
  tf::Int64 UserID;
  tf::Int64 Results;
  // ServerItemModel is shared with the list of all servers: a change to it shows in both data
  // sources.
  tf::List<ServerItemModel> Servers;
  [[gnu::cold]] static const auto& Fields() {
    using M = ServersByUserDataSourceModel;
    static const auto fields = tf::Fields(
        tf::Field("user_id", &M::UserID, "The user ID to filter servers by.").Required(), ResultsField(&M::Results),
        tf::Field("servers", &M::Servers, "The list of servers owned by the user.").Computed());
    return fields;
  }
};

class ServersByUserDataSource final : public DataSourceBase {
 public:
  ServersByUserDataSource() : DataSourceBase("_servers_by_user", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServersByUserDataSourceModel>(
        "Use this data source to list all Marquellon servers owned by a specific user.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServersByUserDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // False means that the errors are already in the diagnostics, so Read only has to return
    // without saving.
    if (!ToList(client::ListServersByUser(*client_, req.ctx, m.UserID.Get(), ResultsQueryParam(m.Results)),
                {"Error Reading Servers By User", ""}, {"Error Parsing Servers Response", ""}, resp.diagnostics,
                m.Servers, ServerDataToAttrValues)) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServersByUserDataSource() { return std::make_unique<ServersByUserDataSource>(); }

}  // namespace mq::provider
