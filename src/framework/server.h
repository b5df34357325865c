// The gRPC service of the plugin protocol that drives a Provider.
#pragma once

#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/codegen/service_type.h>

#include <memory>

#include "framework/resource.h"

namespace mq::tf {

// When the provider's types are gathered: at the first call that needs
// them, or at once on a thread of the service's own, so that a plugin's
// start-up does that work while gRPC starts.
enum class Preparation { kOnFirstCall, kInBackground };

// The provider service; the factory is called once, when the service is made.
std::unique_ptr<grpc::Service> NewProviderService(const ProviderFactory& factory,
                                                  Preparation preparation = Preparation::kOnFirstCall);

}  // namespace mq::tf
