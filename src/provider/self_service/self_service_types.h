// The self service family's types: the constructor of each, defined in the
// type's own file, and the family's lists of them that the provider offers.
#pragma once

#include <memory>

#include "provider/type_lists.h"

namespace mq::provider {

std::unique_ptr<tf::Resource> NewSelfServiceCreditResource();
std::unique_ptr<tf::Resource> NewSelfServiceResourcePackResource();
std::unique_ptr<tf::Resource> NewSelfServiceHourlyGroupProfileResource();
std::unique_ptr<tf::Resource> NewSelfServiceResourceGroupProfileResource();
std::unique_ptr<tf::Resource> NewSelfServicePackServersActionResource();
std::unique_ptr<tf::Resource> NewSelfServiceHourlyResourcePackResource();

std::unique_ptr<tf::DataSource> NewSelfServiceCurrenciesDataSource();
std::unique_ptr<tf::DataSource> NewSelfServiceResourcePackDataSource();
std::unique_ptr<tf::DataSource> NewSelfServiceHourlyStatsDataSource();
std::unique_ptr<tf::DataSource> NewSelfServiceReportDataSource();
std::unique_ptr<tf::DataSource> NewSelfServiceUsageDataSource();

std::unique_ptr<tf::ListResource> NewSelfServiceResourcePackListResource();

std::unique_ptr<tf::Action> NewSelfServicePackServersAction();

TypeLists SelfServiceTypes();

}  // namespace mq::provider
