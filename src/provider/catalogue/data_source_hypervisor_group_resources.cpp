// marquellon_hypervisor_group_resources: the capacity of a hypervisor group,
// the sum of the `max` figures of its hypervisors.
#include <cstdint>

#include "client/catalogue.h"
#include "provider/common.h"
#include "provider/constructors.h"

namespace mq::provider {
namespace {

// Adds up the maximum CPU cores, memory and local storage of a group's hypervisors and publishes
// the three totals. Read fetches one entry per hypervisor, passes its figures through AddCapacity
// into running sums, and copies the sums into this model at the end. A failed call or an
// overflowing sum ends Read without setting the state.
struct HypervisorGroupResourcesDataSourceModel {
  tf::Int64 ID;
  tf::Int64 Results;
  tf::Int64 CPUCores;
  tf::Int64 Memory;
  tf::Int64 Storage;

  [[gnu::cold]] static const auto& Fields() {
    using M = HypervisorGroupResourcesDataSourceModel;
    static const auto fields = tf::Fields(
        LookupIDField(&M::ID, "The hypervisor group ID."), ResultsField(&M::Results),
        tf::Field("cpu_cores", &M::CPUCores, "The number of CPU cores available in the group.").Computed(),
        tf::Field("memory", &M::Memory, "The amount of memory available in the group.").Computed(),
        tf::Field("storage", &M::Storage, "The amount of storage available in the group.").Computed());
    return fields;
  }
};

// Used for two cases: an answer that cannot be parsed and figures whose sum does not fit.
constexpr const char* kParseSummary = "Error Parsing Hypervisor Group Resources Response";

// Adds `value` to `sum`; a total beyond the 64-bit range is reported instead
// of wrapping around into a meaningless (often negative) capacity.
bool AddCapacity(int64_t& sum, int64_t value, const char* what, tf::Diagnostics& diags) {
  // The builtin returns true on overflow and still stores the wrapped value in `sum`, so a caller
  // must drop the sum after a false result. For example, 9223372036854775807 plus 1 would leave
  // -9223372036854775808.
  if (__builtin_add_overflow(sum, value, &sum)) {
    diags.AddError(kParseSummary, std::string("The summed ") + what +
                                      " of the group's hypervisors does not fit in a 64-bit integer.");
    return false;
  }
  return true;
}

class HypervisorGroupResourcesDataSource final : public DataSourceBase {
 public:
  HypervisorGroupResourcesDataSource() : DataSourceBase("_hypervisor_group_resources", ConfigureDetail::TypeOnly) {}

  [[gnu::cold]] tf::Schema GetSchema() override {
    return tf::SchemaOf<HypervisorGroupResourcesDataSourceModel>(
        "Fetches resource information for a Marquellon hypervisor group.");
  }

  void Read(const tf::DataSourceReadRequest& req, tf::DataSourceReadResponse& resp) override {
    HypervisorGroupResourcesDataSourceModel m;
    resp.diagnostics.Append(req.config.Get(m));
    if (resp.diagnostics.HasError()) return;
    auto entries = client::ListHypervisorGroupResources(*client_, req.ctx, m.ID.Get(), ResultsQueryParam(m.Results));
    if (!entries) {
      AddCallError(resp.diagnostics, entries.error(), {"Error Reading Hypervisor Group Resources", ""},
                   {kParseSummary, ""});
      return;
    }
    // Only the totals count: allocated and free figures are left out.
    int64_t cpu = 0, memory = 0, storage = 0;
    // Two hypervisors with 16 and 32 cores at most give 48. An empty list skips the loop, and all
    // three totals are then a known 0, not null.
    for (const auto& entry : *entries) {
      const auto& r = entry.Resources;
      // The || stops at the first sum that overflows, so one error is reported, naming that
      // figure.
      if (!AddCapacity(cpu, r.CPUCores.Max, "CPU cores", resp.diagnostics) ||
          !AddCapacity(memory, r.Memory.Max, "memory", resp.diagnostics) ||
          !AddCapacity(storage, r.LocalStorage.Max, "storage", resp.diagnostics)) {
        return;
      }
    }
    m.CPUCores = tf::Int64::Known(cpu);
    m.Memory = tf::Int64::Known(memory);
    m.Storage = tf::Int64::Known(storage);
    resp.diagnostics.Append(resp.state.Set(m));
  }
};

}  // namespace

std::unique_ptr<tf::DataSource> NewHypervisorGroupResourcesDataSource() {
  return std::make_unique<HypervisorGroupResourcesDataSource>();
}

}  // namespace mq::provider
