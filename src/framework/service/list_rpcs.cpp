// The calls about list resources: validate a configuration, and list (a
// stream of the objects found).
#include "framework/service/provider_service.h"
#include "framework/validation.h"

namespace mq::tf::service {
namespace {

// A list block without `config` sends none: every filter is then unset.
template <class Resp>
bool DecodeListConfig(const pb::DynamicValue& dv, const Schema& schema, Value& out, Resp* resp) {
  if (!Decode(dv, schema, out, "configuration", resp)) return false;
  if (out.isNull()) out = Value::NullObject(schema.type());
  return true;
}

}  // namespace

grpc::Status ProviderService::ValidateListResourceConfig(grpc::ServerContext*,
                                                         const pb::ValidateListResourceConfig::Request* req,
                                                         pb::ValidateListResourceConfig::Response* resp) {
  return Guard(resp, Rpc{"ValidateListResourceConfig", "tf_list_resource_type", req->type_name()}, [&] {
    const ListResourceType* lt = FindListResource(req->type_name(), resp);
    if (lt == nullptr) return;
    Value config;
    if (!DecodeListConfig(req->config(), lt->schema, config, resp)) return;
    Finish(ValidateConfigValues(lt->schema, config), resp);
    auto l = NewListResource(*lt, resp);
    if (!l) return;
    if (auto* v = dynamic_cast<ListResourceWithValidateConfig*>(l.get())) {
      ValidateConfigRequest vreq{Data(&lt->schema, config)};
      ValidateConfigResponse vresp;
      v->ValidateConfig(vreq, vresp);
      Finish(vresp.diagnostics, resp);
    }
  });
}

grpc::Status ProviderService::ListResource(grpc::ServerContext* ctx, const pb::ListResource::Request* req,
                                           grpc::ServerWriter<pb::ListResource::Event>* writer) {
  // Errors end the stream as one last event that carries only them.
  pb::ListResource::Event failure;
  Guard(&failure, Rpc{"ListResource", "tf_list_resource_type", req->type_name()},
        [&] { ListObjects(ctx, *req, *writer, failure); });
  if (failure.diagnostics_size() > 0) writer->Write(failure);
  return grpc::Status::OK;
}

namespace {

// Sends each object the list resource finds as one event: its identity,
// its name and, when the CLI asks for whole objects, the state the managed
// resource's Read makes of the identity alone (exactly what an import and
// its refresh would store).
class EventStream final : public ListStream {
 public:
  EventStream(const ResourceType& rt, Resource* reader, std::function<Context()> callContext,
              std::function<bool()> cancelled, int64_t limit, grpc::ServerWriter<pb::ListResource::Event>& writer)
      : rt_(rt),
        reader_(reader),
        callContext_(std::move(callContext)),
        cancelled_(std::move(cancelled)),
        limit_(limit),
        writer_(writer) {}

  bool Send(ListedObject object) override {
    if (done_ || (limit_ > 0 && sent_ >= limit_) || cancelled_()) return false;
    const Schema* s = &rt_.schema;
    Data partial(s, Value::NullObject(s->type()));
    Diagnostics diags;
    for (auto& [name, v] : object.identity) diags.Append(partial.SetAttributeValue(name, std::move(v)));
    pb::ListResource::Event event;
    event.set_display_name(ValidUTF8(object.displayName));
    Value state = partial.raw();
    if (reader_ != nullptr && !diags.HasError()) {
      ReadRequest rreq{callContext_(), partial};
      ReadResponse rresp{partial, {}};
      reader_->Read(rreq, rresp);
      diags.Append(rresp.diagnostics);
      // Gone between the listing and its read: nothing to import.
      if (!rresp.diagnostics.HasError() && rresp.state.IsNull()) return true;
      if (!rresp.diagnostics.HasError()) {
        state = rresp.state.raw();
        EncodeDynamic(state, event.mutable_resource_object());
      }
    }
    if (!rt_.identity) {
      diags.AddError("Invalid List Resource",
                     "The resource type has no identity, which every listed object needs. "
                     "This is always a bug in the provider; please report it.");
    } else {
      EncodeDynamic(rt_.identity->Of(state), event.mutable_identity()->mutable_identity_data());
    }
    DiagnosticsToProto(diags, event.mutable_diagnostics());
    ++sent_;
    // The CLI stops at an object's error; so does the list.
    if (!writer_.Write(event) || diags.HasError()) done_ = true;
    return !done_;
  }

 private:
  const ResourceType& rt_;
  Resource* reader_;
  std::function<Context()> callContext_;
  std::function<bool()> cancelled_;
  int64_t limit_;
  grpc::ServerWriter<pb::ListResource::Event>& writer_;
  int64_t sent_ = 0;
  bool done_ = false;
};

}  // namespace

void ProviderService::ListObjects(grpc::ServerContext* ctx, const pb::ListResource::Request& req,
                                  grpc::ServerWriter<pb::ListResource::Event>& writer,
                                  pb::ListResource::Event& failure) {
  const ListResourceType* lt = FindListResource(req.type_name(), &failure);
  if (lt == nullptr) return;
  // What is listed is imported as the managed resource of the same name.
  const ResourceType* rt = FindResource(req.type_name(), &failure);
  if (rt == nullptr) return;
  Value config;
  if (!DecodeListConfig(req.config(), lt->schema, config, &failure)) return;
  auto l = NewListResource(*lt, &failure);
  if (!l) return;
  std::unique_ptr<Resource> reader;
  if (req.include_resource_object()) {
    reader = NewResource(*rt, &failure);
    if (!reader) return;
  }
  auto stopped = stopped_;
  EventStream stream(
      *rt, reader.get(), [this, ctx] { return CallContext(ctx); },
      [stopped, ctx] { return stopped->load() || ctx->IsCancelled(); }, req.limit(), writer);
  ListRequest lreq{CallContext(ctx), Data(&lt->schema, config), req.include_resource_object(), req.limit()};
  ListResponse lresp;
  l->List(lreq, stream, lresp);
  // Only errors: the CLI counts a diagnostic that comes without an object
  // as an error whatever its severity.
  if (lresp.diagnostics.HasError()) Finish(lresp.diagnostics, &failure);
}

}  // namespace mq::tf::service
