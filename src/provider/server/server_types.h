// The servers family's types: the constructor of each, defined in the
// type's own file, and the family's lists of them that the provider offers.
#pragma once

#include <memory>

#include "provider/type_lists.h"

namespace mq::provider {

std::unique_ptr<tf::Resource> NewServerResource();
std::unique_ptr<tf::Resource> NewServerBuildResource();
std::unique_ptr<tf::Resource> NewServerPowerActionResource();
std::unique_ptr<tf::Resource> NewServerPasswordResetResource();

std::unique_ptr<tf::DataSource> NewServerDataSource();
std::unique_ptr<tf::DataSource> NewServersDataSource();
std::unique_ptr<tf::DataSource> NewServersByUserDataSource();
std::unique_ptr<tf::DataSource> NewServerTemplatesDataSource();
std::unique_ptr<tf::DataSource> NewServerTrafficDataSource();
std::unique_ptr<tf::DataSource> NewServerVNCDataSource();
std::unique_ptr<tf::DataSource> NewServerBackupsDataSource();

std::unique_ptr<tf::EphemeralResource> NewServerVNCEphemeralResource();

std::unique_ptr<tf::ListResource> NewServerListResource();

std::unique_ptr<tf::Action> NewServerPowerAction();
std::unique_ptr<tf::Action> NewServerReinstallAction();

TypeLists ServerTypes();

}  // namespace mq::provider
