// The Marquellon provider.
#pragma once

#include <string>

#include "framework/resource.h"

namespace mq::provider {

// The factory the plugin server calls to make the provider.
tf::ProviderFactory New(const std::string& version);

}  // namespace mq::provider
