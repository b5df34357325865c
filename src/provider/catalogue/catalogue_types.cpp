// Every type of the catalogue family the provider offers: a new type is
// one line here beside its own file.
#include "provider/catalogue/catalogue_types.h"

namespace mq::provider {

TypeLists CatalogueTypes() {
  TypeLists t;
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
  return t;
}

}  // namespace mq::provider
