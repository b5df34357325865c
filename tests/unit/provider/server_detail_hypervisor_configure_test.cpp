// The server detail and hypervisor lookups: their type names, and the detail
// they give when Configure receives provider data that is not the client
// (the server ones ask for a report, the hypervisor ones do not).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "provider/constructors.h"
#include "unit/provider/fixtures.h"

namespace mq::provider {
namespace {

struct Lookup {
  std::function<std::unique_ptr<tf::DataSource>()> make;
  const char* typeName;
  bool longDetail;
};

TEST(DetailLookupConfigure, TypeNamesAndDetailForm) {
  const std::vector<Lookup> all = {
      {NewServerTemplatesDataSource, "marquellon_server_templates", true},
      {NewServerTrafficDataSource, "marquellon_server_traffic", true},
      {NewServerTrafficBlocksDataSource, "marquellon_server_traffic_blocks", true},
      {NewServerVNCDataSource, "marquellon_server_vnc", true},
      {NewServerBackupsDataSource, "marquellon_server_backups", true},
      {NewServerFirewallDataSource, "marquellon_server_firewall", true},
      {NewHypervisorDataSource, "marquellon_hypervisor", false},
      {NewHypervisorsDataSource, "marquellon_hypervisors", false},
      {NewHypervisorGroupDataSource, "marquellon_hypervisor_group", false},
      {NewHypervisorGroupsDataSource, "marquellon_hypervisor_groups", false},
      {NewHypervisorGroupResourcesDataSource, "marquellon_hypervisor_group_resources", false},
  };
  auto notAClient = std::make_shared<const int>(7);
  for (const auto& l : all) {
    auto ds = l.make();
    fixtures::ExpectTypeNameAndConfigure(
        *ds, l.typeName, tf::ProviderData::Of<int>(notAClient, "int"), "Unexpected Data Source Configure Type",
        l.longDetail ? "Expected *client.Client, got: int. Please report this issue to the provider developers."
                     : "Expected *client.Client, got: int.");
  }
}

}  // namespace
}  // namespace mq::provider
