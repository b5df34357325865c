// marquellon_queue_item: one entry of the panel's queue by ID.
#include "client/catalogue.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Shows the status, action and creation time of one queue entry, found by its configured ID. Each
// Read makes a single call and stores what the panel answers at that moment; it does not wait for
// the entry to reach any particular status.
struct QueueItemDataSourceModel {
  tf::Int64 ID;
  tf::String Status;
  tf::String Action;
  tf::String CreatedAt;

  [[gnu::cold]] static const auto& Fields() {
    using M = QueueItemDataSourceModel;
    static const auto fields = tf::Fields(
        LookupIDField(&M::ID, "The queue item ID."),
        tf::Field("status", &M::Status, "The queue item status.").Computed(),
        tf::Field("action", &M::Action, "The queue item action.").Computed(),
        tf::Field("created_at", &M::CreatedAt, "The creation timestamp.").Computed());
    return fields;
  }
};

class QueueItemDataSource final : public DataSourceBase {
 public:
  QueueItemDataSource() : DataSourceBase("_queue_item", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<QueueItemDataSourceModel>("Fetches a single Marquellon queue item by ID.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    QueueItemDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto item = client::GetQueueItem(*client_, req.ctx, m.ID.Get());
    if (!item) {
      // An entry that cannot be fetched is an error, not an empty result, so no state is set for
      // it.
      AddCallError(resp.diagnostics, item.error(), {"Error Reading Queue Item", ""},
                   {"Error Parsing Queue Item Response", ""});
      return;
    }
    m.ID = tf::Int64::Known(item->ID);
    m.Status = tf::String::Known(item->Status);
    m.Action = tf::String::Known(item->Action);
    // The timestamp is passed on as the client's text, without being parsed or reformatted here.
    m.CreatedAt = tf::String::Known(item->CreatedAt);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewQueueItemDataSource() { return std::make_unique<QueueItemDataSource>(); }

}  // namespace mq::provider
