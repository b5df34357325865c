// The catalogue and account lookups: their type names, and the short detail
// they give when Configure receives provider data that is not the client.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "provider/constructors.h"
#include "unit/provider/fixtures.h"

namespace mq::provider {
namespace {

// Holds a factory rather than an instance, so each row of the test configures a data source of its
// own, with no state left over from another row.
struct Lookup {
  std::function<std::unique_ptr<tf::DataSource>()> make;
  const char* typeName;
};

const std::vector<Lookup>& Lookups() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid for callers.
  static const std::vector<Lookup> all = {
      {NewPackageDataSource, "marquellon_package"},
      {NewPackagesDataSource, "marquellon_packages"},
      {NewPackageTemplatesDataSource, "marquellon_package_templates"},
      {NewIPBlockDataSource, "marquellon_ip_block"},
      {NewIPBlocksDataSource, "marquellon_ip_blocks"},
      {NewISODataSource, "marquellon_iso"},
      {NewDNSServiceDataSource, "marquellon_dns_service"},
      {NewQueueItemDataSource, "marquellon_queue_item"},
      {NewUserDataSource, "marquellon_user"},
      {NewSSHKeyDataSource, "marquellon_ssh_key"},
      {NewSSHKeysByUserDataSource, "marquellon_ssh_keys_by_user"},
      {NewSelfServiceCurrenciesDataSource, "marquellon_self_service_currencies"},
      {NewSelfServiceResourcePackDataSource, "marquellon_self_service_resource_pack"},
      {NewSelfServiceHourlyStatsDataSource, "marquellon_self_service_hourly_stats"},
      {NewSelfServiceReportDataSource, "marquellon_self_service_report"},
      {NewSelfServiceUsageDataSource, "marquellon_self_service_usage"},
  };
  return all;
}

TEST(LookupConfigure, TypeNamesAndShortDetail) {
  // One string object serves all rows; Configure is expected to refuse it because of its type,
  // whatever its text is.
  auto notAClient = std::make_shared<const std::string>("oops");
  for (const auto& l : Lookups()) {
    auto ds = l.make();
    // The label "*string" passed next to the value is what the detail must quote after "got: ".
    // This is the short form, which stops there; a lookup whose detail goes on to ask for a report
    // does not belong in this table.
    fixtures::ExpectTypeNameAndConfigure(*ds, l.typeName, tf::ProviderData::Of<std::string>(notAClient, "*string"),
                                         "Unexpected Data Source Configure Type",
                                         "Expected *client.Client, got: *string.");
  }
}

}  // namespace
}  // namespace mq::provider
