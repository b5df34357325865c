// The lists of types one family offers; the provider joins every family's.
#pragma once

#include <vector>

#include "framework/resource.h"

namespace mq::provider {

struct TypeLists {
  std::vector<tf::ResourceFactory> resources;
  std::vector<tf::DataSourceFactory> dataSources;
  std::vector<tf::EphemeralResourceFactory> ephemeralResources;
  std::vector<tf::ListResourceFactory> listResources;
  std::vector<tf::ActionFactory> actions;
};

}  // namespace mq::provider
