// marquellon_hypervisor_groups: every hypervisor group of the panel.
#include "client/catalogue.h"
#include "provider/catalogue/hypervisor_element.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Lists the panel's hypervisor groups, each shown with the same attributes as the single-group
// data source. Read takes the optional results setting from the configuration, passes it to the
// client as a query parameter, and lets ToList turn the records into the model's list. State is
// set only if that conversion succeeds.
struct HypervisorGroupsDataSourceModel {
  tf::Int64 Results;
  tf::List<HypervisorGroupItemModel> Groups;

  [[gnu::cold]] static const auto& Fields() {
    using M = HypervisorGroupsDataSourceModel;
    static const auto fields = tf::Fields(ResultsField(&M::Results),
                                          tf::Field("groups", &M::Groups, "List of hypervisor groups.").Computed());
    return fields;
  }
};

class HypervisorGroupsDataSource final : public DataSourceBase {
 public:
  HypervisorGroupsDataSource() : DataSourceBase("_hypervisor_groups", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<HypervisorGroupsDataSourceModel>("Fetches all Marquellon hypervisor groups.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    HypervisorGroupsDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // ToList receives the call's result unchecked, together with both error headings, so failures
    // of the call are handled there. HypervisorGroupToItem is applied to the records one by one.
    if (!ToList(client::ListHypervisorGroups(*client_, req.ctx, ResultsQueryParam(m.Results)),
                {"Error Reading Hypervisor Groups", ""}, {"Error Parsing Hypervisor Groups Response", ""},
                resp.diagnostics, m.Groups, HypervisorGroupToItem)) {
      return;
    }
    // Read itself assigns only the group list.
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewHypervisorGroupsDataSource() {
  return std::make_unique<HypervisorGroupsDataSource>();
}

}  // namespace mq::provider
