// marquellon_self_service_usage: a user's usage in one group, as raw JSON.
#include "client/self_service.h"
#include "provider/constructors.h"
#include "provider/self_service/raw_figures_data_source.h"

namespace mq::provider {
namespace {

// Describes the usage data source to the RawFiguresDataSource template. A change to how such
// figures are read belongs in the template and reaches the hourly stats and the report as well; a
// change here affects usage alone.
struct Usage {
  static constexpr const char* kSuffix = "_self_service_usage";
  static constexpr const char* kDescription = "Fetches Marquellon self-service usage data for a user and group.";
  static constexpr const char* kUserDescription = "The user ID to fetch usage data for.";
  static constexpr const char* kGroupDescription = "The group ID to fetch usage data for.";
  // Users read the raw JSON under this name, so it is part of the data source's interface.
  static constexpr const char* kAttribute = "usage_json";
  static constexpr const char* kAttributeDescription = "The raw JSON response containing usage data.";
  static constexpr auto kGet = &client::GetSelfServiceUsage;
  static constexpr const char* kReadSummary = "Error Reading Self-Service Usage";
};

}  // namespace

using SelfServiceUsageDataSourceModel = RawFiguresModel<Usage>;

std::unique_ptr<tf::DataSource> NewSelfServiceUsageDataSource() {
  return std::make_unique<RawFiguresDataSource<Usage>>();
}

}  // namespace mq::provider
