// marquellon_hypervisor_group: one hypervisor group by ID.
#include "client/catalogue.h"
#include "provider/catalogue/hypervisor_element.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// The same attributes as a list element, with `id` configured.
using HypervisorGroupDataSourceModel = HypervisorGroupItemModel;

// Fetches one hypervisor group by its configured ID, sharing its model and its converter with the
// group list. Read stops at the first step that reports an error, so the state is set only from a
// record that was fetched and converted.
class HypervisorGroupDataSource final : public DataSourceBase {
 public:
  HypervisorGroupDataSource() : DataSourceBase("_hypervisor_group", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<HypervisorGroupDataSourceModel>("Fetches a single Marquellon hypervisor group by ID.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    HypervisorGroupDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto group = client::GetHypervisorGroup(*client_, req.ctx, m.ID.Get());
    if (!group) {
      AddCallError(resp.diagnostics, group.error(), {"Error Reading Hypervisor Group", ""},
                   {"Error Parsing Hypervisor Group Response", ""});
      return;
    }
    // Each attribute, the ID too, now comes from the panel's record. An attribute added to the
    // shared model has to be filled in HypervisorGroupToItem, which also feeds the list.
    m = HypervisorGroupToItem(*group);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewHypervisorGroupDataSource() {
  return std::make_unique<HypervisorGroupDataSource>();
}

}  // namespace mq::provider
