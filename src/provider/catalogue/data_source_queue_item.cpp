// marquellon_queue_item: one entry of the panel's queue by ID.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct QueueItemDataSourceModel {
  tf::Int64 ID;
  tf::String Status;
  tf::String Action;
  tf::String CreatedAt;
  static auto Fields() {
    using M = QueueItemDataSourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("status", &M::Status), tf::Field("action", &M::Action),
                           tf::Field("created_at", &M::CreatedAt));
  }
};

class QueueItemDataSource final : public DataSourceBase {
 public:
  QueueItemDataSource() : DataSourceBase("_queue_item", ConfigureDetail::Short) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Fetches a single Marquellon queue item by ID.",
                      {Attr::Int64("id", "The queue item ID.").Required(),
                       Attr::String("status", "The queue item status.").Computed(),
                       Attr::String("action", "The queue item action.").Computed(),
                       Attr::String("created_at", "The creation timestamp.").Computed()});
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    QueueItemDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto item = GetRecord<client::QueueResponse>(req.ctx, *client_, "/queue/" + std::to_string(m.ID.Get()),
                                                 "Error Reading Queue Item", "Error Parsing Queue Item Response",
                                                 resp.diagnostics);
    if (!item) return;
    m.ID = tf::Int64::Known(item->Data.ID);
    m.Status = tf::String::Known(item->Data.Status);
    m.Action = tf::String::Known(item->Data.Action);
    m.CreatedAt = tf::String::Known(item->Data.CreatedAt);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewQueueItemDataSource() { return std::make_unique<QueueItemDataSource>(); }

}  // namespace mq::provider
