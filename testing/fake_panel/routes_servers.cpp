// /servers and everything hanging off one server.
#include <algorithm>
#include <set>

#include "testing/fake_panel/handlers.h"

namespace mq::fake {

namespace {

// The panel deletes a server after a grace period unless told otherwise.
constexpr int64_t kDefaultDeleteDelayMinutes = 5;

// Gives a reference into the "settings" member. Adding other members to "settings" may move it, so
// use it at once or take it again.
Json& resources(Json& server) { return server["settings"]["resources"]; }

// The common ending of the routes that change a server. touch runs before the view is built, so
// the answer includes its effect. It may add members, so a reference into the server taken earlier
// must not be used after this call.
Response serverAnswer(Json& server) {
  touch(server);
  return dataResponse(publicView(server));
}

Response createServer(Ctx& c) {
  // Works in three stages: read and check the fields, build the record locally, then insert it.
  // Nothing reaches the store until the checks have passed and the request is known not to be a
  // dry run.
  Validator v(c);
  auto packageId = v.requiredInt("packageId");
  auto userId = v.requiredInt("userId");
  auto hypervisorId = v.requiredInt("hypervisorId");
  auto ipv4 = v.optionalInt("ipv4");
  auto storage = v.optionalInt("storage");
  auto memory = v.optionalInt("memory");
  auto cpuCores = v.optionalInt("cpuCores");
  auto traffic = v.optionalInt("traffic");
  auto speedIn = v.optionalInt("networkSpeedInbound");
  auto speedOut = v.optionalInt("networkSpeedOutbound");
  auto storageProfile = v.optionalInt("storageProfile");
  auto networkProfile = v.optionalInt("networkProfile");
  auto dryRun = v.optionalBool("dryRun");
  // These fields are checked for their type only. The values are dropped and do not appear in the
  // server record.
  for (const char* key :
       {"additionalStorage1", "additionalStorage1Profile", "additionalStorage2", "additionalStorage2Profile"})
    v.optionalInt(key);
  // Looked up only when the field itself was readable, so a missing packageId is reported once as
  // missing and not a second time as invalid.
  const Json* pkg = packageId ? c.store.find("packages", *packageId) : nullptr;
  if (packageId && !pkg) v.fail("packageId", "The selected packageId is invalid.");
  if (userId && !c.store.find("users", *userId)) v.fail("userId", "The selected userId is invalid.");
  const Json* hv = hypervisorId ? c.store.find("hypervisors", *hypervisorId) : nullptr;
  if (hypervisorId && !hv) v.fail("hypervisorId", "The selected hypervisorId is invalid.");
  // A hypervisor record without an "enabled" member counts as enabled.
  if (hv && !hv->getBool("enabled", true)) v.fail("hypervisorId", "The selected hypervisor is disabled.");
  // Checks only the values that were sent; an absent one is filled from the package further down.
  // Zero is allowed.
  for (auto [key, value] : {std::pair{"ipv4", ipv4},
                            {"storage", storage},
                            {"memory", memory},
                            {"cpuCores", cpuCores},
                            {"traffic", traffic}})
    if (value && *value < 0) v.fail(key, std::string("The ") + key + " field must be at least 0.");
  // Past this point pkg is not null and the three required ids hold values; the code below relies
  // on both.
  if (!v.ok()) return v.response();

  Json s = Json::object();
  s["uuid"] = newUUID();
  s["name"] = "";  // filled in below, once the id is known
  s["hostname"] = "";
  s["ownerId"] = *userId;
  s["hypervisorId"] = *hypervisorId;
  s["packageId"] = *packageId;
  s["suspended"] = false;
  s["state"] = "running";
  // The request wins over the package, and the package over the default of 1. A request for 2 on a
  // package with 4 cores gives 2.
  int64_t cores = cpuCores.value_or(pkg->getInt("cpuCores", 1));
  s["cpu"]["cores"] = cores;
  s["cpu"]["throttle"] = 0;
  Json& res = resources(s);
  // value_or replaces only an absent value, so an explicit 0 in the request is kept and does not
  // fall back to the package.
  res["memory"] = memory.value_or(pkg->getInt("memory"));
  res["storage"] = storage.value_or(pkg->getInt("primaryStorage"));
  res["traffic"] = traffic.value_or(pkg->getInt("traffic"));
  // The core count is stored in two places, here and under "cpu". Code that changes one must
  // change the other, as the modify/cpuCores route does.
  res["cpuCores"] = cores;
  res["networkSpeedInbound"] = speedIn.value_or(pkg->getInt("primaryNetworkSpeedIn"));
  res["networkSpeedOutbound"] = speedOut.value_or(pkg->getInt("primaryNetworkSpeedOut"));
  res["storageProfile"] = storageProfile.value_or(pkg->getInt("primaryStorageProfile"));
  res["networkProfile"] = networkProfile.value_or(pkg->getInt("primaryNetworkProfile"));
  int64_t trafficLimit = res.getInt("traffic");
  // (res points into "settings": no use of it past this line, the next
  // members move it.)
  s["settings"]["backupPlan"] = Json();
  s["settings"]["customXML"] = Json();
  s["vnc"]["enabled"] = false;
  s["traffic"]["used"] = 0;
  // Repeats the "traffic" figure from the resources. The modify/traffic route has to write both.
  s["traffic"]["limit"] = trafficLimit;
  Json addresses = Json::array();
  // Stops at 64 addresses, so a request for 100 gets 64. An explicit 0 gives a server without any.
  for (int64_t i = 0; i < ipv4.value_or(pkg->getInt("ipv4", 1)) && i < 64; ++i)
    addresses.push(nextIPv4(c.store, addresses));
  s["ipv4"] = std::move(addresses);
  s["created"] = nowTimestamp();
  s["updated"] = s["created"];

  // Comes after the whole record is built, so the answer shows real sizes and addresses. Its
  // status is 200, not 201, as nothing was created.
  if (dryRun.value_or(false)) {
    // Validated, nothing created: the answer describes the server that
    // would be built, with no id of its own.
    s["id"] = 0;
    s["name"] = "dry-run";
    return dataResponse(publicView(s));
  }
  // From here on only the stored record counts, as s has been moved from. The name and hostname
  // contain the id, so they can be set only after the insert.
  Json& stored = c.store.insert("servers", std::move(s));
  int64_t id = stored.getInt("id");
  stored["name"] = "server-" + std::to_string(id);
  // Id 12 with a uuid beginning 1b4e28ba gives a hostname that starts with "s12-1b4e28ba".
  stored["hostname"] = "s" + std::to_string(id) + "-" + stored.getString("uuid").substr(0, 8) +
                       ".vps.marquellon.test";
  return dataResponse(publicView(stored), 201);
}

Response deleteServer(Ctx& c, Json& server) {
  int64_t delay = kDefaultDeleteDelayMinutes;
  if (auto d = c.query("delay")) {
    char* end = nullptr;
    long long n = std::strtoll(d->c_str(), &end, 10);
    // strtoll stops at the first character it cannot use, so "10m" leaves `end` on the "m" and is
    // refused. An empty text leaves `end` on the terminator and would pass as 0, hence its own
    // test.
    if (d->empty() || *end != '\0' || n < 0)
      return validationError({{"delay", "The delay field must be an integer of at least 0."}});
    delay = n;
  }
  // Copied first, because `server` refers into the collection and is no longer valid after the
  // removal.
  int64_t id = server.getInt("id");
  // Only an explicit delay of 0 deletes at once. Leaving the parameter out means the default grace
  // period.
  if (delay == 0) {
    // Anything that belonged only to the server goes with it.
    auto& blocks = c.store.collection("trafficBlocks").items;
    std::erase_if(blocks, [&](const Json& b) { return b.getInt("serverId") == id; });
    c.store.remove("servers", id);
    return noContent();
  }
  // A delayed deletion: the server stays until the grace period ends, which
  // in this panel is never; it is only marked.
  server["deleteScheduled"] = true;
  // A second request overwrites the delay of the first. The status 202 tells the client that the
  // deletion is accepted but not carried out.
  server["deleteDelayMinutes"] = delay;
  return dataResponse(publicView(server), 202);
}

// PUT /servers/{id}/modify/<field> with {<key>: integer}.
Handler modifyInt(const std::string& key, int64_t minimum, int64_t maximum,
                  const std::function<void(Json&, int64_t)>& apply) {
  // Captures by value: key, the limits and apply are copied into the closure. They are reference
  // parameters or locals of this call, which has long returned when a request arrives.
  return onObject("servers", "Server", [=](Ctx& c, Json& server) {
    Validator v(c);
    auto value = v.requiredInt(key);
    // Both limits are allowed values.
    if (value && (*value < minimum || *value > maximum))
      v.fail(key, "The " + key + " field must be between " + std::to_string(minimum) + " and " +
                      std::to_string(maximum) + ".");
    if (!v.ok()) return v.response();
    // Reached only with a value in range, so the `apply` functions need no checks of their own.
    apply(server, *value);
    return serverAnswer(server);
  });
}

// Takes a const store and therefore uses findCollection; a store without templates gives an empty
// list. A template qualifies when its _packages list names the package, and one without that list
// is skipped.
std::vector<Json> templatesForPackage(const Store& store, int64_t packageId) {
  std::vector<Json> out;
  if (const auto* c = store.findCollection("templates"))
    for (const auto& t : c->items) {
      const Json* pkgs = t.find("_packages");
      if (!pkgs) continue;
      for (const auto& p : pkgs->elements())
        if (p.asInt() == packageId) out.push_back(t);
    }
  return out;
}

}  // namespace

void registerServerRoutes(Router& r) {
  r.add("GET", "/servers", [](Ctx& c) { return paginate(c, c.store.collection("servers").items); });
  r.add("POST", "/servers", createServer);
  r.add("GET", "/servers/user/{userId}", [](Ctx& c) {
    // Keeps an unknown user, answered with 404, apart from a user who owns no servers and gets an
    // empty page.
    if (!c.store.find("users", c.id(0))) return notFound("User");
    return paginate(c, filterBy(c.store, "servers", "ownerId", c.id(0)));
  });
  r.add("GET", "/servers/{id}",
        onObject("servers", "Server", [](Ctx&, Json& s) { return dataResponse(publicView(s)); }));
  r.add("DELETE", "/servers/{id}", onObject("servers", "Server", deleteServer));

  r.add("PUT", "/servers/{id}/modify/name", onObject("servers", "Server", [](Ctx& c, Json& s) {
          Validator v(c);
          auto name = v.requiredString("name");
          if (name && name->size() > 255) v.fail("name", "The name may not be greater than 255 characters.");
          if (!v.ok()) return v.response();
          s["name"] = *name;
          return serverAnswer(s);
        }));
  r.add("PUT", "/servers/{id}/modify/cpuCores", modifyInt("cpuCores", 1, 256, [](Json& s, int64_t n) {
          // Both copies of the core count are written, so the two views of the server agree.
          s["cpu"]["cores"] = n;
          resources(s)["cpuCores"] = n;
        }));
  // The upper limit 1 << 24 is 16777216.
  r.add("PUT", "/servers/{id}/modify/memory",
        modifyInt("memory", 1, 1 << 24, [](Json& s, int64_t n) { resources(s)["memory"] = n; }));
  // The cast comes before the shift because 1 << 40 does not fit a 32-bit int; the limit is
  // 1099511627776. Zero is allowed here, unlike for cores and memory.
  r.add("PUT", "/servers/{id}/modify/traffic", modifyInt("traffic", 0, int64_t(1) << 40, [](Json& s, int64_t n) {
          resources(s)["traffic"] = n;
          s["traffic"]["limit"] = n;
        }));
  // The body member is called "percentage", although the path says cpuThrottle.
  r.add("PUT", "/servers/{id}/modify/cpuThrottle",
        modifyInt("percentage", 0, 100, [](Json& s, int64_t n) { s["cpu"]["throttle"] = n; }));

  // The VNC endpoint toggles: each POST flips the state.
  r.add("POST", "/servers/{id}/vnc", onObject("servers", "Server", [](Ctx& c, Json& s) {
          touch(s);  // before taking vnc: adding members may move it
          Json& vnc = s["vnc"];
          // A missing "enabled" member reads as off, so the first POST then turns VNC on.
          bool enabled = !vnc.getBool("enabled");
          vnc["enabled"] = enabled;
          if (enabled) {
            // The port lies between 5900 and 6899: id 1234 gives 6134. Ids that differ by a
            // multiple of 1000 share a port.
            vnc["port"] = 5900 + s.getInt("id") % 1000;
            vnc["password"] = randomString(8);
          }
          Json out = Json::object();
          out["enabled"] = enabled;
          out["ip"] = "127.0.0.1";
          // Switching off does not clear the port, so the answer still names the last one. It is 0
          // if VNC was never enabled.
          out["port"] = vnc.getInt("port", 0);
          return dataResponse(std::move(out));
        }));
  r.add("GET", "/servers/{id}/vnc", onObject("servers", "Server", [](Ctx& c, Json& s) {
          Json out = Json::object();
          const Json& vnc = s["vnc"];
          out["enabled"] = vnc.getBool("enabled");
          // The token is made anew for each GET, so two answers carry different URLs. Reading does
          // not flip the state as the POST does.
          out["url"] = c.baseURL() + "/vnc/" + std::to_string(s.getInt("id")) +
                       "?token=" + randomString(32, "0123456789abcdef");
          return dataResponse(std::move(out));
        }));
  r.add("POST", "/servers/{id}/suspend", onObject("servers", "Server", [](Ctx&, Json& s) {
          // Only the flag changes and "state" stays as it was. The power route reads the flag and
          // refuses to act while it is set.
          s["suspended"] = true;
          return serverAnswer(s);
        }));
  r.add("POST", "/servers/{id}/unsuspend", onObject("servers", "Server", [](Ctx&, Json& s) {
          s["suspended"] = false;
          return serverAnswer(s);
        }));
  // Plan 0 removes the server's backup plan.
  r.add("PUT", "/servers/{id}/backups/plan/{planId}", onObject("servers", "Server", [](Ctx& c, Json& s) {
          int64_t plan = c.id(1);
          // Plan 0 skips the lookup, since it stands for no plan and needs no record.
          if (plan != 0 && !c.store.find("backupPlans", plan)) return notFound("Backup plan");
          // No plan is stored as null, the same value a new server starts with, so 0 does not end
          // up in the record.
          s["settings"]["backupPlan"] = plan == 0 ? Json() : Json(plan);
          return serverAnswer(s);
        }));
  r.add("POST", "/servers/{id}/customXML", onObject("servers", "Server", [](Ctx& c, Json& s) {
          Validator v(c);
          // An empty text has to be let through here because it is the way to clear the custom
          // XML; it is stored as null below.
          auto xml = v.requiredString("xml", /*allowEmpty=*/true);
          if (!v.ok()) return v.response();
          s["settings"]["customXML"] = xml->empty() ? Json() : Json(*xml);
          return serverAnswer(s);
        }));
  r.add("PUT", "/servers/{id}/owner/{userId}", onObject("servers", "Server", [](Ctx& c, Json& s) {
          // Checked before the change, so a server cannot be handed to a user the store does not
          // know. Placeholder 1 is the new owner.
          if (!c.store.find("users", c.id(1))) return notFound("User");
          s["ownerId"] = c.id(1);
          return serverAnswer(s);
        }));
  // Only the package link changes; resizing to the package is a separate
  // step in the panel, so the current sizes stay.
  r.add("PUT", "/servers/{id}/package/{packageId}", onObject("servers", "Server", [](Ctx& c, Json& s) {
          if (!c.store.find("packages", c.id(1))) return notFound("Package");
          s["packageId"] = c.id(1);
          return serverAnswer(s);
        }));

  r.add("POST", "/servers/{id}/build", onObject("servers", "Server", [](Ctx& c, Json& s) {
          Validator v(c);
          auto name = v.requiredString("name");
          // Called for the type check alone, like the three flags below. The values still reach
          // the record, through the copy of the body.
          v.optionalString("hostname");
          auto os = v.requiredInt("operatingSystemId");
          v.optionalBool("vnc");
          v.optionalBool("ipv6");
          v.optionalBool("email");
          auto keys = v.optionalIntList("sshKeys");
          if (os) {
            // The choice depends on the package the server has now, so changing the package can
            // change which systems are accepted.
            auto allowed = templatesForPackage(c.store, s.getInt("packageId"));
            bool found = std::any_of(allowed.begin(), allowed.end(),
                                     [&](const Json& t) { return t.getInt("id") == *os; });
            if (!found) v.fail("operatingSystemId", "The selected operatingSystemId is invalid.");
          }
          if (keys)
            for (int64_t k : *keys)
              if (!c.store.find("sshKeys", k)) {
                v.fail("sshKeys", "The selected sshKeys is invalid.");
                // One unknown key is enough; stopping here keeps the same message from being added
                // again for the next one.
                break;
              }
          if (!v.ok()) return v.response();
          // The build is recorded, not acted out: the name shown for the
          // server stays what it was (it is changed through modify/name).
          Json build = publicView(*c.body());
          build["buildName"] = *name;
          // Holds the latest build only; an earlier one is overwritten.
          s["_lastBuild"] = std::move(build);
          s["osId"] = *os;
          s["state"] = "running";
          touch(s);
          Json out = Json::object();
          out["queueId"] = addQueueItem(c.store, "build", s.getInt("id"));
          return dataResponse(std::move(out), 202);
        }));
  r.add("POST", "/servers/{id}/power/{action}", onObject("servers", "Server", [](Ctx& c, Json& s) {
          static const std::set<std::string> kActions = {"boot", "shutdown", "restart", "poweroff"};
          const std::string& action = c.param(1);
          // An unknown action is answered like an unknown route. This comes before the suspension
          // test, so it gives 404 on a suspended server too.
          if (!kActions.count(action))
            return messageResponse(404, "The route " + c.request.path + " could not be found.");
          // Refuses every action while suspended, shutdown included, and leaves the state
          // unchanged.
          if (s.getBool("suspended")) return messageResponse(409, "The server is suspended.");
          // The new state is set at once, though the answer carries a queue id as if the work were
          // still to be done. Boot and restart both end in "running".
          s["state"] = (action == "shutdown" || action == "poweroff") ? "stopped" : "running";
          touch(s);
          Json out = Json::object();
          out["queueId"] = addQueueItem(c.store, action, s.getInt("id"));
          return dataResponse(std::move(out), 202);
        }));
  r.add("POST", "/servers/{id}/resetPassword", onObject("servers", "Server", [](Ctx& c, Json& s) {
          Validator v(c);
          auto user = v.requiredString("user");
          if (user && *user != "root" && *user != "Administrator") v.fail("user", "The selected user is invalid.");
          if (!v.ok()) return v.response();
          std::string password = randomString(16);
          // Kept per account name, so a reset for "root" leaves the password of "Administrator"
          // alone. A second reset for the same account replaces the first.
          s["_passwords"][*user] = password;
          Json out = Json::object();
          out["password"] = password;
          return dataResponse(std::move(out));
        }));

  r.add("GET", "/servers/{id}/templates", onObject("servers", "Server", [](Ctx& c, Json& s) {
          // Uses the same selection as the build route, so the ids listed here are the ones that
          // route accepts as operatingSystemId.
          return paginate(c, templatesForPackage(c.store, s.getInt("packageId")));
        }));

  r.add("GET", "/servers/{id}/traffic", onObject("servers", "Server", [](Ctx&, Json& s) {
          Json out = Json::object();
          // Builds a new object with just these two figures, so other members of "traffic" would
          // not show up in the answer.
          out["used"] = s["traffic"].getInt("used");
          out["limit"] = s["traffic"].getInt("limit");
          return dataResponse(std::move(out));
        }));
  // The {id} is the server's, not a backup's, which is why the route looks up a server although
  // its path begins with /backups.
  r.add("GET", "/backups/server/{id}", onObject("servers", "Server", [](Ctx& c, Json& s) {
          return paginate(c, filterBy(c.store, "backups", "serverId", s.getInt("id")));
        }));
}

}  // namespace mq::fake
