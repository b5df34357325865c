// marquellon_self_service_report: a user's report in one group, as raw JSON.
#include "client/self_service.h"
#include "provider/constructors.h"
#include "provider/self_service/raw_figures_data_source.h"

namespace mq::provider {
namespace {

// The template argument that makes the shared raw JSON data source into the report one. Its member
// names are the same as in HourlyStats and Usage, which go into the same template, so a member
// renamed here would no longer match them.
struct Report {
  static constexpr const char* kSuffix = "_self_service_report";
  static constexpr const char* kDescription = "Fetches a Marquellon self-service report for a user and group.";
  static constexpr const char* kUserDescription = "The user ID to fetch the report for.";
  static constexpr const char* kGroupDescription = "The group ID to fetch the report for.";
  static constexpr const char* kAttribute = "report_json";
  static constexpr const char* kAttributeDescription = "The raw JSON response containing the report.";
  // Decides which figures are fetched; the other members are names and texts and have to be kept
  // in line with it.
  static constexpr auto kGet = &client::GetSelfServiceReport;
  static constexpr const char* kReadSummary = "Error Reading Self-Service Report";
};

}  // namespace

using SelfServiceReportDataSourceModel = RawFiguresModel<Report>;

std::unique_ptr<tf::DataSource> NewSelfServiceReportDataSource() {
  return std::make_unique<RawFiguresDataSource<Report>>();
}

}  // namespace mq::provider
