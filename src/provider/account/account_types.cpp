// Every type of the accounts family the provider offers: a new type is
// one line here beside its own file.
#include "provider/account/account_types.h"

namespace mq::provider {

TypeLists AccountTypes() {
  TypeLists t;
  // One type a line, so that a new type is one line of its own.
  // clang-format off
  t.resources = {
      NewSSHKeyResource,
      NewUserResource,
      NewUserPasswordResetResource,
      NewUserAuthTokenResource,
      NewUserServerAuthTokenResource,
  };
  t.dataSources = {
      NewSSHKeyDataSource,
      NewSSHKeysByUserDataSource,
      NewUserDataSource,
  };
  t.listResources = {
      NewSSHKeyListResource,
      NewUserListResource,
  };
  // clang-format on
  return t;
}

}  // namespace mq::provider
