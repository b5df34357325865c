// The accounts family's types: the constructor of each, defined in the
// type's own file, and the family's lists of them that the provider offers.
#pragma once

#include <memory>

#include "provider/type_lists.h"

namespace mq::provider {

std::unique_ptr<tf::Resource> NewSSHKeyResource();
std::unique_ptr<tf::Resource> NewUserResource();
std::unique_ptr<tf::Resource> NewUserPasswordResetResource();
std::unique_ptr<tf::Resource> NewUserAuthTokenResource();
std::unique_ptr<tf::Resource> NewUserServerAuthTokenResource();

std::unique_ptr<tf::DataSource> NewSSHKeyDataSource();
std::unique_ptr<tf::DataSource> NewSSHKeysByUserDataSource();
std::unique_ptr<tf::DataSource> NewUserDataSource();

std::unique_ptr<tf::ListResource> NewSSHKeyListResource();
std::unique_ptr<tf::ListResource> NewUserListResource();

TypeLists AccountTypes();

}  // namespace mq::provider
