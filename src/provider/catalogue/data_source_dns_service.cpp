// marquellon_dns_service: one DNS service by ID.
#include "client/catalogue.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Looks up one DNS service by its configured ID and publishes its name and type. Read fills this
// model from the configuration, uses the ID for the client call, then overwrites the model with
// the record and stores it as state.
struct DNSServiceDataSourceModel {
  tf::Int64 ID;
  tf::String Name;
  tf::String Type;

  [[gnu::cold]] static const auto& Fields() {
    using M = DNSServiceDataSourceModel;
    static const auto fields = tf::Fields(LookupIDField(&M::ID, "The DNS service ID."),
                                          tf::Field("name", &M::Name, "The DNS service name.").Computed(),
                                          tf::Field("type", &M::Type, "The DNS service type.").Computed());
    return fields;
  }
};

class DNSServiceDataSource final : public DataSourceBase {
 public:
  // The suffix completes the type name `marquellon_dns_service` that configurations refer to, so
  // changing it breaks them.
  DNSServiceDataSource() : DataSourceBase("_dns_service", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<DNSServiceDataSourceModel>("Fetches a single Marquellon DNS service by ID.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    DNSServiceDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto svc = client::GetDNSService(*client_, req.ctx, m.ID.Get());
    if (!svc) {
      // Both headings go along with the error, one for a failed read and one for an answer that
      // could not be parsed.
      AddCallError(resp.diagnostics, svc.error(), {"Error Reading DNS Service", ""},
                   {"Error Parsing DNS Service Response", ""});
      return;
    }
    // The state takes the ID from the answer, not from the configuration.
    m.ID = tf::Int64::Known(svc->ID);
    m.Name = tf::String::Known(svc->Name);
    m.Type = tf::String::Known(svc->Type);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewDNSServiceDataSource() { return std::make_unique<DNSServiceDataSource>(); }

}  // namespace mq::provider
