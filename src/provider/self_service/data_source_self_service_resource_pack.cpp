// marquellon_self_service_resource_pack data source: one resource pack by ID.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct SelfServiceResourcePackDataSourceModel {
  tf::Int64 ID;
  tf::String Name;
  tf::Int64 UserID;
  tf::Int64 PackID;
  static auto Fields() {
    using M = SelfServiceResourcePackDataSourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("name", &M::Name), tf::Field("user_id", &M::UserID),
                           tf::Field("pack_id", &M::PackID));
  }
};

class SelfServiceResourcePackDataSource final : public DataSourceBase {
 public:
  SelfServiceResourcePackDataSource() : DataSourceBase("_self_service_resource_pack", ConfigureDetail::Short) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Fetches a single Marquellon self-service resource pack by ID.",
                      {Attr::Int64("id", "The resource pack ID.").Required(),
                       Attr::String("name", "The resource pack name.").Computed(),
                       Attr::Int64("user_id", "The user ID associated with the resource pack.").Computed(),
                       Attr::Int64("pack_id", "The pack ID associated with the resource pack.").Computed()});
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    SelfServiceResourcePackDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto pack = GetRecord<client::SelfServiceResourcePackResponse>(
        req.ctx, *client_, "/selfService/resourcePack/" + std::to_string(m.ID.Get()),
        "Error Reading Self-Service Resource Pack", "Error Parsing Self-Service Resource Pack Response",
        resp.diagnostics);
    if (!pack) return;
    const auto& d = pack->Data;
    m.ID = tf::Int64::Known(d.ID);
    m.Name = tf::String::Known(d.Name);
    m.UserID = tf::Int64::Known(d.UserID);
    m.PackID = tf::Int64::Known(d.PackID);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewSelfServiceResourcePackDataSource() {
  return std::make_unique<SelfServiceResourcePackDataSource>();
}

}  // namespace mq::provider
