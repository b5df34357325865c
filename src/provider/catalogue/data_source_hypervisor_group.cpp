// marquellon_hypervisor_group: one hypervisor group by ID.
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/catalogue/hypervisor_element.h"

namespace mq::provider {
namespace {

// The same attributes as a list element, with `id` configured.
using HypervisorGroupDataSourceModel = HypervisorGroupItemModel;

class HypervisorGroupDataSource final : public DataSourceBase {
 public:
  HypervisorGroupDataSource() : DataSourceBase("_hypervisor_group", ConfigureDetail::Short) {}

  tf::Schema GetSchema() override {
    return tf::Schema("Fetches a single Marquellon hypervisor group by ID.",
                      WithID(tf::Attr::Int64("id", "The hypervisor group ID.").Required(), HypervisorGroupValueAttrs()));
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    HypervisorGroupDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto group = GetRecord<client::HypervisorGroupResponse>(
        req.ctx, *client_, "/compute/hypervisors/groups/" + std::to_string(m.ID.Get()), "Error Reading Hypervisor Group",
        "Error Parsing Hypervisor Group Response", resp.diagnostics);
    if (!group) return;
    m = hypervisorGroupToItem(group->Data);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewHypervisorGroupDataSource() { return std::make_unique<HypervisorGroupDataSource>(); }

}  // namespace mq::provider
