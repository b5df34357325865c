// Every type of the servers family the provider offers: a new type is
// one line here beside its own file.
#include "provider/server/server_types.h"

namespace mq::provider {

TypeLists ServerTypes() {
  TypeLists t;
  // One type a line, so that a new type is one line of its own.
  // clang-format off
  t.resources = {
      NewServerResource,
      NewServerBuildResource,
      NewServerPowerActionResource,
      NewServerPasswordResetResource,
  };
  t.dataSources = {
      NewServerDataSource,
      NewServersDataSource,
      NewServersByUserDataSource,
      NewServerTemplatesDataSource,
      NewServerTrafficDataSource,
      NewServerVNCDataSource,
      NewServerBackupsDataSource,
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
  // clang-format on
  return t;
}

}  // namespace mq::provider
