// The networking family's types: the constructor of each, defined in the
// type's own file, and the family's lists of them that the provider offers.
#pragma once

#include <memory>

#include "provider/type_lists.h"

namespace mq::provider {

std::unique_ptr<tf::Resource> NewServerFirewallResource();
std::unique_ptr<tf::Resource> NewServerNetworkWhitelistResource();
std::unique_ptr<tf::Resource> NewServerIPv4Resource();
std::unique_ptr<tf::Resource> NewServerTrafficBlockResource();
std::unique_ptr<tf::Resource> NewIPBlockRangeResource();

std::unique_ptr<tf::DataSource> NewServerTrafficBlocksDataSource();
std::unique_ptr<tf::DataSource> NewServerFirewallDataSource();
std::unique_ptr<tf::DataSource> NewIPBlockDataSource();
std::unique_ptr<tf::DataSource> NewIPBlocksDataSource();

std::unique_ptr<tf::ListResource> NewServerFirewallListResource();
std::unique_ptr<tf::ListResource> NewServerTrafficBlockListResource();

TypeLists NetworkingTypes();

}  // namespace mq::provider
