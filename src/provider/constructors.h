// Constructors of every resource, data source and ephemeral resource type,
// each defined in its own file.
#pragma once

#include <memory>

#include "framework/resource.h"

namespace mq::provider {

std::unique_ptr<tf::Resource> NewServerResource();
std::unique_ptr<tf::Resource> NewServerBuildResource();
std::unique_ptr<tf::Resource> NewSSHKeyResource();
std::unique_ptr<tf::Resource> NewUserResource();
std::unique_ptr<tf::Resource> NewServerFirewallResource();
std::unique_ptr<tf::Resource> NewServerNetworkWhitelistResource();
std::unique_ptr<tf::Resource> NewServerIPv4Resource();
std::unique_ptr<tf::Resource> NewServerTrafficBlockResource();
std::unique_ptr<tf::Resource> NewIPBlockRangeResource();
std::unique_ptr<tf::Resource> NewSelfServiceCreditResource();
std::unique_ptr<tf::Resource> NewSelfServiceResourcePackResource();
std::unique_ptr<tf::Resource> NewSelfServiceHourlyGroupProfileResource();
std::unique_ptr<tf::Resource> NewSelfServiceResourceGroupProfileResource();
std::unique_ptr<tf::Resource> NewServerPowerActionResource();
std::unique_ptr<tf::Resource> NewServerPasswordResetResource();
std::unique_ptr<tf::Resource> NewUserPasswordResetResource();
std::unique_ptr<tf::Resource> NewUserAuthTokenResource();
std::unique_ptr<tf::Resource> NewUserServerAuthTokenResource();
std::unique_ptr<tf::Resource> NewSelfServicePackServersActionResource();
std::unique_ptr<tf::Resource> NewSelfServiceHourlyResourcePackResource();

std::unique_ptr<tf::DataSource> NewHypervisorDataSource();
std::unique_ptr<tf::DataSource> NewHypervisorsDataSource();
std::unique_ptr<tf::DataSource> NewHypervisorGroupDataSource();
std::unique_ptr<tf::DataSource> NewHypervisorGroupsDataSource();
std::unique_ptr<tf::DataSource> NewHypervisorGroupResourcesDataSource();
std::unique_ptr<tf::DataSource> NewServerDataSource();
std::unique_ptr<tf::DataSource> NewServersDataSource();
std::unique_ptr<tf::DataSource> NewServersByUserDataSource();
std::unique_ptr<tf::DataSource> NewServerTemplatesDataSource();
std::unique_ptr<tf::DataSource> NewServerTrafficDataSource();
std::unique_ptr<tf::DataSource> NewServerTrafficBlocksDataSource();
std::unique_ptr<tf::DataSource> NewServerVNCDataSource();
std::unique_ptr<tf::DataSource> NewServerBackupsDataSource();
std::unique_ptr<tf::DataSource> NewServerFirewallDataSource();
std::unique_ptr<tf::DataSource> NewPackageDataSource();
std::unique_ptr<tf::DataSource> NewPackagesDataSource();
std::unique_ptr<tf::DataSource> NewPackageTemplatesDataSource();
std::unique_ptr<tf::DataSource> NewIPBlockDataSource();
std::unique_ptr<tf::DataSource> NewIPBlocksDataSource();
std::unique_ptr<tf::DataSource> NewSSHKeyDataSource();
std::unique_ptr<tf::DataSource> NewSSHKeysByUserDataSource();
std::unique_ptr<tf::DataSource> NewUserDataSource();
std::unique_ptr<tf::DataSource> NewDNSServiceDataSource();
std::unique_ptr<tf::DataSource> NewISODataSource();
std::unique_ptr<tf::DataSource> NewQueueItemDataSource();
std::unique_ptr<tf::DataSource> NewSelfServiceCurrenciesDataSource();
std::unique_ptr<tf::DataSource> NewSelfServiceResourcePackDataSource();
std::unique_ptr<tf::DataSource> NewSelfServiceHourlyStatsDataSource();
std::unique_ptr<tf::DataSource> NewSelfServiceReportDataSource();
std::unique_ptr<tf::DataSource> NewSelfServiceUsageDataSource();

std::unique_ptr<tf::EphemeralResource> NewServerVNCEphemeralResource();

std::unique_ptr<tf::ListResource> NewServerListResource();
std::unique_ptr<tf::ListResource> NewSSHKeyListResource();
std::unique_ptr<tf::ListResource> NewUserListResource();
std::unique_ptr<tf::ListResource> NewServerFirewallListResource();
std::unique_ptr<tf::ListResource> NewServerTrafficBlockListResource();
std::unique_ptr<tf::ListResource> NewSelfServiceResourcePackListResource();

std::unique_ptr<tf::Action> NewServerPowerAction();
std::unique_ptr<tf::Action> NewServerReinstallAction();
std::unique_ptr<tf::Action> NewSelfServicePackServersAction();

}  // namespace mq::provider
