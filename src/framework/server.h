// The gRPC service of the plugin protocol that drives a Provider.
#pragma once

#include <grpcpp/grpcpp.h>
#include <grpcpp/impl/codegen/service_type.h>

#include <memory>

#include "framework/resource.h"

namespace mq::tf {

// The provider service; the factory is called once, when the service is made.
std::unique_ptr<grpc::Service> NewProviderService(const ProviderFactory& factory);

}  // namespace mq::tf
