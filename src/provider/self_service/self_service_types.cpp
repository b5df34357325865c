// Every type of the self service family the provider offers: a new type is
// one line here beside its own file.
#include "provider/self_service/self_service_types.h"

namespace mq::provider {

TypeLists SelfServiceTypes() {
  TypeLists t;
  // One type a line, so that a new type is one line of its own.
  // clang-format off
  t.resources = {
      NewSelfServiceCreditResource,
      NewSelfServiceResourcePackResource,
      NewSelfServiceHourlyGroupProfileResource,
      NewSelfServiceResourceGroupProfileResource,
      NewSelfServicePackServersActionResource,
      NewSelfServiceHourlyResourcePackResource,
  };
  t.dataSources = {
      NewSelfServiceCurrenciesDataSource,
      NewSelfServiceResourcePackDataSource,
      NewSelfServiceHourlyStatsDataSource,
      NewSelfServiceReportDataSource,
      NewSelfServiceUsageDataSource,
  };
  t.listResources = {
      NewSelfServiceResourcePackListResource,
  };
  t.actions = {
      NewSelfServicePackServersAction,
  };
  // clang-format on
  return t;
}

}  // namespace mq::provider
