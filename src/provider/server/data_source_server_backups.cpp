// marquellon_server_backups: the backups of one server. The panel keeps
// backups apart from the server itself, so they are listed by server ID.
#include "client/server.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Lists the backups of one server. Read decodes the server ID and the optional result setting,
// asks the client for the backups and has ToList turn each one into a BackupItemModel inside the
// same model, which then goes to the state. If the call or the conversion fails, the errors are in
// the diagnostics and no state is written.
struct BackupItemModel {
  tf::Int64 ID;
  tf::String Type;
  tf::String CreatedAt;
  [[gnu::cold]] static const auto& Fields() {
    using M = BackupItemModel;
    static const auto fields = tf::Fields(
        tf::Field("id", &M::ID, "The backup ID.").Computed(),
        tf::Field("type", &M::Type, "The backup type.").Computed(),
        tf::Field("created_at", &M::CreatedAt, "The backup creation timestamp.").Computed());
    return fields;
  }
};

struct ServerBackupsDataSourceModel {
  tf::Int64 ServerID;
  tf::Int64 Results;
  // The element type brings its own field table, so the attributes of one backup are described in
  // BackupItemModel and not here.
  tf::List<BackupItemModel> Backups;
  [[gnu::cold]] static const auto& Fields() {
    using M = ServerBackupsDataSourceModel;
    static const auto fields = tf::Fields(
        tf::Field("server_id", &M::ServerID, "The server ID to list backups for.").Required(),
        ResultsField(&M::Results), tf::Field("backups", &M::Backups, "The list of backups.").Computed());
    return fields;
  }
};

// Both failures are passed to ToList, which allows a failed request and an unreadable answer to
// carry different titles.
const Failure kBackupsFailure{"Error Reading Server Backups", ""};
const Failure kBackupsParseFailure{"Error Parsing Server Backups Response", ""};

class ServerBackupsDataSource final : public DataSourceBase {
 public:
  ServerBackupsDataSource() : DataSourceBase("_server_backups", ConfigureDetail::AskToReport) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ServerBackupsDataSourceModel>(
        "Use this data source to list backups for a Marquellon server.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ServerBackupsDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // The result may hold an error instead of a list. It is not tested here because ToList takes
    // it whole.
    auto backups = client::ListServerBackups(*client_, req.ctx, m.ServerID.Get(), ResultsQueryParam(m.Results));
    if (!ToList(backups, kBackupsFailure, kBackupsParseFailure, resp.diagnostics, m.Backups,
                [](const client::BackupData& b) {
                  // Every value is stored as known, so a type or time that the panel sends as
                  // empty text becomes an empty string in the state, not null.
                  return BackupItemModel{tf::Int64::Known(b.ID), tf::String::Known(b.Type),
                                         tf::String::Known(b.CreatedAt)};
                })) {
      return;
    }
    // The model still carries the configured inputs, so they are saved together with the list.
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewServerBackupsDataSource() { return std::make_unique<ServerBackupsDataSource>(); }

}  // namespace mq::provider
