// The calls about data sources: validate a configuration, read.
#include "framework/service/provider_service.h"
#include "framework/validation.h"

namespace mq::tf::service {

grpc::Status ProviderService::ValidateDataResourceConfig(grpc::ServerContext*,
                                                         const pb::ValidateDataResourceConfig::Request* req,
                                                         pb::ValidateDataResourceConfig::Response* resp) {
  // A return inside the lambda ends only the work; the status sent back is whatever Guard returns.
  // The configuration is decoded against the data source's own schema, so the type has to be found
  // first.
  return Guard(resp, Rpc{"ValidateDataResourceConfig", "tf_data_source_type", req->type_name()}, [&] {
    const DataSourceType* dt = FindDataSource(req->type_name(), resp);
    if (dt == nullptr) return;
    Value config;
    if (!Decode(req->config(), dt->schema, config, "configuration", resp)) return;
    Finish(ValidateConfigValues(dt->schema, config), resp);
  });
}

grpc::Status ProviderService::ReadDataSource(grpc::ServerContext* ctx, const pb::ReadDataSource::Request* req,
                                             pb::ReadDataSource::Response* resp) {
  return Guard(resp, Rpc{"ReadDataSource", "tf_data_source_type", req->type_name()}, [&] {
    const DataSourceType* dt = FindDataSource(req->type_name(), resp);
    if (dt == nullptr) return;
    Value config;
    if (!Decode(req->config(), dt->schema, config, "configuration", resp)) return;
    auto d = NewDataSource(*dt, resp);
    if (!d) return;
    DataSourceReadRequest rreq{CallContext(ctx), Data(&dt->schema, config)};
    // The state starts out as the configuration, so attributes that Read leaves alone keep their
    // configured values in the answer.
    DataSourceReadResponse rresp{Data(&dt->schema, config), {}};
    d->Read(rreq, rresp);
    Finish(rresp.diagnostics, resp);
    // Finish comes first so that warnings and errors are both passed on. After an error the state
    // stays unset, and a partly filled one is not sent; warnings alone don't stop it.
    if (rresp.diagnostics.HasError()) return;
    EncodeDynamic(rresp.state.raw(), resp->mutable_state());
  });
}

}  // namespace mq::tf::service
