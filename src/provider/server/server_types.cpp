// Every type of the servers family the provider offers: a new type is
// one line here beside its own file.
#include "provider/server/server_types.h"

namespace mq::provider {

TypeLists ServerTypes() {
  TypeLists t;
  t.resources = {
      NewServerResource,
      NewServerBuildResource,
      NewServerPowerActionResource,
      NewServerPasswordResetResource,
  };
  t.dataSources = {
      NewServerDataSource,        NewServersDataSource,   NewServersByUserDataSource, NewServerTemplatesDataSource,
      NewServerTrafficDataSource, NewServerVNCDataSource, NewServerBackupsDataSource,
  };
  t.ephemeralResources = {
      NewServerVNCEphemeralResource,
  };
  t.listResources = {
      NewServerListResource,
  };
  t.actions = {
      NewServerPowerAction,
      NewServerReinstallAction,
  };
  return t;
}

}  // namespace mq::provider
