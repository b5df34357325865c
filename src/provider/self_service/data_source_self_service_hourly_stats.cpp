// marquellon_self_service_hourly_stats: a user's hourly figures in one group, as raw JSON.
#include "client/self_service.h"
#include "provider/constructors.h"
#include "provider/self_service/raw_figures_data_source.h"

namespace mq::provider {
namespace {

// Supplies RawFiguresDataSource with what is particular to this data source: its name, its texts
// and its request. All members are static constants, so the type alone carries them and no object
// is needed.
struct HourlyStats {
  static constexpr const char* kSuffix = "_self_service_hourly_stats";
  static constexpr const char* kDescription = "Fetches Marquellon self-service hourly stats for a user and group.";
  static constexpr const char* kUserDescription = "The user ID to fetch hourly stats for.";
  static constexpr const char* kGroupDescription = "The group ID to fetch hourly stats for.";
  // This is the attribute name that users' configurations refer to, so renaming it breaks them.
  static constexpr const char* kAttribute = "stats_json";
  static constexpr const char* kAttributeDescription = "The raw JSON response containing hourly stats.";
  // The request is a function pointer fixed at compile time.
  static constexpr auto kGet = &client::GetSelfServiceHourlyStats;
  static constexpr const char* kReadSummary = "Error Reading Self-Service Hourly Stats";
};

}  // namespace

using SelfServiceHourlyStatsDataSourceModel = RawFiguresModel<HourlyStats>;

std::unique_ptr<tf::DataSource> NewSelfServiceHourlyStatsDataSource() {
  return std::make_unique<RawFiguresDataSource<HourlyStats>>();
}

}  // namespace mq::provider
