// marquellon_hypervisors: every hypervisor of the panel.
#include "provider/common.h"
#include "provider/constructors.h"
#include "provider/catalogue/hypervisor_element.h"

namespace mq::provider {
namespace {

struct HypervisorsDataSourceModel {
  tf::Int64 Results;
  tf::List<HypervisorItemModel> Hypervisors;
  static auto Fields() {
    return std::make_tuple(tf::Field("results", &HypervisorsDataSourceModel::Results),
                           tf::Field("hypervisors", &HypervisorsDataSourceModel::Hypervisors));
  }
};

class HypervisorsDataSource final : public DataSourceBase {
 public:
  HypervisorsDataSource() : DataSourceBase("_hypervisors", ConfigureDetail::Short) {}

  tf::Schema GetSchema() override {
    return tf::Schema(
        "Fetches all Marquellon hypervisors.",
        {ResultsAttr(),
         tf::Attr::NestedList("hypervisors", "List of hypervisors.",
                              WithID(tf::Attr::Int64("id", "The hypervisor ID.").Computed(), HypervisorValueAttrs()))
             .Computed()});
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    HypervisorsDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    if (!ReadAllPages<client::HypervisorListResponse>(
            req.ctx, *client_, "/compute/hypervisors?" + resultsQueryParam(m.Results), "Error Reading Hypervisors",
            "Error Parsing Hypervisors Response", resp.diagnostics, m.Hypervisors, hypervisorToItem)) {
      return;
    }
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewHypervisorsDataSource() { return std::make_unique<HypervisorsDataSource>(); }

}  // namespace mq::provider
