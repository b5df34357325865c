/*
 * Answers the Terraform plugin protocol over gRPC on behalf of one Provider object. A typical
 * handler runs inside Guard, looks up its type in the tables gathered from the provider, decodes
 * the request's values with that type's schema, makes and configures a fresh resource object,
 * calls it, and encodes the resulting state and diagnostics. ConfigureProvider stores the provider
 * data under a mutex, and objects made by later calls are configured with it. Calls are otherwise
 * linked only by what the CLI sends back, such as state and private data, and by the stop flag
 * that their contexts watch.
 */
#include "framework/server.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <map>
#include <mutex>
#include <optional>

#include "framework/json_state.h"
#include "framework/msgpack.h"
#include "framework/planning.h"
#include "framework/validation.h"
#include "support/json/text.h"
#include "support/log.h"
#include "tfplugin6.grpc.pb.h"

namespace mq::tf {
namespace {

namespace pb = ::tfplugin6;
using RepeatedDiags = google::protobuf::RepeatedPtrField<pb::Diagnostic>;

// ------------------------------------------------------------ conversions

void PathToProto(const Path& p, pb::AttributePath* out) {
  // Attribute and Key steps both keep their text in `name`, so only the kind decides which
  // protocol field it goes to.
  for (const auto& s : p.steps()) {
    auto* step = out->add_steps();
    switch (s.kind) {
      case Path::Step::Attribute: step->set_attribute_name(s.name); break;
      case Path::Step::Index: step->set_element_key_int(s.index); break;
      case Path::Step::Key: step->set_element_key_string(s.name); break;
    }
  }
}

// Appends to what is already there, so a handler may report several times into one response, say
// schema checks first and the resource's own checks after.
void DiagnosticsToProto(const Diagnostics& diags, RepeatedDiags* out) {
  for (const auto& d : diags) {
    auto* pd = out->Add();
    pd->set_severity(d.severity == Diagnostic::Severity::Error ? pb::Diagnostic::ERROR : pb::Diagnostic::WARNING);
    // Protocol strings must be valid UTF-8, or the CLI cannot read the answer
    // at all; panel text quoted in a detail may not be.
    pd->set_summary(json::IsValidUTF8(d.summary) ? d.summary : json::ToValidUTF8(d.summary));
    pd->set_detail(json::IsValidUTF8(d.detail) ? d.detail : json::ToValidUTF8(d.detail));
    // mutable_attribute would create the field just by being called, so a diagnostic with no path,
    // or an empty one, must not reach it.
    if (d.path && !d.path->empty()) PathToProto(*d.path, pd->mutable_attribute());
  }
}

// Only what describes the attribute to the CLI is sent. Defaults, replacement rules and value
// checks stay on this side, for planning and validation.
void AttrToProto(const Attr& a, pb::Schema::Attribute* out) {
  out->set_name(a.name);
  out->set_description(a.description);
  out->set_description_kind(pb::PLAIN);
  out->set_required(a.required);
  out->set_optional(a.optional);
  out->set_computed(a.computed);
  out->set_sensitive(a.sensitive);
  // A nested list is described by its attributes, through recursion, and gets no type of its own;
  // the protocol expects one or the other.
  if (a.kind == AttrKind::NestedList) {
    auto* nested = out->mutable_nested_type();
    nested->set_nesting(pb::Schema::Object::LIST);
    for (const auto& n : a.nested) AttrToProto(n, nested->add_attributes());
  } else {
    out->set_type(a.type.json());
  }
}

// The two import flags come straight from Required() and Optional(). Exactly one of them should be
// set, which IdentitySchema::Problems checks when the tables are filled.
void IdentitySchemaToProto(const IdentitySchema& s, pb::ResourceIdentitySchema* out) {
  out->set_version(s.version());
  for (const auto& a : s.attributes()) {
    auto* pa = out->add_identity_attributes();
    pa->set_name(a.name);
    pa->set_type(a.type.json());
    pa->set_required_for_import(a.required);
    pa->set_optional_for_import(a.optional);
    pa->set_description(a.description);
  }
}

void SchemaToProto(const Schema& s, pb::Schema* out) {
  // Raising this number needs an upgrade step in UpgradeResourceState as well, which reads stored
  // state with the current schema and does not look at its version.
  out->set_version(0);
  auto* block = out->mutable_block();
  block->set_description(s.description());
  block->set_description_kind(pb::PLAIN);
  for (const auto& a : s.attributes()) AttrToProto(a, block->add_attributes());
}

// The CLI may use either encoding; msgpack is taken first if both are filled. With neither there
// is no value, which counts as null and not as an error.
Result<Value> DecodeDynamic(const pb::DynamicValue& dv, const Type& type) {
  if (!dv.msgpack().empty()) return msgpack::Decode(dv.msgpack(), type);
  if (!dv.json().empty()) return ValueFromJSON(dv.json(), type);
  return Value::Null();
}

void EncodeDynamic(const Value& v, pb::DynamicValue* out) { msgpack::EncodeTo(*out->mutable_msgpack(), v); }

void TimestampToProto(TimePoint t, pb::Timestamp* out) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  // Division and remainder round toward zero, so a time before the epoch gives a negative
  // remainder. For -1.5 s they give -1 and -500,000,000, which the correction below turns into -2
  // and 500,000,000.
  int64_t seconds = ns / 1'000'000'000;
  int64_t nanos = ns % 1'000'000'000;
  // The wire form keeps nanos in [0, 1e9) also before the epoch.
  if (nanos < 0) {
    nanos += 1'000'000'000;
    --seconds;
  }
  out->set_seconds(seconds);
  out->set_nanos(static_cast<int32_t>(nanos));
}

// A state that still holds unknown values after a failed apply would be
// refused by the CLI as a whole; nulls keep what is known about the object.
Value UnknownsToNull(const Value& v) {
  // Rebuilds the value from the inside out. A list of three elements whose second is unknown still
  // has three afterwards, the second being null, so positions do not shift.
  switch (v.kind()) {
    case Value::Kind::Unknown: return Value::Null();
    case Value::Kind::Collection: {
      Value::Elements els;
      for (const auto& e : v.elements()) els.push_back(UnknownsToNull(e));
      return Value::List(std::move(els));
    }
    case Value::Kind::Mapping: {
      Value::Members m;
      for (const auto& [k, e] : v.members()) m.emplace(k, UnknownsToNull(e));
      return Value::Object(std::move(m));
    }
    // Known scalars and nulls hold nothing to replace.
    default: return v;
  }
}

// ----------------------------------------------------------- the service

class ProviderService final : public pb::Provider::Service {
 public:
  // GetProviderSchema (method 1) answers raw bytes, still on the sync
  // server's threads: a callback method would make gRPC start a queue with
  // threads of its own that take part in polling every connection.
  explicit ProviderService(ProviderFactory factory) : provider_(factory()) {
    // The index counts the service's methods from zero in the order of the proto file, so it must
    // change if that order does. gRPC takes ownership of the handler, and the lambda holds `this`,
    // so the service must outlive the calls it serves.
    MarkMethodStreamed(1, new grpc::internal::StreamedUnaryHandler<grpc::ByteBuffer, grpc::ByteBuffer>(
                              [this](grpc::ServerContext* ctx,
                                     grpc::ServerUnaryStreamer<grpc::ByteBuffer, grpc::ByteBuffer>* streamer) {
                                return RawGetProviderSchema(ctx, streamer);
                              }));
  }

  grpc::Status GetMetadata(grpc::ServerContext*, const pb::ProviderMetadata::Request*,
                           pb::ProviderMetadata::Response* resp) override {
    // Sends the type names alone, yet a first call here fills the whole tables, schemas included.
    // The maps are ordered, so the names come out sorted.
    return Guard(resp, Rpc{"GetMetadata"}, [&] {
      SetCapabilities(resp->mutable_server_capabilities());
      const auto& t = tables();
      for (const auto& [name, _] : t.resources) resp->add_resources()->set_type_name(name);
      for (const auto& [name, _] : t.dataSources) resp->add_data_sources()->set_type_name(name);
      for (const auto& [name, _] : t.ephemeralResources) resp->add_ephemeral_resources()->set_type_name(name);
    });
  }

  // The schemas never change while the process runs, and the CLI asks for
  // them from nearly every process it starts: the answer is encoded once and
  // each call sends those bytes as they are.
  grpc::Status RawGetProviderSchema(grpc::ServerContext*,
                                    grpc::ServerUnaryStreamer<grpc::ByteBuffer, grpc::ByteBuffer>* streamer) {
    const bool logging = log::Enabled(log::Level::Debug);
    // The clock is read only when a log line will need it; the default time is never used.
    const auto started = logging ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    grpc::ByteBuffer request;
    // The request has to be taken off the stream, but its bytes are not parsed since nothing in it
    // affects the answer.
    if (!streamer->Read(&request)) return grpc::Status(grpc::StatusCode::CANCELLED, "no request");
    const grpc::Slice& bytes = schemaBytes();
    // Slices are reference counted, so the buffer shares the stored bytes and does not copy them
    // for each call.
    streamer->Write(grpc::ByteBuffer(&bytes, 1));
    if (logging) LogServed(Rpc{"GetProviderSchema"}, started, 0);
    return grpc::Status::OK;
  }

  grpc::Status ValidateProviderConfig(grpc::ServerContext*, const pb::ValidateProviderConfig::Request* req,
                                      pb::ValidateProviderConfig::Response* resp) override {
    return Guard(resp, Rpc{"ValidateProviderConfig"}, [&] {
      Value config;
      // On failure Decode has already written its error into the response, so handlers simply
      // return. The same holds for the Find and New helpers below when they give null.
      if (!Decode(req->config(), tables().providerSchema, config, "configuration", resp)) return;
      Finish(ValidateConfigValues(tables().providerSchema, config), resp);
    });
  }

  grpc::Status ConfigureProvider(grpc::ServerContext* ctx, const pb::ConfigureProvider::Request* req,
                                 pb::ConfigureProvider::Response* resp) override {
    return Guard(resp, Rpc{"ConfigureProvider", "tf_terraform_version", req->terraform_version()}, [&] {
      const auto& schema = tables().providerSchema;
      Value config;
      if (!Decode(req->config(), schema, config, "configuration", resp)) return;
      ProviderConfigureRequest creq{CallContext(ctx), Data(&schema, config), req->terraform_version()};
      ProviderConfigureResponse cresp;
      provider_->Configure(creq, cresp);
      // Sent before the error check so that warnings reach the user on success too.
      Finish(cresp.diagnostics, resp);
      // After a failed configuration the data of an earlier successful one, if there is any, stays
      // in place.
      if (cresp.diagnostics.HasError()) return;
      // Taken only after Configure has returned, so a slow Configure does not hold up calls that
      // are reading the data.
      std::lock_guard lock(mu_);
      resourceData_ = cresp.resourceData;
      dataSourceData_ = cresp.dataSourceData;
      ephemeralResourceData_ = cresp.ephemeralResourceData;
    });
  }

  grpc::Status ValidateResourceConfig(grpc::ServerContext*, const pb::ValidateResourceConfig::Request* req,
                                      pb::ValidateResourceConfig::Response* resp) override {
    return Guard(resp, Rpc{"ValidateResourceConfig", "tf_resource_type", req->type_name()}, [&] {
      const ResourceType* rt = FindResource(req->type_name(), resp);
      if (rt == nullptr) return;
      Value config;
      if (!Decode(req->config(), rt->schema, config, "configuration", resp)) return;
      // The schema's own checks first; the resource's checks run as well, so
      // that one validation reports everything that is wrong.
      Finish(ValidateConfigValues(rt->schema, config), resp);
      // The CLI can validate before it has sent ConfigureProvider. The resource is then configured
      // with default-constructed provider data, and its Configure has to accept that.
      auto r = NewResource(*rt, resp);
      if (!r) return;
      // Checks beyond the schema are an optional interface; a resource without it is done at this
      // point.
      if (auto* v = dynamic_cast<ResourceWithValidateConfig*>(r.get())) {
        ValidateConfigRequest vreq{Data(&rt->schema, config)};
        ValidateConfigResponse vresp;
        v->ValidateConfig(vreq, vresp);
        Finish(vresp.diagnostics, resp);
      }
    });
  }

  grpc::Status ValidateDataResourceConfig(grpc::ServerContext*, const pb::ValidateDataResourceConfig::Request* req,
                                          pb::ValidateDataResourceConfig::Response* resp) override {
    // Data sources get the schema's checks only, so no object is created or configured here.
    return Guard(resp, Rpc{"ValidateDataResourceConfig", "tf_data_source_type", req->type_name()}, [&] {
      const DataSourceType* dt = FindDataSource(req->type_name(), resp);
      if (dt == nullptr) return;
      Value config;
      if (!Decode(req->config(), dt->schema, config, "configuration", resp)) return;
      Finish(ValidateConfigValues(dt->schema, config), resp);
    });
  }

  grpc::Status UpgradeResourceState(grpc::ServerContext*, const pb::UpgradeResourceState::Request* req,
                                    pb::UpgradeResourceState::Response* resp) override {
    return Guard(resp, Rpc{"UpgradeResourceState", "tf_resource_type", req->type_name()}, [&] {
      const ResourceType* rt = FindResource(req->type_name(), resp);
      if (rt == nullptr) return;
      const auto& raw = req->raw_state();
      // A state arrives as JSON, or in the old flat format, which is refused with an error, or not
      // at all, which is answered with a null state.
      if (raw.json().empty()) {
        if (!raw.flatmap().empty()) {
          AddError(resp, "Unable to Upgrade Resource State",
                   "The stored state of " + req->type_name() +
                       " uses the legacy flat format, which this provider "
                       "does not read.");
          return;
        }
        EncodeDynamic(Value::Null(), resp->mutable_upgraded_state());
        return;
      }
      // Reading with the current type is the whole upgrade: the result is the stored state
      // re-encoded as msgpack. State that does not fit the type is an error, and no upgraded state
      // is sent.
      auto v = ValueFromJSON(raw.json(), rt->schema.type());
      if (!v) {
        AddError(resp, "Unable to Read Previously Saved State for UpgradeResourceState",
                 "There was an error reading the saved resource state using the current resource schema: " +
                     v.error().message());
        return;
      }
      EncodeDynamic(*v, resp->mutable_upgraded_state());
    });
  }

  grpc::Status GetResourceIdentitySchemas(grpc::ServerContext*, const pb::GetResourceIdentitySchemas::Request*,
                                          pb::GetResourceIdentitySchemas::Response* resp) override {
    return Guard(resp, Rpc{"GetResourceIdentitySchemas"}, [&] {
      const auto& t = tables();
      // The problems were collected when the tables were filled and are reported as errors here.
      // The schemas are still listed below, including those with problems.
      for (const auto& problem : t.identityProblems) {
        AddError(resp, "Invalid Resource Identity Schema",
                 problem + ". This is always a bug in the provider; please report it.");
      }
      auto* schemas = resp->mutable_identity_schemas();
      for (const auto& [name, rt] : t.resources) {
        // Indexing the protobuf map creates the entry, so types without an identity are skipped
        // before that; otherwise they would appear with an empty schema.
        if (rt.identity) IdentitySchemaToProto(*rt.identity, &(*schemas)[name]);
      }
    });
  }

  grpc::Status UpgradeResourceIdentity(grpc::ServerContext*, const pb::UpgradeResourceIdentity::Request* req,
                                       pb::UpgradeResourceIdentity::Response* resp) override {
    return Guard(resp, Rpc{"UpgradeResourceIdentity", "tf_resource_type", req->type_name()}, [&] {
      const ResourceType* rt = FindResource(req->type_name(), resp);
      if (rt == nullptr) return;
      // A stored identity can exist although the type has none now, so this is reported to the
      // user as an error.
      if (!rt->identity) {
        AddError(resp, "Unable to Upgrade Resource Identity",
                 "The resource type " + req->type_name() + " has no identity, yet the CLI holds a stored one.");
        return;
      }
      // With the provider at version 0, a stored version 1 is refused, while an equal or lower
      // number goes on to be read.
      if (req->version() > rt->identity->version()) {
        AddError(resp, "Unable to Upgrade Resource Identity",
                 "The stored identity of " + req->type_name() + " has version " + std::to_string(req->version()) +
                     ", newer than this provider's version " + std::to_string(rt->identity->version()) +
                     ". Upgrade the provider to use this state.");
        return;
      }
      // Version 0 is the only one there has been: the stored identity is
      // read with the current schema as it is.
      const auto& raw = req->raw_identity();
      // Differs from UpgradeResourceState, where missing data means a null state: an identity
      // upgrade with nothing to upgrade is an error.
      if (raw.json().empty()) {
        AddError(resp, "Unable to Upgrade Resource Identity",
                 "The CLI sent no stored identity of " + req->type_name() + " to upgrade.");
        return;
      }
      auto v = ValueFromJSON(raw.json(), rt->identity->type());
      if (!v) {
        AddError(resp, "Unable to Upgrade Resource Identity",
                 "The stored identity of " + req->type_name() + " could not be read: " + v.error().message());
        return;
      }
      EncodeDynamic(*v, resp->mutable_upgraded_identity()->mutable_identity_data());
    });
  }

  grpc::Status ReadResource(grpc::ServerContext* ctx, const pb::ReadResource::Request* req,
                            pb::ReadResource::Response* resp) override {
    return Guard(resp, Rpc{"ReadResource", "tf_resource_type", req->type_name()}, [&] {
      // Set before anything can fail, so the private data goes back to the CLI unchanged even if
      // the handler returns early.
      resp->set_private_(req->private_());
      const ResourceType* rt = FindResource(req->type_name(), resp);
      if (rt == nullptr) return;
      Value state;
      if (!Decode(req->current_state(), rt->schema, state, "prior state", resp)) return;
      // Keep the prior state in the answer whatever happens below.
      EncodeDynamic(state, resp->mutable_new_state());
      auto r = NewResource(*rt, resp);
      if (!r) return;
      ReadRequest rreq{CallContext(ctx), Data(&rt->schema, state)};
      // The response starts out as the prior state, so a Read that changes nothing reports the
      // object as unchanged.
      ReadResponse rresp{Data(&rt->schema, state), {}};
      r->Read(rreq, rresp);
      Finish(rresp.diagnostics, resp);
      // Leaves the prior state encoded above as the answer, together with the errors.
      if (rresp.diagnostics.HasError()) return;
      // Removes that fallback so that the answer carries only what Read produced. A null state
      // from Read tells the CLI that the object is gone, and SetIdentity then adds nothing.
      resp->clear_new_state();
      EncodeDynamic(rresp.state.raw(), resp->mutable_new_state());
      SetIdentity(*rt, rresp.state.raw(), [&] { return resp->mutable_new_identity(); });
    });
  }

  grpc::Status PlanResourceChange(grpc::ServerContext*, const pb::PlanResourceChange::Request* req,
                                  pb::PlanResourceChange::Response* resp) override {
    return Guard(resp, Rpc{"PlanResourceChange", "tf_resource_type", req->type_name()}, [&] {
      // Planning adds no private data of its own; what was stored with the prior state is passed
      // on to the apply.
      resp->set_planned_private(req->prior_private());
      const ResourceType* rt = FindResource(req->type_name(), resp);
      if (rt == nullptr) return;
      Value prior, proposed, config;
      if (!Decode(req->prior_state(), rt->schema, prior, "prior state", resp)) return;
      if (!Decode(req->proposed_new_state(), rt->schema, proposed, "proposed new state", resp)) return;
      if (!Decode(req->config(), rt->schema, config, "configuration", resp)) return;
      // The plan comes from the schema and the three values alone. No resource object is created,
      // so neither the resource's code nor the provider data takes part.
      PlannedChange pc = PlanChange(rt->schema, prior, config, proposed);
      EncodeDynamic(pc.planned, resp->mutable_planned_state());
      // Each path names an attribute whose change forces a replacement; the CLI decides from this
      // list whether to replace the object.
      for (const auto& p : pc.requiresReplace) PathToProto(p, resp->add_requires_replace());
      // An object that stays keeps its identity even where the plan leaves
      // the attributes unknown; a new object (created or replacing) learns
      // its identity at apply, so none is planned for it.
      const bool stays = !prior.isNull() && !pc.planned.isNull() && pc.requiresReplace.empty();
      if (stays && rt->identity) {
        // If the plan leaves an ID unknown while the prior state has 7, the identity with 7 is
        // taken from the prior state. If the planned identity is fully known, the plan is used.
        const bool unknown = rt->identity->Of(pc.planned).containsUnknown();
        SetIdentity(*rt, unknown ? prior : pc.planned, [&] { return resp->mutable_planned_identity(); });
      }
    });
  }

  grpc::Status ApplyResourceChange(grpc::ServerContext* ctx, const pb::ApplyResourceChange::Request* req,
                                   pb::ApplyResourceChange::Response* resp) override {
    return Guard(resp, Rpc{"ApplyResourceChange", "tf_resource_type", req->type_name()}, [&] {
      // Returned as planned, whichever of the three operations runs and whether or not it
      // succeeds.
      resp->set_private_(req->planned_private());
      const ResourceType* rt = FindResource(req->type_name(), resp);
      if (rt == nullptr) return;
      Value prior, planned, config;
      if (!Decode(req->prior_state(), rt->schema, prior, "prior state", resp)) return;
      if (!Decode(req->planned_state(), rt->schema, planned, "planned state", resp)) return;
      if (!Decode(req->config(), rt->schema, config, "configuration", resp)) return;
      // Until the operation says otherwise, the object is as it was.
      EncodeDynamic(prior, resp->mutable_new_state());
      // If this fails, the prior state encoded above remains the answer, so the CLI does not lose
      // track of the object.
      auto r = NewResource(*rt, resp);
      if (!r) return;
      const Schema* s = &rt->schema;
      Data newState;
      Diagnostics diags;
      // Which values are null decides the operation: no planned state is a delete, no prior state
      // a create, and both present an update. The CLI asks for a replacement as two calls, a
      // delete and a create.
      if (planned.isNull()) {
        DeleteRequest dreq{CallContext(ctx), Data(s, prior)};
        DeleteResponse dresp{Data(s, prior), {}};
        r->Delete(dreq, dresp);
        diags = dresp.diagnostics;
        // After success the state is null whatever Delete left in its response. After a failure it
        // is the response's state, which began as the prior one, so the object stays tracked.
        newState = diags.HasError() ? dresp.state : Data(s, Value::Null());
      } else if (prior.isNull()) {
        CreateRequest creq{CallContext(ctx), Data(s, config), Data(s, planned)};
        // Starts from null, so a Create that fails before it has saved anything records no object,
        // while one that fails later keeps what it saved.
        CreateResponse cresp{Data(s, Value::Null()), {}};
        r->Create(creq, cresp);
        diags = cresp.diagnostics;
        newState = cresp.state;
        // Success with a null state would leave a new object that nothing tracks, so it is turned
        // into an error.
        if (!diags.HasError() && newState.IsNull()) {
          diags.AddError("Missing Resource State After Create",
                         "The resource was created but the provider saved no state for it. This is always a bug "
                         "in the provider; please report it.");
        }
      } else {
        UpdateRequest ureq{CallContext(ctx), Data(s, config), Data(s, planned), Data(s, prior)};
        // Starts from the prior state, so an Update that fails before it saves anything leaves the
        // old values in place.
        UpdateResponse uresp{Data(s, prior), {}};
        r->Update(ureq, uresp);
        diags = uresp.diagnostics;
        newState = uresp.state;
        if (!diags.HasError() && newState.IsNull()) {
          diags.AddError("Missing Resource State After Update",
                         "The resource was updated but the provider saved no state for it. This is always a bug "
                         "in the provider; please report it.");
        }
      }
      // Comes after the branches so that the missing-state errors added there are sent as well.
      Finish(diags, resp);
      resp->clear_new_state();
      // Unknowns are replaced only after errors. After success the state is sent as the resource
      // left it.
      const Value saved = diags.HasError() ? UnknownsToNull(newState.raw()) : newState.raw();
      EncodeDynamic(saved, resp->mutable_new_state());
      // Uses the state as it is saved, so a failed apply that still leaves an object can report
      // its identity as well.
      SetIdentity(*rt, saved, [&] { return resp->mutable_new_identity(); });
    });
  }

  grpc::Status ImportResourceState(grpc::ServerContext* ctx, const pb::ImportResourceState::Request* req,
                                   pb::ImportResourceState::Response* resp) override {
    return Guard(resp, Rpc{"ImportResourceState", "tf_resource_type", req->type_name()}, [&] {
      const ResourceType* rt = FindResource(req->type_name(), resp);
      if (rt == nullptr) return;
      auto r = NewResource(*rt, resp);
      if (!r) return;
      // Comes before the choice between ID and identity, so a type without this interface cannot
      // be imported either way.
      auto* importer = dynamic_cast<ResourceWithImportState*>(r.get());
      if (importer == nullptr) {
        AddError(resp, "Resource Import Not Implemented",
                 "This resource does not support import. Please contact the provider developer for additional "
                 "information.");
        return;
      }
      // The state an import starts from, kept aside so that the check further down can tell
      // whether anything was set.
      const Value empty = Value::NullObject(rt->schema.type());
      ImportStateResponse iresp{Data(&rt->schema, empty), {}};
      // An import block with an identity sends it instead of an ID.
      if (req->id().empty() && req->has_identity()) {
        // A refusal may have left its error in `resp` already or in iresp.diagnostics. Only the
        // latter still has to be sent, and returning here keeps it from being sent again below.
        if (!ImportByIdentity(*rt, req->type_name(), req->identity(), iresp, resp)) {
          Finish(iresp.diagnostics, resp);
          return;
        }
      } else {
        ImportStateRequest ireq{CallContext(ctx), req->id()};
        // Runs for an import by ID only; an import by identity fills the state from the identity
        // without calling the importer.
        importer->ImportState(ireq, iresp);
      }
      Finish(iresp.diagnostics, resp);
      if (iresp.diagnostics.HasError()) return;
      // A state still equal to the starting one, or set to null, would import an object with
      // nothing in it for a later read to look up.
      if (iresp.state.raw() == empty || iresp.state.IsNull()) {
        AddError(resp, "Missing Resource Import State",
                 "An unexpected error was encountered when importing the resource: no attribute was set. This is "
                 "always a bug in the provider; please report it.");
        return;
      }
      auto* imported = resp->add_imported_resources();
      imported->set_type_name(req->type_name());
      EncodeDynamic(iresp.state.raw(), imported->mutable_state());
      SetIdentity(*rt, iresp.state.raw(), [&] { return imported->mutable_identity(); });
    });
  }

  grpc::Status ReadDataSource(grpc::ServerContext* ctx, const pb::ReadDataSource::Request* req,
                              pb::ReadDataSource::Response* resp) override {
    return Guard(resp, Rpc{"ReadDataSource", "tf_data_source_type", req->type_name()}, [&] {
      const DataSourceType* dt = FindDataSource(req->type_name(), resp);
      if (dt == nullptr) return;
      Value config;
      if (!Decode(req->config(), dt->schema, config, "configuration", resp)) return;
      std::unique_ptr<DataSource> d = dt->factory();
      // Data sources have provider data of their own, separate from that of resources, and are
      // configured in place since only this handler creates them.
      ConfigureRequest creq{dataSourceData()};
      ConfigureResponse cresp;
      d->Configure(creq, cresp);
      Finish(cresp.diagnostics, resp);
      if (cresp.diagnostics.HasError()) return;
      DataSourceReadRequest rreq{CallContext(ctx), Data(&dt->schema, config)};
      // The result starts as the configuration, so Read has to fill in only what the user did not
      // give.
      DataSourceReadResponse rresp{Data(&dt->schema, config), {}};
      d->Read(rreq, rresp);
      Finish(rresp.diagnostics, resp);
      // Unlike ReadResource there is no earlier state to fall back on, so an error is answered
      // without a state.
      if (rresp.diagnostics.HasError()) return;
      EncodeDynamic(rresp.state.raw(), resp->mutable_state());
    });
  }

  grpc::Status ValidateEphemeralResourceConfig(grpc::ServerContext*,
                                               const pb::ValidateEphemeralResourceConfig::Request* req,
                                               pb::ValidateEphemeralResourceConfig::Response* resp) override {
    return Guard(resp, Rpc{"ValidateEphemeralResourceConfig", "tf_ephemeral_resource_type", req->type_name()}, [&] {
      const EphemeralResourceType* et = FindEphemeralResource(req->type_name(), resp);
      if (et == nullptr) return;
      Value config;
      if (!Decode(req->config(), et->schema, config, "configuration", resp)) return;
      Finish(ValidateConfigValues(et->schema, config), resp);
      // The object is made even if the schema's checks found errors, so its own checks can add
      // theirs to the same answer.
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

  grpc::Status OpenEphemeralResource(grpc::ServerContext* ctx, const pb::OpenEphemeralResource::Request* req,
                                     pb::OpenEphemeralResource::Response* resp) override {
    return Guard(resp, Rpc{"OpenEphemeralResource", "tf_ephemeral_resource_type", req->type_name()}, [&] {
      const EphemeralResourceType* et = FindEphemeralResource(req->type_name(), resp);
      if (et == nullptr) return;
      Value config;
      if (!Decode(req->config(), et->schema, config, "configuration", resp)) return;
      auto e = NewEphemeralResource(*et, resp);
      if (!e) return;
      OpenRequest oreq{CallContext(ctx), Data(&et->schema, config)};
      // The result starts as the configuration, with no renewal time and no private data until
      // Open sets them.
      OpenResponse oresp{Data(&et->schema, config), std::nullopt, {}, {}};
      e->Open(oreq, oresp);
      Finish(oresp.diagnostics, resp);
      if (oresp.diagnostics.HasError()) return;
      EncodeDynamic(oresp.result.raw(), resp->mutable_result());
      // Left unset when Open gives no time, which tells the CLI that no renewal is needed.
      if (oresp.renewAt) TimestampToProto(*oresp.renewAt, resp->mutable_renew_at());
      // The CLI hands these bytes back to Renew and Close. They are the only link between the
      // calls, as each one works on a new object.
      if (!oresp.privateData.empty()) resp->set_private_(oresp.privateData);
    });
  }

  grpc::Status RenewEphemeralResource(grpc::ServerContext* ctx, const pb::RenewEphemeralResource::Request* req,
                                      pb::RenewEphemeralResource::Response* resp) override {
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
      // Starts with the private data that was sent, so a Renew that leaves it alone passes the
      // same bytes on to the next call.
      RenewResponse rresp{std::nullopt, req->private_(), {}};
      renewer->Renew(rreq, rresp);
      Finish(rresp.diagnostics, resp);
      if (rresp.diagnostics.HasError()) return;
      if (rresp.renewAt) TimestampToProto(*rresp.renewAt, resp->mutable_renew_at());
      if (!rresp.privateData.empty()) resp->set_private_(rresp.privateData);
    });
  }

  grpc::Status CloseEphemeralResource(grpc::ServerContext* ctx, const pb::CloseEphemeralResource::Request* req,
                                      pb::CloseEphemeralResource::Response* resp) override {
    return Guard(resp, Rpc{"CloseEphemeralResource", "tf_ephemeral_resource_type", req->type_name()}, [&] {
      const EphemeralResourceType* et = FindEphemeralResource(req->type_name(), resp);
      if (et == nullptr) return;
      auto e = NewEphemeralResource(*et, resp);
      if (!e) return;
      auto* closer = dynamic_cast<EphemeralResourceWithClose*>(e.get());
      // A type without a Close has nothing to release, so the call succeeds with an empty answer.
      if (closer == nullptr) return;
      CloseRequest creq{CallContext(ctx), req->private_()};
      CloseResponse cresp;
      closer->Close(creq, cresp);
      Finish(cresp.diagnostics, resp);
    });
  }

  grpc::Status GetFunctions(grpc::ServerContext*, const pb::GetFunctions::Request*,
                            pb::GetFunctions::Response*) override {
    // The empty response says that the provider offers no functions. Nothing here does work worth
    // timing, so the start time is simply now.
    if (log::Enabled(log::Level::Debug)) LogServed(Rpc{"GetFunctions"}, std::chrono::steady_clock::now(), 0);
    return grpc::Status::OK;
  }

  grpc::Status StopProvider(grpc::ServerContext*, const pb::StopProvider::Request*,
                            pb::StopProvider::Response*) override {
    // Is not set back to false in this class. Contexts made by CallContext report cancellation
    // from now on, while this call returns without waiting for them.
    stopped_->store(true);
    if (log::Enabled(log::Level::Debug)) LogServed(Rpc{"StopProvider"}, std::chrono::steady_clock::now(), 0);
    return grpc::Status::OK;
  }

 private:
  // What is kept of a resource type: the factory to make an object for each call, and the schema
  // read from a first object. Data values point at this schema, so an entry must stay where it is.
  struct ResourceType {
    ResourceFactory factory;
    Schema schema;
    std::optional<IdentitySchema> identity;
  };
  struct DataSourceType {
    DataSourceFactory factory;
    Schema schema;
  };
  struct EphemeralResourceType {
    EphemeralResourceFactory factory;
    Schema schema;
  };
  // Filled once by tables() and only read afterwards, which is why handlers use it without a lock.
  struct Tables {
    std::string typeName;
    Schema providerSchema;
    std::map<std::string, ResourceType, std::less<>> resources;
    std::map<std::string, DataSourceType, std::less<>> dataSources;
    std::map<std::string, EphemeralResourceType, std::less<>> ephemeralResources;
    std::vector<std::string> identityProblems;
  };

  // Types and schemas are gathered once, at the first call that needs them.
  const Tables& tables() {
    // Concurrent first calls wait until one of them has filled the tables. If filling throws,
    // call_once leaves the flag unset and the next call tries again.
    std::call_once(tablesOnce_, [this] {
      ProviderMetadataResponse meta;
      // Must come first: the provider's type name is passed to each resource and data source below
      // when it is asked for its own name.
      provider_->Metadata(meta);
      tables_.typeName = meta.typeName;
      tables_.providerSchema = provider_->GetSchema();
      MetadataRequest mreq{meta.typeName};
      for (auto& f : provider_->Resources()) {
        // This object serves only to read the name, the schema and the identity. It is dropped
        // without being configured, so those methods must work without provider data.
        auto r = f();
        MetadataResponse m;
        r->Metadata(mreq, m);
        ResourceType rt{f, r->GetSchema(), std::nullopt};
        if (auto* withIdentity = dynamic_cast<ResourceWithIdentity*>(r.get())) {
          rt.identity = withIdentity->GetIdentitySchema();
          // Identity mistakes do not stop the provider here; they are kept under the type's name
          // for GetResourceIdentitySchemas to report.
          for (auto& p : rt.identity->Problems(rt.schema)) tables_.identityProblems.push_back(m.typeName + ": " + p);
        }
        // emplace keeps the entry already present if two resources give the same name.
        tables_.resources.emplace(m.typeName, std::move(rt));
      }
      for (auto& f : provider_->DataSources()) {
        auto d = f();
        MetadataResponse m;
        d->Metadata(mreq, m);
        tables_.dataSources.emplace(m.typeName, DataSourceType{f, d->GetSchema()});
      }
      for (auto& f : provider_->EphemeralResources()) {
        auto e = f();
        MetadataResponse m;
        e->Metadata(mreq, m);
        tables_.ephemeralResources.emplace(m.typeName, EphemeralResourceType{f, e->GetSchema()});
      }
    });
    return tables_;
  }

  const grpc::Slice& schemaBytes() {
    // Has its own flag because tables(), called inside, goes through call_once with tablesOnce_;
    // one shared flag would deadlock.
    std::call_once(schemaOnce_, [this] {
      pb::GetProviderSchema::Response r;
      // Logged by the call that asked for it.
      Guard(&r, Rpc{nullptr}, [&] {
        SetCapabilities(r.mutable_server_capabilities());
        const auto& t = tables();
        SchemaToProto(t.providerSchema, r.mutable_provider());
        auto* rs = r.mutable_resource_schemas();
        for (const auto& [name, rt] : t.resources) SchemaToProto(rt.schema, &(*rs)[name]);
        auto* ds = r.mutable_data_source_schemas();
        for (const auto& [name, d] : t.dataSources) SchemaToProto(d.schema, &(*ds)[name]);
        auto* es = r.mutable_ephemeral_resource_schemas();
        for (const auto& [name, e] : t.ephemeralResources) SchemaToProto(e.schema, &(*es)[name]);
      });
      // The message itself is dropped at the end of this block, leaving only its encoded bytes in
      // memory.
      schemaBytes_ = grpc::Slice(r.SerializeAsString());
    });
    return schemaBytes_;
  }

  static void SetCapabilities(pb::ServerCapabilities* caps) {
    // Has the CLI ask for a plan of a destroy as well, with a null proposed state;
    // PlanResourceChange therefore has to handle a plan that is null.
    caps->set_plan_destroy(true);
    // Allows the CLI to skip GetProviderSchema when it already has the schemas, so no handler may
    // count on that call having come first. Each one goes through tables(), which fills itself
    // when needed.
    caps->set_get_provider_schema_optional(true);
  }

  // Asking gRPC whether a call was cancelled polls its completion queue,
  // which costs more than many a whole request; HTTP transfers ask several
  // times per request. So gRPC is asked at most once per interval and the
  // answer kept until the next; a cancellation is noticed that much later.
  static constexpr auto kCancelPollInterval = std::chrono::milliseconds(20);

  Context CallContext(grpc::ServerContext* ctx) {
    // The context gets its own reference to the flag and not a pointer to the service, so checking
    // the flag does not depend on the service's lifetime.
    auto stopped = stopped_;
    if (ctx == nullptr) return Context([stopped] { return stopped->load(); });
    // Shared by the copies of one call's context, which may be asked from several threads; hence
    // the atomics.
    struct Poll {
      std::atomic<int64_t> nextNs{0};
      std::atomic<bool> cancelled{false};
    };
    auto poll = std::make_shared<Poll>();
    // `ctx` is a plain pointer that gRPC keeps valid only until the handler returns, so the
    // context must not be asked after that.
    return Context([ctx, stopped, poll] {
      // A cancellation once seen is final, so gRPC is not asked again.
      if (stopped->load() || poll->cancelled.load(std::memory_order_relaxed)) return true;
      int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
      int64_t next = poll->nextNs.load(std::memory_order_relaxed);
      // The exchange lets a single thread per interval through to gRPC; the others answer false
      // without waiting. If gRPC is asked at 5 ms, the next time is 25 ms: checks at 10 and 24 ms
      // return false at once, and one at 25 ms asks again.
      if (now < next ||
          !poll->nextNs.compare_exchange_strong(next, now + std::chrono::nanoseconds(kCancelPollInterval).count())) {
        return false;
      }
      if (ctx->IsCancelled()) poll->cancelled.store(true);
      return poll->cancelled.load();
    });
  }

  ProviderData resourceData() {
    // Held only while the value is copied out, so configuring and running a resource happen
    // without the lock.
    std::lock_guard lock(mu_);
    return resourceData_;
  }
  ProviderData dataSourceData() {
    std::lock_guard lock(mu_);
    return dataSourceData_;
  }
  ProviderData ephemeralResourceData() {
    std::lock_guard lock(mu_);
    return ephemeralResourceData_;
  }

  // Takes any response that has a diagnostics list, and appends one error to it without touching
  // what the response already holds.
  template <class Resp>
  static void AddError(Resp* resp, const std::string& summary, const std::string& detail) {
    Diagnostics d;
    d.AddError(summary, detail);
    DiagnosticsToProto(d, resp->mutable_diagnostics());
  }

  // Answers with the identity of a state: only for a resource type with an
  // identity and only a whole one (the CLI refuses identities with unknown
  // values); a null state has none.
  template <class Out>
  static void SetIdentity(const ResourceType& rt, const Value& state, Out out) {
    if (!rt.identity || state.isNull() || state.isUnknown()) return;
    Value identity = rt.identity->Of(state);
    if (identity.containsUnknown()) return;
    // `out` is a callable and not a message, because fetching a mutable submessage creates it.
    // Called only here, it leaves the response without an identity in the cases turned away above.
    EncodeDynamic(identity, out()->mutable_identity_data());
  }

  // The state an import by identity starts from: the identity's attributes,
  // every other one null. Read then fetches the rest.
  template <class Resp>
  static bool ImportByIdentity(const ResourceType& rt, const std::string& typeName,
                               const pb::ResourceIdentityData& data, ImportStateResponse& iresp, Resp* resp) {
    // Errors found up to the loop go straight into `resp`; those from setting attributes collect
    // in `iresp`, which the caller sends.
    if (!rt.identity) {
      AddError(resp, "Resource Identity Not Supported",
               "The resource type " + typeName + " cannot be imported by identity; import it by its ID instead.");
      return false;
    }
    auto identity = DecodeDynamic(data.identity_data(), rt.identity->type());
    if (!identity) {
      AddError(resp, "Invalid Import Identity",
               "The identity sent by the CLI could not be decoded: " + identity.error().message());
      return false;
    }
    // Checked before the loop, because members can be read only from an identity that is present,
    // and an unknown one cannot name an object.
    if (identity->isNull() || identity->containsUnknown()) {
      AddError(resp, "Invalid Import Identity",
               "The import identity of " + typeName + " must be known when importing; it is " +
                   (identity->isNull() ? "null." : "not known yet."));
      return false;
    }
    for (const auto& a : rt.identity->attributes()) {
      const Value& v = identity->at(a.name);
      // Stops at the first required attribute that is missing. An optional one may be null and is
      // then set to null in the state.
      if (a.required && v.isNull()) {
        AddError(resp, "Invalid Import Identity", "The import identity of " + typeName + " must set " + a.name + ".");
        return false;
      }
      // Collected and not returned at once, so several attributes that cannot be set are reported
      // together.
      iresp.diagnostics.Append(iresp.state.SetAttributeValue(a.name, v));
    }
    return !iresp.diagnostics.HasError();
  }

  template <class Resp>
  static void Finish(const Diagnostics& diags, Resp* resp) {
    DiagnosticsToProto(diags, resp->mutable_diagnostics());
  }

  // `out` is changed only on success. `what` names the value in the error text, such as "prior
  // state", since some requests carry several.
  template <class Resp>
  static bool Decode(const pb::DynamicValue& dv, const Schema& schema, Value& out, const char* what, Resp* resp) {
    auto v = DecodeDynamic(dv, schema.type());
    if (!v) {
      AddError(resp, "Unable to Read Request Data",
               std::string("The ") + what + " sent by the CLI could not be decoded: " + v.error().message());
      return false;
    }
    out = std::move(v).value();
    return true;
  }

  // The type named `name` among `types`; else "<Kind> Type Not Found".
  template <class Types, class Resp>
  static const typename Types::mapped_type* FindType(const Types& types, const std::string& name, const char* kind,
                                                     const char* kindInText, Resp* resp) {
    auto it = types.find(name);
    if (it == types.end()) {
      AddError(resp, std::string(kind) + " Type Not Found",
               std::string("No ") + kindInText + " type named " + name + " is offered by this provider.");
      return nullptr;
    }
    // The pointer leads into the tables, whose entries do not move or change once filled, so it
    // can be used for the whole call.
    return &it->second;
  }
  template <class Resp>
  const ResourceType* FindResource(const std::string& name, Resp* resp) {
    return FindType(tables().resources, name, "Resource", "resource", resp);
  }
  template <class Resp>
  const DataSourceType* FindDataSource(const std::string& name, Resp* resp) {
    return FindType(tables().dataSources, name, "Data Source", "data source", resp);
  }
  template <class Resp>
  const EphemeralResourceType* FindEphemeralResource(const std::string& name, Resp* resp) {
    return FindType(tables().ephemeralResources, name, "Ephemeral Resource", "ephemeral resource", resp);
  }

  // The counterpart of NewResource for ephemeral types. Null means that Configure reported errors,
  // which are in the response already; warnings are sent there too and do not stop the call.
  template <class Resp>
  std::unique_ptr<EphemeralResource> NewEphemeralResource(const EphemeralResourceType& et, Resp* resp) {
    auto e = et.factory();
    ConfigureRequest creq{ephemeralResourceData()};
    ConfigureResponse cresp;
    e->Configure(creq, cresp);
    Finish(cresp.diagnostics, resp);
    if (cresp.diagnostics.HasError()) return nullptr;
    return e;
  }

  // A new resource object, configured with the current provider data.
  template <class Resp>
  std::unique_ptr<Resource> NewResource(const ResourceType& rt, Resp* resp) {
    // A new object for each call keeps calls that run at the same time on different threads from
    // sharing members.
    auto r = rt.factory();
    ConfigureRequest creq{resourceData()};
    ConfigureResponse cresp;
    r->Configure(creq, cresp);
    Finish(cresp.diagnostics, resp);
    if (cresp.diagnostics.HasError()) return nullptr;
    return r;
  }

  // What the log line of a call names besides the call itself.
  struct Rpc {
    // Null for work that must not write a log line of its own, as when schemaBytes builds the
    // answer.
    const char* name;
    // The name of an extra log field, such as tf_resource_type; null when the call has none.
    const char* key = nullptr;
    // Only a view, usually of text in the request, so that text must live until the call has been
    // logged.
    std::string_view value;
  };

  // One DEBUG line per call once it is answered.
  static void LogServed(const Rpc& rpc, std::chrono::steady_clock::time_point started, int errors) {
    const int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    // The extra field is the only difference between the two lines; `value` is ignored without a
    // key.
    if (rpc.key != nullptr) {
      log::Write(log::Level::Debug, "provider", "Served RPC",
                 {log::Field::Str("tf_rpc", rpc.name), log::Field::Str(rpc.key, rpc.value),
                  log::Field::Int("duration_ms", ms), log::Field::Int("diagnostic_errors", errors)});
    } else {
      log::Write(log::Level::Debug, "provider", "Served RPC",
                 {log::Field::Str("tf_rpc", rpc.name), log::Field::Int("duration_ms", ms),
                  log::Field::Int("diagnostic_errors", errors)});
    }
  }

  // Counts errors alone; warnings do not show in the log line's number.
  template <class Resp>
  static int ErrorCount(const Resp* resp) {
    int n = 0;
    for (const auto& d : resp->diagnostics())
      if (d.severity() == pb::Diagnostic::ERROR) n++;
    return n;
  }

  // Whatever fails inside a handler becomes an error diagnostic: nothing may
  // escape to gRPC or end the process.
  template <class Resp, class Fn>
  static grpc::Status Guard(Resp* resp, const Rpc& rpc, Fn&& fn) {
    const bool logging = rpc.name != nullptr && log::Enabled(log::Level::Debug);
    const auto started = logging ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    try {
      fn();
    } catch (const std::exception& e) {
      // What the handler put into the response before it threw stays there. A ReadResource that
      // fails late, for example, still returns the prior state beside this error.
      AddError(resp, "Internal Provider Error",
               std::string("The provider failed unexpectedly: ") + e.what() + ". Please report this issue.");
    } catch (...) {
      AddError(resp, "Internal Provider Error", "The provider failed unexpectedly. Please report this issue.");
    }
    // Comes after the catch blocks so that an error added there is counted too.
    if (logging) LogServed(rpc, started, ErrorCount(resp));
    // The status is OK even after a failure, because the CLI reads failures from the diagnostics;
    // an error status would lose the rest of the response.
    return grpc::Status::OK;
  }

  std::unique_ptr<Provider> provider_;
  std::once_flag tablesOnce_;
  Tables tables_;
  std::once_flag schemaOnce_;
  grpc::Slice schemaBytes_;
  // Guards the three provider data members below. The tables and schema bytes rely on their once
  // flags, and stopped_ is atomic.
  std::mutex mu_;
  ProviderData resourceData_;
  ProviderData dataSourceData_;
  ProviderData ephemeralResourceData_;
  std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

// The provider is created right here, by the constructor, while its types and schemas are read
// only when a call first needs them.
std::unique_ptr<grpc::Service> NewProviderService(ProviderFactory factory) {
  return std::make_unique<ProviderService>(std::move(factory));
}

}  // namespace mq::tf
