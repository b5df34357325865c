// marquellon_iso: one ISO image by ID.
#include "client/catalogue.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Finds one ISO image by its configured ID and publishes its name. Read moves from configuration
// to client call to state, and leaves early as soon as a step reports an error.
struct ISODataSourceModel {
  tf::Int64 ID;
  tf::String Name;

  [[gnu::cold]] static const auto& Fields() {
    using M = ISODataSourceModel;
    static const auto fields = tf::Fields(LookupIDField(&M::ID, "The ISO ID."),
                                          tf::Field("name", &M::Name, "The ISO name.").Computed());
    return fields;
  }
};

class ISODataSource final : public DataSourceBase {
 public:
  ISODataSource() : DataSourceBase("_iso", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<ISODataSourceModel>("Fetches a single Marquellon ISO by ID.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    ISODataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    // Without this check a configuration that failed to decode would still lead to a call, with an
    // ID that was never properly read.
    if (resp.diagnostics.HasError()) return;
    auto iso = client::GetISO(*client_, req.ctx, m.ID.Get());
    if (!iso) {
      AddCallError(resp.diagnostics, iso.error(), {"Error Reading ISO", ""}, {"Error Parsing ISO Response", ""});
      return;
    }
    // ID and name are both set from the same record, so the stored pair belongs together.
    m.ID = tf::Int64::Known(iso->ID);
    m.Name = tf::String::Known(iso->Name);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewISODataSource() { return std::make_unique<ISODataSource>(); }

}  // namespace mq::provider
