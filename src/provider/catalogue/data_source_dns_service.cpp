// marquellon_dns_service: one DNS service by ID.
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

struct DNSServiceDataSourceModel {
  tf::Int64 ID;
  tf::String Name;
  tf::String Type;
  static auto Fields() {
    using M = DNSServiceDataSourceModel;
    return std::make_tuple(tf::Field("id", &M::ID), tf::Field("name", &M::Name), tf::Field("type", &M::Type));
  }
};

class DNSServiceDataSource final : public DataSourceBase {
 public:
  DNSServiceDataSource() : DataSourceBase("_dns_service", ConfigureDetail::Short) {}

  tf::Schema GetSchema() override {
    using tf::Attr;
    return tf::Schema("Fetches a single Marquellon DNS service by ID.",
                      {Attr::Int64("id", "The DNS service ID.").Required(),
                       Attr::String("name", "The DNS service name.").Computed(),
                       Attr::String("type", "The DNS service type.").Computed()});
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    DNSServiceDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto svc = GetRecord<client::DNSServiceResponse>(req.ctx, *client_, "/dns/services/" + std::to_string(m.ID.Get()),
                                                     "Error Reading DNS Service", "Error Parsing DNS Service Response",
                                                     resp.diagnostics);
    if (!svc) return;
    m.ID = tf::Int64::Known(svc->Data.ID);
    m.Name = tf::String::Known(svc->Data.Name);
    m.Type = tf::String::Known(svc->Data.Type);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewDNSServiceDataSource() { return std::make_unique<DNSServiceDataSource>(); }

}  // namespace mq::provider
