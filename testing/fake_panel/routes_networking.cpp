// Networking of a server (firewalls, the network whitelist, IPv4
// addresses, traffic blocks) and the IP blocks with their ranges.
#include <arpa/inet.h>

#include <algorithm>

#include "testing/fake_panel/handlers.h"

namespace mq::fake {

namespace {

// Creates the entry on first use, disabled and without rules, so even a GET for a new interface
// name adds one to the server. The name is taken as given. The returned reference points inside
// the server record and may go bad when members are added to the server, so use it before any such
// change.
Json& firewall(Json& server, const std::string& iface) {
  Json& fw = server["_firewalls"][iface];
  if (fw.isNull()) {
    fw["enabled"] = false;
    fw["rules"] = Json::array();
  }
  return fw;
}

Response setFirewallRules(Ctx& c, Json& server) {
  Validator v(c);
  // A null pointer here means the member is absent, which is an error. A member that is present
  // with the JSON value null is accepted, so the two cases are kept apart below.
  const Json* rules = v.member("rules");
  Json stored = Json::array();
  // Stops on an unusable body, so the answer does not also complain about a missing "rules" field.
  if (!v.ok()) return v.response();
  if (!rules) {
    v.fail("rules", "The rules field must be present.");
  } else if (!rules->isNull() && !rules->isArray()) {
    v.fail("rules", "The rules field must be an array.");
  } else if (rules->isArray()) {
    for (size_t i = 0; i < rules->size(); ++i) {
      const Json& rule = rules->elements()[i];
      // Error keys carry the position counted from 0: a numeric port in the third rule is reported
      // under "rules.2.port".
      std::string prefix = "rules." + std::to_string(i);
      if (!rule.isObject()) {
        v.fail(prefix, "The " + prefix + " field must be an object.");
        // Goes on with the next rule, so one answer lists the faults of the whole array.
        continue;
      }
      Json out = Json::object();
      for (const char* key : {"action", "direction", "protocol", "port", "ip"}) {
        const Json* value = rule.find(key);
        if (value && !value->isNull() && !value->isString())
          v.fail(prefix + "." + key, "The " + prefix + "." + key + " field must be a string.");
        // An absent or null field becomes "", so a stored rule has the same five members whatever
        // was sent. Members with other names are dropped.
        out[key] = value && value->isString() ? value->asString() : "";
      }
      stored.push(std::move(out));
    }
  }
  // One bad rule refuses the whole request, and the server's present rules stay untouched.
  if (!v.ok()) return v.response();
  // A null list clears the rules, like an empty one.
  touch(server);  // before taking fw: adding members may move it
  Json& fw = firewall(server, c.param(1));
  // Replaces the whole list; nothing is merged with the earlier rules.
  fw["rules"] = std::move(stored);
  return dataResponse(fw);
}

bool looksLikeIP(const std::string& ip) {
  if (ip.empty() || ip.size() > 45) return false;
  return ip.find_first_not_of("0123456789abcdefABCDEF.:/") == std::string::npos;
}

bool parseIPv4(const std::string& text, uint32_t& out) {
  in_addr addr{};
  if (inet_pton(AF_INET, text.c_str(), &addr) != 1) return false;
  out = ntohl(addr.s_addr);
  return true;
}

}  // namespace

void registerNetworkingRoutes(Router& r) {
  r.add("GET", "/servers/{id}/traffic/blocks", onObject("servers", "Server", [](Ctx& c, Json& s) {
          return paginate(c, filterBy(c.store, "trafficBlocks", "serverId", s.getInt("id")));
        }));
  r.add("POST", "/servers/{id}/traffic/blocks", onObject("servers", "Server", [](Ctx& c, Json& s) {
          Validator v(c);
          auto type = v.requiredString("type");
          if (!v.ok()) return v.response();
          Json block = Json::object();
          block["type"] = *type;
          block["serverId"] = s.getInt("id");
          block["created"] = nowTimestamp();
          return dataResponse(publicView(c.store.insert("trafficBlocks", std::move(block))), 201);
        }));
  r.add("DELETE", "/servers/{id}/traffic/blocks/{blockId}", onObject("servers", "Server", [](Ctx& c, Json& s) {
          Json* block = c.store.find("trafficBlocks", c.id(1));
          // The block must belong to the server named in the path. A block of another server gets
          // the same 404 as one that does not exist.
          if (!block || block->getInt("serverId") != s.getInt("id")) return notFound("Traffic block");
          c.store.remove("trafficBlocks", c.id(1));
          return noContent();
        }));

  r.add("GET", "/servers/{id}/firewall/{iface}",
        onObject("servers", "Server", [](Ctx& c, Json& s) { return dataResponse(firewall(s, c.param(1))); }));
  r.add("POST", "/servers/{id}/firewall/{iface}/enable", onObject("servers", "Server", [](Ctx& c, Json& s) {
          Json& fw = firewall(s, c.param(1));
          fw["enabled"] = true;
          return dataResponse(fw);
        }));
  r.add("POST", "/servers/{id}/firewall/{iface}/disable", onObject("servers", "Server", [](Ctx& c, Json& s) {
          Json& fw = firewall(s, c.param(1));
          fw["enabled"] = false;
          return dataResponse(fw);
        }));
  r.add("POST", "/servers/{id}/firewall/{iface}/rules", onObject("servers", "Server", setFirewallRules));

  r.add("GET", "/servers/{id}/networkWhitelist", onObject("servers", "Server", [](Ctx&, Json& s) {
          Json& list = s["_whitelist"];
          // Turns a whitelist that was never used into an empty array, so the answer is [] and not
          // null.
          if (list.isNull()) list = Json::array();
          return dataResponse(list);
        }));
  r.add("POST", "/servers/{id}/networkWhitelist", onObject("servers", "Server", [](Ctx& c, Json& s) {
          Validator v(c);
          auto ip = v.requiredString("ip");
          if (ip && !looksLikeIP(*ip)) v.fail("ip", "The ip must be a valid IP address.");
          Json& list = s["_whitelist"];
          if (list.isNull()) list = Json::array();
          if (ip && std::find(list.elements().begin(), list.elements().end(), Json(*ip)) != list.elements().end())
            v.fail("ip", "The ip has already been taken.");
          if (!v.ok()) return v.response();
          list.push(*ip);
          return dataResponse(list, 201);
        }));
  r.add("DELETE", "/servers/{id}/networkWhitelist", onObject("servers", "Server", [](Ctx& c, Json& s) {
          Validator v(c);
          // The address to remove comes in the body of the DELETE request, not in the path.
          auto ip = v.requiredString("ip");
          if (!v.ok()) return v.response();
          Json& list = s["_whitelist"];
          auto& items = list.elements();
          // The text must equal the stored entry exactly; another spelling of the same address
          // ends in the 404 below.
          auto it = std::find(items.begin(), items.end(), Json(*ip));
          if (it == items.end()) return notFound("Whitelist entry");
          items.erase(it);
          return noContent();
        }));

  r.add("POST", "/servers/{id}/ipv4", onObject("servers", "Server", [](Ctx& c, Json& s) {
          Validator v(c);
          auto quantity = v.optionalInt("quantity");
          // Only a quantity that was sent is checked. Without one, the loop below adds a single
          // address.
          if (quantity && (*quantity < 1 || *quantity > 16))
            v.fail("quantity", "The quantity field must be between 1 and 16.");
          if (!v.ok()) return v.response();
          Json& list = s["ipv4"];
          Json added = Json::array();
          for (int64_t i = 0; i < quantity.value_or(1); ++i) {
            std::string ip = nextIPv4(c.store);
            // Each address joins the server's list before the next one is asked for, so the store
            // already shows it as used. `added` gathers just the new ones for the answer.
            list.push(ip);
            added.push(ip);
          }
          // Comes after the last use of `list`, since adding members to the server may move what
          // the reference points at. The DELETE route below keeps the same order.
          touch(s);
          return dataResponse(std::move(added), 201);
        }));
  // Removes the most recently added address.
  r.add("DELETE", "/servers/{id}/ipv4", onObject("servers", "Server", [](Ctx&, Json& s) {
          Json& list = s["ipv4"];
          if (list.size() == 0) return notFound("IPv4 address");
          list.elements().pop_back();
          touch(s);
          return noContent();
        }));

  r.add("GET", "/connectivity/ipblocks", listAll("ipBlocks"));
  r.add("GET", "/connectivity/ipblocks/{id}", getOne("ipBlocks", "IP block"));
  r.add("POST", "/connectivity/ipblocks/{id}/ipv4", onObject("ipBlocks", "IP block", [](Ctx& c, Json& block) {
          Validator v(c);
          std::string fields[] = {"startIp", "endIp", "gateway", "netmask"};
          // Filled in the order of `fields`: 0 is the start, 1 the end, 2 the gateway, 3 the
          // netmask. An entry whose text is missing or does not parse stays 0.
          uint32_t ips[4] = {};
          for (int i = 0; i < 4; ++i) {
            auto text = v.requiredString(fields[i]);
            if (text && !parseIPv4(*text, ips[i]))
              v.fail(fields[i], "The " + fields[i] + " must be a valid IPv4 address.");
          }
          // Compared only while there are no errors, because otherwise either number may still be
          // the 0 it started with.
          if (v.ok() && ips[0] > ips[1]) v.fail("endIp", "The endIp must not be lower than the startIp.");
          if (!v.ok()) return v.response();
          Json range = Json::object();
          for (const auto& f : fields) range[f] = *v.member(f);
          // Both ends belong to the range, so .10 to .20 makes 11 addresses. The widening to 64
          // bits matters: the full IPv4 range holds 4294967296 addresses, one more than uint32_t
          // can express.
          range["addresses"] = int64_t(ips[1]) - int64_t(ips[0]) + 1;
          // Added after the ranges the block already has, which stay as they are.
          block["_ranges"].push(std::move(range));
          return dataResponse(publicView(block), 201);
        }));
}

}  // namespace mq::fake
