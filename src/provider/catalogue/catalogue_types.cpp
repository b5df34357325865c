// Every type of the catalogue family the provider offers: a new type is
// one line here beside its own file.
#include "provider/catalogue/catalogue_types.h"

namespace mq::provider {

TypeLists CatalogueTypes() {
  TypeLists t;
  // One type a line, so that a new type is one line of its own.
  // clang-format off
  t.dataSources = {
      NewHypervisorDataSource,
      NewHypervisorsDataSource,
      NewHypervisorGroupDataSource,
      NewHypervisorGroupsDataSource,
      NewHypervisorGroupResourcesDataSource,
      NewPackageDataSource,
      NewPackagesDataSource,
      NewPackageTemplatesDataSource,
      NewDNSServiceDataSource,
      NewISODataSource,
      NewQueueItemDataSource,
  };
  // clang-format on
  return t;
}

}  // namespace mq::provider
