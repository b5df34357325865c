// The calls about resource identity, and the identity the resource calls
// answer with or import by.
#include "framework/json_state.h"
#include "framework/service/provider_service.h"

namespace mq::tf::service {

// Problems found while the tables were gathered are reported on each call, one error per problem,
// and do not hold back the schemas, which are filled in all the same. A resource type without an
// identity gets no entry in the map.
grpc::Status ProviderService::GetResourceIdentitySchemas(grpc::ServerContext*,
                                                         const pb::GetResourceIdentitySchemas::Request*,
                                                         pb::GetResourceIdentitySchemas::Response* resp) {
  return Guard(resp, Rpc{"GetResourceIdentitySchemas"}, [&] {
    const auto& t = tables();
    for (const auto& problem : t.identityProblems) {
      AddError(resp, "Invalid Resource Identity Schema",
               problem + ". This is always a bug in the provider; please report it.");
    }
    auto* schemas = resp->mutable_identity_schemas();
    for (const auto& [name, rt] : t.resources) {
      if (rt.identity) IdentitySchemaToProto(*rt.identity, &(*schemas)[name]);
    }
  });
}

// The checks run from the general to the particular (type, identity, version, presence, content),
// so the CLI gets the first reason that applies. The upgraded identity is set only when all of
// them pass.
grpc::Status ProviderService::UpgradeResourceIdentity(grpc::ServerContext*,
                                                      const pb::UpgradeResourceIdentity::Request* req,
                                                      pb::UpgradeResourceIdentity::Response* resp) {
  return Guard(resp, Rpc{"UpgradeResourceIdentity", "tf_resource_type", req->type_name()}, [&] {
    const ResourceType* rt = FindResource(req->type_name(), resp);
    if (rt == nullptr) return;
    const std::string& type = req->type_name();
    if (!rt->identity) {
      AddError(resp, "Unable to Upgrade Resource Identity",
               "The resource type " + type + " has no identity, yet the CLI holds a stored one.");
      return;
    }
    // Only a newer version is refused, since this provider cannot know its layout. With a current
    // version of 0, a stored 0 goes on to be read and a stored 1 ends here.
    if (req->version() > rt->identity->version()) {
      AddError(resp, "Unable to Upgrade Resource Identity",
               "The stored identity of " + type + " has version " + std::to_string(req->version()) +
                   ", newer than this provider's version " + std::to_string(rt->identity->version()) +
                   ". Upgrade the provider to use this state.");
      return;
    }
    // Version 0 is the only one there has been: the stored identity is read
    // with the current schema as it is.
    const auto& raw = req->raw_identity();
    // Tested before parsing so that an absent identity gets a message of its own instead of a JSON
    // error.
    if (raw.json().empty()) {
      AddError(resp, "Unable to Upgrade Resource Identity",
               "The CLI sent no stored identity of " + type + " to upgrade.");
      return;
    }
    // The stored identity arrives as JSON, unlike the encoded values of the other calls, so it is
    // parsed against the identity's type here and encoded again for the answer.
    auto v = ValueFromJSON(raw.json(), rt->identity->type());
    if (!v) {
      AddError(resp, "Unable to Upgrade Resource Identity",
               "The stored identity of " + type + " could not be read: " + v.error().message());
      return;
    }
    EncodeDynamic(*v, resp->mutable_upgraded_identity()->mutable_identity_data());
  });
}

std::optional<Value> ProviderService::IdentityOf(const ResourceType& rt, const Value& state) {
  // A null state, such as that of a deleted object, has no attributes to build an identity from,
  // and neither has a wholly unknown one.
  if (!rt.identity || state.isNull() || state.isUnknown()) return std::nullopt;
  Value identity = rt.identity->Of(state);
  // One unknown attribute is enough to withhold the identity: with two attributes, one known and
  // one not, the result is nullopt, not half an identity.
  if (identity.containsUnknown()) return std::nullopt;
  return identity;
}

// The state an import by identity starts from: the identity's attributes,
// every other one null. Read then fetches the rest.
bool ProviderService::ImportByIdentity(const ResourceType& rt, const std::string& typeName,
                                       const pb::ResourceIdentityData& data, ImportStateResponse& iresp,
                                       pb::ImportResourceState::Response* resp) {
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
  // This rules out a missing identity and a partly unknown one before the loop reads single
  // attributes, so the only gap left to handle there is a null attribute.
  if (identity->isNull() || identity->containsUnknown()) {
    AddError(resp, "Invalid Import Identity",
             "The import identity of " + typeName + " must be known when importing; it is " +
                 (identity->isNull() ? "null." : "not known yet."));
    return false;
  }
  for (const auto& a : rt.identity->attributes()) {
    const Value& v = identity->at(a.name);
    // Only a required attribute may not be null; an optional one is copied as null. Returning here
    // can leave earlier attributes already set in iresp.state, so the state is of use only when
    // the result is true.
    if (a.required && v.isNull()) {
      AddError(resp, "Invalid Import Identity", "The import identity of " + typeName + " must set " + a.name + ".");
      return false;
    }
    // Errors from setting an attribute gather in iresp.diagnostics, not in resp as those above do,
    // and the loop carries on past them. When false comes back, the caller therefore has to pass
    // these on itself.
    iresp.diagnostics.Append(iresp.state.SetAttributeValue(a.name, v));
  }
  // Errors already in iresp before the call count as well.
  return !iresp.diagnostics.HasError();
}

}  // namespace mq::tf::service
