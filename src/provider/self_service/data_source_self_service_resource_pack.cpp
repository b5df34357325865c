// marquellon_self_service_resource_pack data source: one resource pack by ID.
#include "client/self_service.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/self_service/resource_pack_record.h"

namespace mq::provider {
namespace {

// ID is the input, the resource pack to look up. PackID is a separate value in the panel's answer
// and must not be mixed up with it.
struct SelfServiceResourcePackDataSourceModel {
  tf::Int64 ID;
  tf::String Name;
  tf::Int64 UserID;
  tf::Int64 PackID;

  [[gnu::cold]] static const auto& Fields() {
    using M = SelfServiceResourcePackDataSourceModel;
    static const auto fields = tf::Fields(
        LookupIDField(&M::ID, "The resource pack ID."),
        tf::Field("name", &M::Name, "The resource pack name.").Computed(),
        tf::Field("user_id", &M::UserID, "The user ID associated with the resource pack.").Computed(),
        tf::Field("pack_id", &M::PackID, "The pack ID associated with the resource pack.").Computed());
    return fields;
  }
};

class SelfServiceResourcePackDataSource final : public DataSourceBase {
 public:
  SelfServiceResourcePackDataSource() : DataSourceBase("_self_service_resource_pack", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<SelfServiceResourcePackDataSourceModel>(
        "Fetches a single Marquellon self-service resource pack by ID.");
  }

  // Looks up one pack by the configured ID, and sets the state only when the call succeeded.
  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    SelfServiceResourcePackDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto pack = client::GetSelfServiceResourcePack(*client_, req.ctx, m.ID.Get());
    // Any failed call is an error here, including a pack the panel does not know. The list
    // resource of the same name differs: it skips such a pack and goes on.
    if (!pack) {
      AddCallError(resp.diagnostics, pack.error(), {"Error Reading Self-Service Resource Pack", ""},
                   {"Error Parsing Self-Service Resource Pack Response", ""});
      return;
    }
    // The ID is taken from the answer, so the state describes the pack that was returned.
    m.ID = tf::Int64::Known(pack->ID);
    // The remaining attributes are filled by a shared helper that works on this model, so its
    // members have to stay compatible with that helper.
    FillFromResourcePack(*pack, m);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewSelfServiceResourcePackDataSource() {
  return std::make_unique<SelfServiceResourcePackDataSource>();
}

}  // namespace mq::provider
