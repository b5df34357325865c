// marquellon_hypervisor: one hypervisor by ID.
#include "client/catalogue.h"
#include "provider/catalogue/hypervisor_element.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// The same attributes as a list element, with `id` configured.
using HypervisorDataSourceModel = HypervisorItemModel;

// Fetches one hypervisor by its configured ID, using the same model as the elements of the
// hypervisor list. The model serves twice in Read: first it carries the ID in from the
// configuration, then it is replaced by the converted record and written to state.
class HypervisorDataSource final : public DataSourceBase {
 public:
  HypervisorDataSource() : DataSourceBase("_hypervisor", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<HypervisorDataSourceModel>("Fetches a single Marquellon hypervisor by ID.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    HypervisorDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto hv = client::GetHypervisor(*client_, req.ctx, m.ID.Get());
    if (!hv) {
      AddCallError(resp.diagnostics, hv.error(), {"Error Reading Hypervisor", ""},
                   {"Error Parsing Hypervisor Response", ""});
      return;
    }
    // This replaces the whole model, ID included, so it has to come after the client call that
    // reads the configured ID.
    m = HypervisorToItem(*hv);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewHypervisorDataSource() { return std::make_unique<HypervisorDataSource>(); }

}  // namespace mq::provider
