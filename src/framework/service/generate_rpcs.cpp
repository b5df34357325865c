// The configuration of an imported object, which the CLI writes out for
// `-generate-config-out`.
#include "framework/generate_config.h"
#include "framework/service/provider_service.h"

namespace mq::tf::service {

// Needs only the type's schema and the state that was sent. It creates no configured resource
// object, so the answer does not depend on the data ConfigureProvider stores. If the state cannot
// be decoded, the configuration stays unset and the error says why.
grpc::Status ProviderService::GenerateResourceConfig(grpc::ServerContext*,
                                                     const pb::GenerateResourceConfig::Request* req,
                                                     pb::GenerateResourceConfig::Response* resp) {
  return Guard(resp, Rpc{"GenerateResourceConfig", "tf_resource_type", req->type_name()}, [&] {
    const ResourceType* rt = FindResource(req->type_name(), resp);
    if (rt == nullptr) return;
    Value state;
    if (!Decode(req->state(), rt->schema, state, "state", resp)) return;
    EncodeDynamic(ConfigFromState(rt->schema, state), resp->mutable_config());
  });
}

}  // namespace mq::tf::service
