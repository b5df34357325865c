// Every type of the networking family the provider offers: a new type is
// one line here beside its own file.
#include "provider/networking/networking_types.h"

namespace mq::provider {

TypeLists NetworkingTypes() {
  TypeLists t;
  // One type a line, so that a new type is one line of its own.
  // clang-format off
  t.resources = {
      NewServerFirewallResource,
      NewServerNetworkWhitelistResource,
      NewServerIPv4Resource,
      NewServerTrafficBlockResource,
      NewIPBlockRangeResource,
  };
  t.dataSources = {
      NewServerTrafficBlocksDataSource,
      NewServerFirewallDataSource,
      NewIPBlockDataSource,
      NewIPBlocksDataSource,
  };
  t.listResources = {
      NewServerFirewallListResource,
      NewServerTrafficBlockListResource,
  };
  // clang-format on
  return t;
}

}  // namespace mq::provider
