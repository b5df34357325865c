// Every type of the accounts family the provider offers: a new type is
// one line here beside its own file.
#include "provider/account/account_types.h"

namespace mq::provider {

TypeLists AccountTypes() {
  TypeLists t;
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
  return t;
}

}  // namespace mq::provider
