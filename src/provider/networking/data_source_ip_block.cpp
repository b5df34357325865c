// marquellon_ip_block: one IP block by ID.
#include "client/networking.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/networking/ip_block_element.h"

namespace mq::provider {
namespace {

class IPBlockDataSource final : public DataSourceBase {
 public:
  IPBlockDataSource() : DataSourceBase("_ip_block", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    // The schema comes from the model's Fields, so an attribute is added or renamed there and not
    // here.
    return tf::SchemaOf<IPBlockDataSourceModel>("Fetches a single Marquellon IP block by ID.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    IPBlockDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto block = client::GetIPBlock(*client_, req.ctx, m.ID.Get());
    if (!block) {
      // A 404 is reported like other request errors, because this read has no earlier object to
      // drop from the state.
      AddCallError(resp.diagnostics, block.error(), {"Error Reading IP Block", ""},
                   {"Error Parsing IP Block Response", ""});
      return;
    }
    // Replaces the whole model, so the id stored is the one in the panel's answer and not the
    // configured one.
    m = IPBlockDataToModel(*block);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewIPBlockDataSource() { return std::make_unique<IPBlockDataSource>(); }

}  // namespace mq::provider
