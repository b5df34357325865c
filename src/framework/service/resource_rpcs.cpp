// The calls about managed resources: validate a configuration, upgrade a
// stored state, read, plan, apply and import.
#include "framework/json_state.h"
#include "framework/planning.h"
#include "framework/service/provider_service.h"
#include "framework/validation.h"

namespace mq::tf::service {
namespace {

// A state that still holds unknown values after a failed apply would be
// refused by the CLI as a whole; nulls keep what is known about the object.
Value UnknownsToNull(const Value& v) {
  // Lists and objects are rebuilt with the same length and keys, and only unknown leaves change: a
  // list of 1 and unknown comes back as 1 and null, so positions and attribute names are kept.
  switch (v.kind()) {
    case Value::Kind::Unknown: return Value::Null();
    case Value::Kind::Collection: {
      Value::Elements els;
      for (const auto& e : v.elements()) els.push_back(UnknownsToNull(e));
      return Value::List(std::move(els));
    }
    case Value::Kind::Mapping: {
      Value::Members m;
      m.Reserve(v.members().size());
      for (const auto& [k, e] : v.members()) m.Emplace(k, UnknownsToNull(e));
      return Value::Object(std::move(m));
    }
    default: return v;
  }
}

}  // namespace

grpc::Status ProviderService::ValidateResourceConfig(grpc::ServerContext*,
                                                     const pb::ValidateResourceConfig::Request* req,
                                                     pb::ValidateResourceConfig::Response* resp) {
  return Guard(resp, Rpc{"ValidateResourceConfig", "tf_resource_type", req->type_name()}, [&] {
    const ResourceType* rt = FindResource(req->type_name(), resp);
    if (rt == nullptr) return;
    Value config;
    if (!Decode(req->config(), rt->schema, config, "configuration", resp)) return;
    // The schema's own checks first; the resource's checks run as well, so
    // that one validation reports everything that is wrong.
    Finish(ValidateConfigValues(rt->schema, config), resp);
    auto r = NewResource(*rt, resp);
    if (!r) return;
    // A resource's own validation is optional; one that does not implement the interface gets the
    // schema's checks alone.
    if (auto* v = dynamic_cast<ResourceWithValidateConfig*>(r.get())) {
      ValidateConfigRequest vreq{Data(&rt->schema, config)};
      ValidateConfigResponse vresp;
      v->ValidateConfig(vreq, vresp);
      Finish(vresp.diagnostics, resp);
    }
  });
}

// Parses the stored JSON against the current schema's type and sends it back encoded; the version
// in the request is not consulted. A schema change that makes old JSON unreadable under the new
// type therefore ends in the read error below, not in a migration step.
grpc::Status ProviderService::UpgradeResourceState(grpc::ServerContext*, const pb::UpgradeResourceState::Request* req,
                                                   pb::UpgradeResourceState::Response* resp) {
  return Guard(resp, Rpc{"UpgradeResourceState", "tf_resource_type", req->type_name()}, [&] {
    const ResourceType* rt = FindResource(req->type_name(), resp);
    if (rt == nullptr) return;
    const auto& raw = req->raw_state();
    // Three inputs are told apart: flat attributes without JSON are refused, neither of the two
    // yields a null state, and JSON is parsed.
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

grpc::Status ProviderService::ReadResource(grpc::ServerContext* ctx, const pb::ReadResource::Request* req,
                                           pb::ReadResource::Response* resp) {
  return Guard(resp, Rpc{"ReadResource", "tf_resource_type", req->type_name()}, [&] {
    // Set ahead of the first early return, so the private data goes back to the CLI even when a
    // step below gives up.
    resp->set_private_(req->private_());
    const ResourceType* rt = FindResource(req->type_name(), resp);
    if (rt == nullptr) return;
    Value state;
    if (!Decode(req->current_state(), rt->schema, state, "prior state", resp)) return;
    // Keep the prior state in the answer whatever happens below.
    EncodeDynamic(state, resp->mutable_new_state());
    auto r = NewResource(*rt, resp);
    if (!r) return;
    // The request takes a copy of the state, so it has to be built before the next line moves the
    // original into the response.
    ReadRequest rreq{CallContext(ctx), Data(&rt->schema, state)};
    // Starts out as the prior state: a Read that changes nothing leaves the object as it was, and
    // one that finds the object gone has to null the state itself.
    ReadResponse rresp{Data(&rt->schema, std::move(state)), {}};
    r->Read(rreq, rresp);
    Finish(rresp.diagnostics, resp);
    if (rresp.diagnostics.HasError()) return;
    resp->clear_new_state();
    EncodeDynamic(rresp.state.raw(), resp->mutable_new_state());
    if (auto id = IdentityOf(*rt, rresp.state.raw())) {
      EncodeDynamic(*id, resp->mutable_new_identity()->mutable_identity_data());
    }
  });
}

// Lets the resource adjust the computed plan in pc.planned. The result says whether planning may
// go on: true also when the resource has no plan step, false when no resource object could be made
// or it reported an error. The replacement paths in pc stay as computed; the resource only learns
// whether there are some.
bool ProviderService::ModifyPlan(const ResourceType& rt, Context ctx, Value& prior, Value config, PlannedChange& pc,
                                 pb::PlanResourceChange::Response* resp) {
  if (!rt.modifiesPlan) return true;
  auto r = NewResource(rt, resp);
  if (!r) return false;
  auto* modifier = dynamic_cast<ResourceWithModifyPlan*>(r.get());
  if (modifier == nullptr) return true;
  const Schema* s = &rt.schema;
  // pc.planned is copied here and moved into the response below, so the resource can read the
  // original plan while it edits the other. Swapping the two statements would hand it a moved-from
  // plan.
  ModifyPlanRequest mreq{std::move(ctx), Data(s, std::move(config)), Data(s, pc.planned), Data(s, std::move(prior)),
                         !pc.requiresReplace.empty()};
  ModifyPlanResponse mresp{Data(s, std::move(pc.planned)), {}};
  modifier->ModifyPlan(mreq, mresp);
  // prior was moved into the request, and the caller reads it again to work out the planned
  // identity, so it has to be put back here.
  prior = std::move(mreq.state.raw());
  pc.planned = std::move(mresp.plan.raw());
  Finish(mresp.diagnostics, resp);
  return !mresp.diagnostics.HasError();
}

grpc::Status ProviderService::PlanResourceChange(grpc::ServerContext* ctx, const pb::PlanResourceChange::Request* req,
                                                 pb::PlanResourceChange::Response* resp) {
  return Guard(resp, Rpc{"PlanResourceChange", "tf_resource_type", req->type_name()}, [&] {
    resp->set_planned_private(req->prior_private());
    const ResourceType* rt = FindResource(req->type_name(), resp);
    if (rt == nullptr) return;
    Value prior, proposed, config;
    if (!Decode(req->prior_state(), rt->schema, prior, "prior state", resp)) return;
    if (!Decode(req->proposed_new_state(), rt->schema, proposed, "proposed new state", resp)) return;
    if (!Decode(req->config(), rt->schema, config, "configuration", resp)) return;
    PlannedChange pc = PlanChange(rt->schema, prior, config, proposed);
    // Has to come before the plan is encoded, since it may rewrite pc.planned or call the plan
    // off.
    if (!ModifyPlan(*rt, CallContext(ctx), prior, std::move(config), pc, resp)) return;
    EncodeDynamic(pc.planned, resp->mutable_planned_state());
    for (const auto& p : pc.requiresReplace) PathToProto(p, resp->add_requires_replace());
    // An object that stays keeps its identity even where the plan leaves
    // the attributes unknown; a new object (created or replacing) learns
    // its identity at apply, so none is planned for it.
    const bool stays = !prior.isNull() && !pc.planned.isNull() && pc.requiresReplace.empty();
    if (!stays || !rt->identity) return;
    // If the planned id is unknown and the prior one is "a1", the identity is taken from the prior
    // state and remains "a1"; with every identity attribute known, it comes from the plan.
    const bool unknown = rt->identity->Of(pc.planned).containsUnknown();
    if (auto id = IdentityOf(*rt, unknown ? prior : pc.planned)) {
      EncodeDynamic(*id, resp->mutable_planned_identity()->mutable_identity_data());
    }
  });
}

// The response starts with the whole prior state, so a Delete that fails without touching it keeps
// the object in full, and one that got partway can record what remains. On success the state it
// leaves is ignored, so Delete need not clear it.
ProviderService::Applied ProviderService::ApplyDelete(Resource& r, const Schema* s, Context ctx, Value prior) {
  DeleteRequest dreq{std::move(ctx), Data(s, prior)};
  DeleteResponse dresp{Data(s, std::move(prior)), {}};
  r.Delete(dreq, dresp);
  // Deleted unless it failed; a failed delete keeps what it says is left.
  if (dresp.diagnostics.HasError()) return {std::move(dresp.state), std::move(dresp.diagnostics)};
  return {Data(s, Value::Null()), std::move(dresp.diagnostics)};
}

// The response starts null. A Create that fails before saving anything returns no object, while
// one that saved a partial state before failing has it returned together with its error.
ProviderService::Applied ProviderService::ApplyCreate(Resource& r, const Schema* s, Context ctx, Value config,
                                                      Value planned) {
  CreateRequest creq{std::move(ctx), Data(s, std::move(config)), Data(s, std::move(planned))};
  CreateResponse cresp{Data(s, Value::Null()), {}};
  r.Create(creq, cresp);
  // Success without a state would leave an object that no later plan knows about. The added error
  // also makes the caller treat the result as a failed apply.
  if (!cresp.diagnostics.HasError() && cresp.state.IsNull()) {
    cresp.diagnostics.AddError("Missing Resource State After Create",
                               "The resource was created but the provider saved no state for it. This is always a "
                               "bug in the provider; please report it.");
  }
  return {std::move(cresp.state), std::move(cresp.diagnostics)};
}

// The response starts with the prior state, so an Update that fails early reports the old object.
// As the caller only comes here with a prior object, a null state after success means that Update
// cleared it.
ProviderService::Applied ProviderService::ApplyUpdate(Resource& r, const Schema* s, Context ctx, Value config,
                                                      Value planned, Value prior) {
  UpdateRequest ureq{std::move(ctx), Data(s, std::move(config)), Data(s, std::move(planned)), Data(s, prior)};
  UpdateResponse uresp{Data(s, std::move(prior)), {}};
  r.Update(ureq, uresp);
  if (!uresp.diagnostics.HasError() && uresp.state.IsNull()) {
    uresp.diagnostics.AddError("Missing Resource State After Update",
                               "The resource was updated but the provider saved no state for it. This is always a "
                               "bug in the provider; please report it.");
  }
  return {std::move(uresp.state), std::move(uresp.diagnostics)};
}

grpc::Status ProviderService::ApplyResourceChange(grpc::ServerContext* ctx,
                                                  const pb::ApplyResourceChange::Request* req,
                                                  pb::ApplyResourceChange::Response* resp) {
  return Guard(resp, Rpc{"ApplyResourceChange", "tf_resource_type", req->type_name()}, [&] {
    resp->set_private_(req->planned_private());
    const ResourceType* rt = FindResource(req->type_name(), resp);
    if (rt == nullptr) return;
    Value prior, planned, config;
    if (!Decode(req->prior_state(), rt->schema, prior, "prior state", resp)) return;
    if (!Decode(req->planned_state(), rt->schema, planned, "planned state", resp)) return;
    if (!Decode(req->config(), rt->schema, config, "configuration", resp)) return;
    // Until the operation says otherwise, the object is as it was.
    EncodeDynamic(prior, resp->mutable_new_state());
    auto r = NewResource(*rt, resp);
    if (!r) return;
    const Schema* s = &rt->schema;
    // A null plan means delete, then a null prior means create, and anything else is an update;
    // two nulls would go to delete, as that test comes first. Only the chosen arm is evaluated, so
    // the moves written in the others do not happen.
    Applied applied = planned.isNull() ? ApplyDelete(*r, s, CallContext(ctx), std::move(prior))
                      : prior.isNull() ? ApplyCreate(*r, s, CallContext(ctx), std::move(config), std::move(planned))
                                       : ApplyUpdate(*r, s, CallContext(ctx), std::move(config), std::move(planned),
                                                     std::move(prior));
    Finish(applied.diagnostics, resp);
    resp->clear_new_state();
    // After an error, an id of "a1" with an unknown address is saved as "a1" with a null address.
    // After success the state goes out as it is.
    const Value saved = applied.diagnostics.HasError() ? UnknownsToNull(applied.state.raw())
                                                       : std::move(applied.state.raw());
    EncodeDynamic(saved, resp->mutable_new_state());
    if (auto id = IdentityOf(*rt, saved)) EncodeDynamic(*id, resp->mutable_new_identity()->mutable_identity_data());
  });
}

grpc::Status ProviderService::ImportResourceState(grpc::ServerContext* ctx,
                                                  const pb::ImportResourceState::Request* req,
                                                  pb::ImportResourceState::Response* resp) {
  return Guard(resp, Rpc{"ImportResourceState", "tf_resource_type", req->type_name()}, [&] {
    const ResourceType* rt = FindResource(req->type_name(), resp);
    if (rt == nullptr) return;
    auto r = NewResource(*rt, resp);
    if (!r) return;
    // Support for import is tested before the route is chosen, so a resource without the interface
    // is refused even when the request carries an identity.
    auto* importer = dynamic_cast<ResourceWithImportState*>(r.get());
    if (importer == nullptr) {
      AddError(resp, "Resource Import Not Implemented",
               "This resource does not support import. Please contact the provider developer for additional "
               "information.");
      return;
    }
    // An object with each attribute null serves twice: as the state the import fills in, and
    // further down as the value that shows nothing was filled in.
    const Value empty = Value::NullObject(rt->schema.type());
    ImportStateResponse iresp{Data(&rt->schema, empty), {}};
    // An import block with an identity sends it instead of an ID.
    if (req->id().empty() && req->has_identity()) {
      // A false result ends the import here, after passing on the diagnostics collected in iresp.
      if (!ImportByIdentity(*rt, req->type_name(), req->identity(), iresp, resp)) {
        Finish(iresp.diagnostics, resp);
        return;
      }
    } else {
      ImportStateRequest ireq{CallContext(ctx), req->id()};
      importer->ImportState(ireq, iresp);
    }
    Finish(iresp.diagnostics, resp);
    if (iresp.diagnostics.HasError()) return;
    // Setting one attribute, say id to "a1", makes the state differ from empty and passes. An
    // unchanged object and a null state are both refused.
    if (iresp.state.raw() == empty || iresp.state.IsNull()) {
      AddError(resp, "Missing Resource Import State",
               "An unexpected error was encountered when importing the resource: no attribute was set. This is "
               "always a bug in the provider; please report it.");
      return;
    }
    auto* imported = resp->add_imported_resources();
    imported->set_type_name(req->type_name());
    EncodeDynamic(iresp.state.raw(), imported->mutable_state());
    if (auto id = IdentityOf(*rt, iresp.state.raw())) {
      EncodeDynamic(*id, imported->mutable_identity()->mutable_identity_data());
    }
  });
}

}  // namespace mq::tf::service
