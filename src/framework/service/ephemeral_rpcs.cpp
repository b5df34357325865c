// The calls about ephemeral resources: validate a configuration, open, renew
// and close.
#include "framework/service/provider_service.h"
#include "framework/validation.h"

namespace mq::tf::service {

// Runs two rounds of checks on one decoded configuration: the schema's own, then those of the type
// if it implements EphemeralResourceWithValidateConfig. A type without that interface is answered
// with the first round alone.
grpc::Status ProviderService::ValidateEphemeralResourceConfig(grpc::ServerContext*,
                                                              const pb::ValidateEphemeralResourceConfig::Request* req,
                                                              pb::ValidateEphemeralResourceConfig::Response* resp) {
  return Guard(resp, Rpc{"ValidateEphemeralResourceConfig", "tf_ephemeral_resource_type", req->type_name()}, [&] {
    const EphemeralResourceType* et = FindEphemeralResource(req->type_name(), resp);
    // This return leaves only the lambda. FindEphemeralResource has already put the error in the
    // response, and Guard still logs the call and answers with status OK, so the CLI learns of
    // failures from the diagnostics.
    if (et == nullptr) return;
    Value config;
    if (!Decode(req->config(), et->schema, config, "configuration", resp)) return;
    // The outcome is not tested here, so the type's own ValidateConfig also runs on a
    // configuration that the schema checks have refused and must cope with such values.
    Finish(ValidateConfigValues(et->schema, config), resp);
    // Creating the object also runs its Configure. Before ConfigureProvider has stored anything,
    // that gets a default-constructed ProviderData, and a type that reports an error on it ends
    // the call here.
    auto e = NewEphemeralResource(*et, resp);
    if (!e) return;
    if (auto* v = dynamic_cast<EphemeralResourceWithValidateConfig*>(e.get())) {
      ValidateConfigRequest vreq{Data(&et->schema, config)};
      ValidateConfigResponse vresp;
      v->ValidateConfig(vreq, vresp);
      Finish(vresp.diagnostics, resp);
    }
  });
}

// The object made here lives only for this call. Renew and Close each build a new one, so whatever
// they need to find the opened resource again has to travel in privateData.
grpc::Status ProviderService::OpenEphemeralResource(grpc::ServerContext* ctx,
                                                    const pb::OpenEphemeralResource::Request* req,
                                                    pb::OpenEphemeralResource::Response* resp) {
  return Guard(resp, Rpc{"OpenEphemeralResource", "tf_ephemeral_resource_type", req->type_name()}, [&] {
    const EphemeralResourceType* et = FindEphemeralResource(req->type_name(), resp);
    if (et == nullptr) return;
    Value config;
    if (!Decode(req->config(), et->schema, config, "configuration", resp)) return;
    auto e = NewEphemeralResource(*et, resp);
    if (!e) return;
    OpenRequest oreq{CallContext(ctx), Data(&et->schema, config)};
    // The result starts out as the configuration, so Open has to set only the attributes it
    // computes; those it leaves alone go back as configured.
    OpenResponse oresp{Data(&et->schema, config), std::nullopt, {}, {}};
    e->Open(oreq, oresp);
    Finish(oresp.diagnostics, resp);
    // Warnings have been handed over by now and do not stop the call. After an error the result,
    // the renewal time and the private data all stay unset.
    if (oresp.diagnostics.HasError()) return;
    EncodeDynamic(oresp.result.raw(), resp->mutable_result());
    if (oresp.renewAt) TimestampToProto(*oresp.renewAt, resp->mutable_renew_at());
    if (!oresp.privateData.empty()) resp->set_private_(oresp.privateData);
  });
}

// No configuration comes with this call, so none is decoded: the type works from the private data
// of the request alone.
grpc::Status ProviderService::RenewEphemeralResource(grpc::ServerContext* ctx,
                                                     const pb::RenewEphemeralResource::Request* req,
                                                     pb::RenewEphemeralResource::Response* resp) {
  return Guard(resp, Rpc{"RenewEphemeralResource", "tf_ephemeral_resource_type", req->type_name()}, [&] {
    const EphemeralResourceType* et = FindEphemeralResource(req->type_name(), resp);
    if (et == nullptr) return;
    auto e = NewEphemeralResource(*et, resp);
    if (!e) return;
    // The CLI renews only what Open asked it to; a type that never does
    // has nothing to renew.
    auto* renewer = dynamic_cast<EphemeralResourceWithRenew*>(e.get());
    if (renewer == nullptr) return;
    RenewRequest rreq{CallContext(ctx), req->private_()};
    // The private data starts as what was sent, so a Renew that does not touch it hands the same
    // bytes back. The renewal time starts empty, so a further renewal is asked for only if Renew
    // sets a new time.
    RenewResponse rresp{std::nullopt, req->private_(), {}};
    renewer->Renew(rreq, rresp);
    Finish(rresp.diagnostics, resp);
    if (rresp.diagnostics.HasError()) return;
    if (rresp.renewAt) TimestampToProto(*rresp.renewAt, resp->mutable_renew_at());
    if (!rresp.privateData.empty()) resp->set_private_(rresp.privateData);
  });
}

// Like Renew, this has only the private data to go by. The answer carries nothing but diagnostics.
grpc::Status ProviderService::CloseEphemeralResource(grpc::ServerContext* ctx,
                                                     const pb::CloseEphemeralResource::Request* req,
                                                     pb::CloseEphemeralResource::Response* resp) {
  return Guard(resp, Rpc{"CloseEphemeralResource", "tf_ephemeral_resource_type", req->type_name()}, [&] {
    const EphemeralResourceType* et = FindEphemeralResource(req->type_name(), resp);
    if (et == nullptr) return;
    auto e = NewEphemeralResource(*et, resp);
    if (!e) return;
    auto* closer = dynamic_cast<EphemeralResourceWithClose*>(e.get());
    // Closing is optional for a type: without the interface the call succeeds and does nothing
    // more.
    if (closer == nullptr) return;
    CloseRequest creq{CallContext(ctx), req->private_()};
    CloseResponse cresp;
    closer->Close(creq, cresp);
    Finish(cresp.diagnostics, resp);
  });
}

}  // namespace mq::tf::service
