// marquellon_hypervisor_groups: every hypervisor group of the panel.
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/catalogue/hypervisor_element.h"

namespace mq::provider {
namespace {

struct HypervisorGroupsDataSourceModel {
  tf::Int64 Results;
  tf::List<HypervisorGroupItemModel> Groups;
  static auto Fields() {
    return std::make_tuple(tf::Field("results", &HypervisorGroupsDataSourceModel::Results),
                           tf::Field("groups", &HypervisorGroupsDataSourceModel::Groups));
  }
};

class HypervisorGroupsDataSource final : public DataSourceBase {
 public:
  HypervisorGroupsDataSource() : DataSourceBase("_hypervisor_groups", ConfigureDetail::Short) {}

  tf::Schema GetSchema() override {
    return tf::Schema("Fetches all Marquellon hypervisor groups.",
                      {ResultsAttr(),
                       tf::Attr::NestedList("groups", "List of hypervisor groups.",
                                            WithID(tf::Attr::Int64("id", "The hypervisor group ID.").Computed(),
                                                   HypervisorGroupValueAttrs()))
                           .Computed()});
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    HypervisorGroupsDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    if (!ReadAllPages<client::HypervisorGroupListResponse>(
            req.ctx, *client_, "/compute/hypervisors/groups?" + resultsQueryParam(m.Results),
            "Error Reading Hypervisor Groups", "Error Parsing Hypervisor Groups Response", resp.diagnostics, m.Groups,
            hypervisorGroupToItem)) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewHypervisorGroupsDataSource() { return std::make_unique<HypervisorGroupsDataSource>(); }

}  // namespace mq::provider
