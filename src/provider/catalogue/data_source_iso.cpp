// marquellon_iso: one ISO image by ID.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct ISODataSourceModel {
  tf::Int64 ID;
  tf::String Name;
  static auto Fields() {
    return std::make_tuple(tf::Field("id", &ISODataSourceModel::ID), tf::Field("name", &ISODataSourceModel::Name));
  }
};

class ISODataSource final : public DataSourceBase {
 public:
  ISODataSource() : DataSourceBase("_iso", ConfigureDetail::Short) {}

  tf::Schema GetSchema() override {
    return tf::Schema("Fetches a single Marquellon ISO by ID.",
                      {tf::Attr::Int64("id", "The ISO ID.").Required(),
                       tf::Attr::String("name", "The ISO name.").Computed()});
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ISODataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto iso = GetRecord<client::ISOResponse>(req.ctx, *client_, "/media/iso/" + std::to_string(m.ID.Get()),
                                              "Error Reading ISO", "Error Parsing ISO Response", resp.diagnostics);
    if (!iso) return;
    m.ID = tf::Int64::Known(iso->Data.ID);
    m.Name = tf::String::Known(iso->Data.Name);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewISODataSource() { return std::make_unique<ISODataSource>(); }

}  // namespace mq::provider
