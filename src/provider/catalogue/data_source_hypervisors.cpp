// marquellon_hypervisors: every hypervisor of the panel.
#include "client/catalogue.h"
#include "provider/catalogue/hypervisor_element.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Lists the panel's hypervisors in the element shape that the single-hypervisor data source also
// uses. Read turns the results setting into a query parameter, and ToList either fills the list
// through HypervisorToItem or reports why it could not.
struct HypervisorsDataSourceModel {
  tf::Int64 Results;
  tf::List<HypervisorItemModel> Hypervisors;

  [[gnu::cold]] static const auto& Fields() {
    using M = HypervisorsDataSourceModel;
    // Built on the first call and kept for the life of the program, which is why it can be
    // returned by reference.
    static const auto fields = tf::Fields(
        ResultsField(&M::Results), tf::Field("hypervisors", &M::Hypervisors, "List of hypervisors.").Computed());
    return fields;
  }
};

class HypervisorsDataSource final : public DataSourceBase {
 public:
  HypervisorsDataSource() : DataSourceBase("_hypervisors", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<HypervisorsDataSourceModel>("Fetches all Marquellon hypervisors.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    HypervisorsDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    // False means that the call or its conversion failed; returning here keeps a missing list from
    // being stored as if it were a result.
    if (!ToList(client::ListHypervisors(*client_, req.ctx, ResultsQueryParam(m.Results)),
                {"Error Reading Hypervisors", ""}, {"Error Parsing Hypervisors Response", ""}, resp.diagnostics,
                m.Hypervisors, HypervisorToItem)) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewHypervisorsDataSource() { return std::make_unique<HypervisorsDataSource>(); }

}  // namespace mq::provider
