// The calls about actions: validate a configuration, plan and invoke.
#include "framework/service/provider_service.h"
#include "framework/validation.h"

namespace mq::tf::service {

template <class Resp>
void ProviderService::ValidateAction(const std::string& type, const pb::DynamicValue& dv, Resp* resp) {
  const ActionType* at = FindAction(type, resp);
  if (at == nullptr) return;
  Value config;
  if (!Decode(dv, at->schema, config, "configuration", resp)) return;
  if (config.isNull()) config = Value::NullObject(at->schema.type());
  Finish(ValidateConfigValues(at->schema, config), resp);
  auto a = NewAction(*at, resp);
  if (!a) return;
  if (auto* v = dynamic_cast<ActionWithValidateConfig*>(a.get())) {
    ValidateConfigRequest vreq{Data(&at->schema, config)};
    ValidateConfigResponse vresp;
    v->ValidateConfig(vreq, vresp);
    Finish(vresp.diagnostics, resp);
  }
}

grpc::Status ProviderService::ValidateActionConfig(grpc::ServerContext*, const pb::ValidateActionConfig::Request* req,
                                                   pb::ValidateActionConfig::Response* resp) {
  return Guard(resp, Rpc{"ValidateActionConfig", "tf_action_type", req->action_type()},
               [&] { ValidateAction(req->action_type(), req->config(), resp); });
}

// Nothing is planned beyond the checks of validation: the configuration
// may hold values known only once the apply has run, which are not checked.
grpc::Status ProviderService::PlanAction(grpc::ServerContext*, const pb::PlanAction::Request* req,
                                         pb::PlanAction::Response* resp) {
  return Guard(resp, Rpc{"PlanAction", "tf_action_type", req->action_type()},
               [&] { ValidateAction(req->action_type(), req->config(), resp); });
}

// Progress lines are sent as the action reports them; the last event always
// says the action is done, with its diagnostics.
grpc::Status ProviderService::InvokeAction(grpc::ServerContext* ctx, const pb::InvokeAction::Request* req,
                                           grpc::ServerWriter<pb::InvokeAction::Event>* writer) {
  pb::InvokeAction::Event done;
  auto* completed = done.mutable_completed();
  Guard(completed, Rpc{"InvokeAction", "tf_action_type", req->action_type()}, [&] {
    const ActionType* at = FindAction(req->action_type(), completed);
    if (at == nullptr) return;
    Value config;
    if (!Decode(req->config(), at->schema, config, "configuration", completed)) return;
    if (config.isNull()) config = Value::NullObject(at->schema.type());
    // The checks of validation again: a value unknown then is known now.
    Finish(ValidateConfigValues(at->schema, config), completed);
    if (ErrorCount(completed) > 0) return;
    auto a = NewAction(*at, completed);
    if (!a) return;
    InvokeActionRequest ireq{CallContext(ctx), Data(&at->schema, config)};
    InvokeActionResponse iresp;
    iresp.progress = [writer](const std::string& message) {
      pb::InvokeAction::Event event;
      event.mutable_progress()->set_message(ValidUTF8(message));
      writer->Write(event);
    };
    a->Invoke(ireq, iresp);
    Finish(iresp.diagnostics, completed);
  });
  writer->Write(done);
  return grpc::Status::OK;
}

}  // namespace mq::tf::service
