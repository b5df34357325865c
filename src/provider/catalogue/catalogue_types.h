// The catalogue family's types: the constructor of each, defined in the
// type's own file, and the family's lists of them that the provider offers.
#pragma once

#include <memory>

#include "provider/type_lists.h"

namespace mq::provider {

std::unique_ptr<tf::DataSource> NewHypervisorDataSource();
std::unique_ptr<tf::DataSource> NewHypervisorsDataSource();
std::unique_ptr<tf::DataSource> NewHypervisorGroupDataSource();
std::unique_ptr<tf::DataSource> NewHypervisorGroupsDataSource();
std::unique_ptr<tf::DataSource> NewHypervisorGroupResourcesDataSource();
std::unique_ptr<tf::DataSource> NewPackageDataSource();
std::unique_ptr<tf::DataSource> NewPackagesDataSource();
std::unique_ptr<tf::DataSource> NewPackageTemplatesDataSource();
std::unique_ptr<tf::DataSource> NewDNSServiceDataSource();
std::unique_ptr<tf::DataSource> NewISODataSource();
std::unique_ptr<tf::DataSource> NewQueueItemDataSource();

TypeLists CatalogueTypes();

}  // namespace mq::provider
