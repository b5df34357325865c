// The calls about the provider itself: what it offers, its schemas, its
// configuration, and stopping it.
#include "framework/service/provider_service.h"
#include "framework/validation.h"

namespace mq::tf::service {

// Answers with type names only, in the sorted order of the maps, which spares the CLI the full
// schemas. The capabilities come from the same SetCapabilities as in the schema answer, so the two
// agree.
grpc::Status ProviderService::GetMetadata(grpc::ServerContext*, const pb::ProviderMetadata::Request*,
                                          pb::ProviderMetadata::Response* resp) {
  return Guard(resp, Rpc{"GetMetadata"}, [&] {
    SetCapabilities(resp->mutable_server_capabilities());
    const auto& t = tables();
    for (const auto& [name, _] : t.resources) resp->add_resources()->set_type_name(name);
    for (const auto& [name, _] : t.dataSources) resp->add_data_sources()->set_type_name(name);
    for (const auto& [name, _] : t.ephemeralResources) resp->add_ephemeral_resources()->set_type_name(name);
    for (const auto& [name, _] : t.listResources) resp->add_list_resources()->set_type_name(name);
    for (const auto& [name, _] : t.actions) resp->add_actions()->set_type_name(name);
  });
}

// The schemas never change while the process runs, and the CLI asks for
// them from nearly every process it starts: the answer is encoded once and
// each call sends those bytes as they are.
grpc::Status ProviderService::RawGetProviderSchema(
    grpc::ServerContext*, grpc::ServerUnaryStreamer<grpc::ByteBuffer, grpc::ByteBuffer>* streamer) {
  // Guard needs a response message to put errors in, and this handler has only bytes, so it does
  // the timing and logging itself. The encoding inside schemaBytes runs under its own Guard.
  const bool logging = log::Enabled(log::Level::Debug);
  const auto started = logging ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
  grpc::ByteBuffer request;
  // The request has to be read off the stream, but its content is not looked at: the answer is the
  // same for each caller.
  if (!streamer->Read(&request)) return grpc::Status(grpc::StatusCode::CANCELLED, "no request");
  const grpc::Slice& bytes = schemaBytes();
  // The buffer takes a reference to the shared slice, so a large schema is not copied for each
  // call. The slice belongs to the service and must not change once encoded.
  streamer->Write(grpc::ByteBuffer(&bytes, 1));
  if (logging) LogServed(Rpc{"GetProviderSchema"}, started, 0);
  return grpc::Status::OK;
}

// Checks the values against the provider's schema only. The Provider object itself is not asked,
// and nothing is stored.
grpc::Status ProviderService::ValidateProviderConfig(grpc::ServerContext*,
                                                     const pb::ValidateProviderConfig::Request* req,
                                                     pb::ValidateProviderConfig::Response* resp) {
  return Guard(resp, Rpc{"ValidateProviderConfig"}, [&] {
    Value config;
    if (!Decode(req->config(), tables().providerSchema, config, "configuration", resp)) return;
    Finish(ValidateConfigValues(tables().providerSchema, config), resp);
  });
}

// Runs the provider's Configure and keeps the data it returns for each kind of type. Objects
// created afterwards receive that data through Configured; those that already exist keep what they
// were given.
grpc::Status ProviderService::ConfigureProvider(grpc::ServerContext* ctx, const pb::ConfigureProvider::Request* req,
                                                pb::ConfigureProvider::Response* resp) {
  return Guard(resp, Rpc{"ConfigureProvider", "tf_terraform_version", req->terraform_version()}, [&] {
    const auto& schema = tables().providerSchema;
    Value config;
    if (!Decode(req->config(), schema, config, "configuration", resp)) return;
    ProviderConfigureRequest creq{CallContext(ctx), Data(&schema, config), req->terraform_version()};
    ProviderConfigureResponse cresp;
    provider_->Configure(creq, cresp);
    Finish(cresp.diagnostics, resp);
    // A failed configuration stores nothing, so whatever data was there before stays in place.
    if (cresp.diagnostics.HasError()) return;
    // Taken only after Configure has returned: that may be slow, and handlers creating objects
    // meanwhile need the same mutex to read the data.
    std::lock_guard lock(mu_);
    resourceData_ = cresp.resourceData;
    dataSourceData_ = cresp.dataSourceData;
    ephemeralResourceData_ = cresp.ephemeralResourceData;
    listResourceData_ = cresp.listResourceData;
    actionData_ = cresp.actionData;
  });
}

// The response is left empty, as the provider offers no functions. With the start time taken at
// the moment of logging, the duration comes out as about 0.
grpc::Status ProviderService::GetFunctions(grpc::ServerContext*, const pb::GetFunctions::Request*,
                                           pb::GetFunctions::Response*) {
  if (log::Enabled(log::Level::Debug)) LogServed(Rpc{"GetFunctions"}, std::chrono::steady_clock::now(), 0);
  return grpc::Status::OK;
}

grpc::Status ProviderService::StopProvider(grpc::ServerContext*, const pb::StopProvider::Request*,
                                           pb::StopProvider::Response*) {
  // Contexts made by CallContext and the cancel check of a running list share this flag, so they
  // see the stop the next time they look. The call does not wait for them to finish.
  stopped_->store(true);
  if (log::Enabled(log::Level::Debug)) LogServed(Rpc{"StopProvider"}, std::chrono::steady_clock::now(), 0);
  return grpc::Status::OK;
}

}  // namespace mq::tf::service
