// marquellon_server_backups: the backups of one server. The panel keeps
// backups under /backups, not under the server's own path.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct BackupItemModel {
  tf::Int64 ID;
  tf::String Type;
  tf::String CreatedAt;
  static auto Fields() {
    return std::make_tuple(tf::Field("id", &BackupItemModel::ID), tf::Field("type", &BackupItemModel::Type),
                           tf::Field("created_at", &BackupItemModel::CreatedAt));
  }
};

struct ServerBackupsDataSourceModel {
  tf::Int64 ServerID;
  tf::Int64 Results;
  tf::List<BackupItemModel> Backups;
  static auto Fields() {
    using M = ServerBackupsDataSourceModel;
    return std::make_tuple(tf::Field("server_id", &M::ServerID), tf::Field("results", &M::Results),
                           tf::Field("backups", &M::Backups));
  }
};

class ServerBackupsDataSource final : public DataSourceBase {
 public:
  ServerBackupsDataSource() : DataSourceBase("_server_backups", ConfigureDetail::Long) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Use this data source to list backups for a Marquellon server.",
                      {
                          Attr::Int64("server_id", "The server ID to list backups for.").Required(),
                          ResultsAttr(),
                          Attr::NestedList("backups", "The list of backups.",
                                           {Attr::Int64("id", "The backup ID.").Computed(),
                                            Attr::String("type", "The backup type.").Computed(),
                                            Attr::String("created_at", "The backup creation timestamp.").Computed()})
                              .Computed(),
                      });
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServerBackupsDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    const std::string path = "/backups/server/" + std::to_string(m.ServerID.Get()) + "?" + resultsQueryParam(m.Results);
    if (!ReadAllPages<client::BackupResponse>(
            req.ctx, *client_, path, "Error Reading Server Backups", "Error Parsing Server Backups Response",
            resp.diagnostics, m.Backups, [](const client::BackupData& b) {
              return BackupItemModel{tf::Int64::Known(b.ID), tf::String::Known(b.Type),
                                     tf::String::Known(b.CreatedAt)};
            })) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServerBackupsDataSource() { return std::make_unique<ServerBackupsDataSource>(); }

}  // namespace mq::provider
