// Self-service billing: credit, resource packs, profiles, raw figures.
#include "testing/fake_panel/handlers.h"

namespace mq::fake {

namespace {

// POST /selfService/<kind>GroupProfile with {groupId, profileId, userId}.
Handler createProfileLink(std::string collection) {
  // The closure owns the collection name, so one function serves both the hourly and the resource
  // profiles. The user must exist, while groupId and profileId are taken as sent.
  return [collection = std::move(collection)](Ctx& c) {
    Validator v(c);
    auto userId = v.requiredInt("userId");
    auto groupId = v.requiredInt("groupId");
    auto profileId = v.requiredInt("profileId");
    if (userId && !c.store.find("users", *userId)) v.fail("userId", "The selected userId is invalid.");
    if (!v.ok()) return v.response();
    // A user, group and profile may be linked once. The comparison needs all three values, so it
    // runs after the check above and answers with an error of its own.
    for (const auto& link : c.store.collection(collection).items)
      if (link.getInt("userId") == *userId && link.getInt("groupId") == *groupId &&
          link.getInt("profileId") == *profileId)
        return validationError({{"profileId", "The profile is already assigned to this user and group."}});
    Json link = Json::object();
    link["userId"] = *userId;
    link["groupId"] = *groupId;
    link["profileId"] = *profileId;
    link["created"] = nowTimestamp();
    return dataResponse(publicView(c.store.insert(collection, std::move(link))), 201);
  };
}

Handler deleteProfileLink(std::string collection) {
  return [collection = std::move(collection)](Ctx& c) {
    // The placeholders stand in the order user, group, profile, and all three must match the same
    // record.
    for (const auto& link : c.store.collection(collection).items)
      if (link.getInt("userId") == c.id(0) && link.getInt("groupId") == c.id(1) &&
          link.getInt("profileId") == c.id(2)) {
        // Removing the record invalidates both `link` and the loop's position in the vector, so
        // the function has to return right after this call.
        c.store.remove(collection, link.getInt("id"));
        return noContent();
      }
    return notFound("Profile assignment");
  };
}

// The closure keeps `kind` as the name under which the store holds the text for a user and group.
// An unknown user and a known user without figures for that group get different 404 messages.
Handler rawFigures(std::string kind) {
  return [kind = std::move(kind)](Ctx& c) {
    if (!c.store.find("users", c.id(0))) return notFound("User");
    auto text = c.store.raw(kind, c.id(0), c.id(1));
    if (!text) return notFound("Group");
    // Sent exactly as stored, without the {"data": ...} wrapper the other answers have. The
    // content type stays at its default, application/json.
    return Response{200, *text};
  };
}

// Serves both POST and PUT: a null `existing` means a new pack is made, otherwise that record is
// changed in place. PUT therefore requires the same three fields as POST and is no partial update.
Response writeResourcePack(Ctx& c, Json* existing) {
  Validator v(c);
  auto name = v.requiredString("name");
  auto userId = v.requiredInt("userId");
  auto packId = v.requiredInt("packId");
  if (userId && !c.store.find("users", *userId)) v.fail("userId", "The selected userId is invalid.");
  // The packId is only checked for its range, not looked up in the store.
  if (packId && *packId < 1) v.fail("packId", "The packId field must be at least 1.");
  if (!v.ok()) return v.response();
  Json pack = Json::object();
  // Refers either to the stored record or to the local one, so the assignments below are written
  // once for both cases. Validation comes first, so a refused PUT leaves the stored pack
  // unchanged.
  Json& target = existing ? *existing : pack;
  target["name"] = *name;
  target["userId"] = *userId;
  target["packId"] = *packId;
  target["updated"] = nowTimestamp();
  // An update ends here with status 200 and leaves "created" alone. Only a new pack goes on to the
  // insert and status 201.
  if (existing) return dataResponse(publicView(*existing));
  pack["created"] = pack["updated"];
  return dataResponse(publicView(c.store.insert("resourcePacks", std::move(pack))), 201);
}

// Hands the stored servers of one pack to `f` by reference, so its changes are lasting. The loop
// runs over the live vector, so `f` must not add or remove servers.
void forPackServers(Store& store, int64_t packId, const std::function<void(Json&)>& f) {
  for (auto& s : store.collection("servers").items)
    if (s.getInt("resourcePackId") == packId) f(s);
}

}  // namespace

void registerSelfServiceRoutes(Router& r) {
  r.add("POST", "/selfService/credit", [](Ctx& c) {
    Validator v(c);
    auto amount = v.requiredNumber("amount");
    auto currency = v.requiredString("currencyCode");
    auto userId = v.requiredInt("userId");
    // Zero is refused as well as negative amounts.
    if (amount && *amount <= 0) v.fail("amount", "The amount field must be greater than 0.");
    // The code must belong to a record of the "currencies" collection, so a store without
    // currencies accepts no credit.
    if (currency && !findBy(c.store, "currencies", "code", Json(*currency)))
      v.fail("currencyCode", "The selected currencyCode is invalid.");
    if (userId && !c.store.find("users", *userId)) v.fail("userId", "The selected userId is invalid.");
    if (!v.ok()) return v.response();
    Json credit = Json::object();
    // Keeps the JSON value from the body instead of the double the validator returned, so the
    // number is not converted on its way into the store.
    credit["amount"] = *v.member("amount");
    credit["currencyCode"] = *currency;
    credit["userId"] = *userId;
    credit["created"] = nowTimestamp();
    return dataResponse(publicView(c.store.insert("credits", std::move(credit))), 201);
  });
  r.add("DELETE", "/selfService/credit/{id}", onObject("credits", "Credit", [](Ctx& c, Json& credit) {
          c.store.remove("credits", credit.getInt("id"));
          return noContent();
        }));

  r.add("POST", "/selfService/resourcePack", [](Ctx& c) { return writeResourcePack(c, nullptr); });
  r.add("GET", "/selfService/resourcePack/{id}",
        onObject("resourcePacks", "Resource pack", [](Ctx&, Json& p) { return dataResponse(publicView(p)); }));
  r.add("PUT", "/selfService/resourcePack/{id}",
        onObject("resourcePacks", "Resource pack", [](Ctx& c, Json& p) { return writeResourcePack(c, &p); }));
  r.add("DELETE", "/selfService/resourcePack/{id}", onObject("resourcePacks", "Resource pack", [](Ctx& c, Json& p) {
          // Takes away the pack record only. Its servers have a DELETE route of their own further
          // down.
          c.store.remove("resourcePacks", p.getInt("id"));
          return noContent();
        }));
  r.add("POST", "/selfService/resourcePack/{id}/servers/suspend",
        onObject("resourcePacks", "Resource pack", [](Ctx& c, Json& p) {
          // Sets the flag on the servers, not on the pack. A server that joins the pack later is
          // not suspended by this. A pack without servers also gets the empty answer.
          forPackServers(c.store, p.getInt("id"), [](Json& s) { s["suspended"] = true; });
          return noContent();
        }));
  r.add("POST", "/selfService/resourcePack/{id}/servers/unsuspend",
        onObject("resourcePacks", "Resource pack", [](Ctx& c, Json& p) {
          forPackServers(c.store, p.getInt("id"), [](Json& s) { s["suspended"] = false; });
          return noContent();
        }));
  r.add("DELETE", "/selfService/resourcePack/{id}/servers",
        onObject("resourcePacks", "Resource pack", [](Ctx& c, Json& p) {
          // Copied once, so the predicate below need not read the pack again for each server.
          int64_t id = p.getInt("id");
          // Erases the servers at once, with no grace period, and leaves the pack itself in place.
          std::erase_if(c.store.collection("servers").items,
                        [&](const Json& s) { return s.getInt("resourcePackId") == id; });
          return noContent();
        }));

  r.add("POST", "/selfService/hourlyGroupProfile", createProfileLink("hourlyGroupProfiles"));
  r.add("DELETE", "/selfService/hourlyGroupProfile/{userId}/{groupId}/{profileId}",
        deleteProfileLink("hourlyGroupProfiles"));
  r.add("POST", "/selfService/resourceGroupProfile", createProfileLink("resourceGroupProfiles"));
  r.add("DELETE", "/selfService/resourceGroupProfile/{userId}/{groupId}/{profileId}",
        deleteProfileLink("resourceGroupProfiles"));

  r.add("PUT", "/selfService/hourlyResourcePack/byUser/{userId}/group/{groupId}/resourcePack/{packId}", [](Ctx& c) {
    if (!c.store.find("users", c.id(0))) return notFound("User");
    auto& items = c.store.collection("hourlyResourcePacks").items;
    // Drops an earlier assignment first, so a user has at most one pack per group. Repeating the
    // PUT therefore replaces the record instead of adding a second one.
    std::erase_if(items,
                  [&](const Json& a) { return a.getInt("userId") == c.id(0) && a.getInt("groupId") == c.id(1); });
    Json a = Json::object();
    a["userId"] = c.id(0);
    a["groupId"] = c.id(1);
    a["resourcePackId"] = c.id(2);
    // Answered with the default status 200 even when there was no earlier assignment.
    return dataResponse(publicView(c.store.insert("hourlyResourcePacks", std::move(a))));
  });

  r.add("GET", "/selfService/currencies", [](Ctx& c) { return paginate(c, c.store.collection("currencies").items); });
  // The three routes below share one handler and differ only in the name under which the store
  // keeps the text.
  r.add("GET", "/selfService/hourlyStats/byUser/{userId}/group/{groupId}", rawFigures("hourlyStats"));
  r.add("GET", "/selfService/report/byUser/{userId}/group/{groupId}", rawFigures("report"));
  r.add("GET", "/selfService/usage/byUser/{userId}/group/{groupId}", rawFigures("usage"));
}

}  // namespace mq::fake
