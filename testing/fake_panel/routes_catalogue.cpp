// Read-only catalogue: hypervisors and groups, packages, templates, IP
// blocks, ISOs, DNS services, queue items.
#include <arpa/inet.h>

#include "testing/fake_panel/handlers.h"

namespace mq::fake {

namespace {

Handler getOne(std::string collection, std::string what) {
  return onObject(std::move(collection), std::move(what),
                  [](Ctx&, Json& object) { return dataResponse(publicView(object)); });
}

Handler listAll(std::string collection) {
  return [collection = std::move(collection)](Ctx& c) { return paginate(c, c.store.collection(collection).items); };
}

bool parseIPv4(const std::string& text, uint32_t& out) {
  in_addr addr{};
  if (inet_pton(AF_INET, text.c_str(), &addr) != 1) return false;
  out = ntohl(addr.s_addr);
  return true;
}

Json hypervisorRecord(const Json& hv) {
  Json out = Json::object();
  for (const char* key : {"id", "name", "type", "hostname", "enabled"})
    if (const Json* v = hv.find(key)) out[key] = *v;
  return out;
}

}  // namespace

void registerCatalogueRoutes(Router& r) {
  r.add("GET", "/compute/hypervisors", listAll("hypervisors"));
  r.add("GET", "/compute/hypervisors/{id}", getOne("hypervisors", "Hypervisor"));
  r.add("GET", "/compute/hypervisors/groups", listAll("hypervisorGroups"));
  r.add("GET", "/compute/hypervisors/groups/{id}", getOne("hypervisorGroups", "Hypervisor group"));
  // One entry per hypervisor of the group with its capacity figures.
  r.add("GET", "/compute/hypervisors/groups/{id}/resources",
        onObject("hypervisorGroups", "Hypervisor group", [](Ctx& c, Json& group) {
          std::vector<Json> entries;
          for (const auto& hv : filterBy(c.store, "hypervisors", "groupId", group.getInt("id"))) {
            Json entry = Json::object();
            entry["hypervisor"] = hypervisorRecord(hv);
            Json resources = Json::object();
            const Json* seeded = hv.find("_resources");
            for (const char* key : {"memory", "cpuCores", "localStorage"}) {
              Json metric = Json::object();
              const Json* m = seeded ? seeded->find(key) : nullptr;
              int64_t max = m ? m->getInt("max") : 0;
              int64_t allocated = m ? m->getInt("allocated") : 0;
              metric["max"] = max;
              metric["allocated"] = allocated;
              metric["free"] = m && m->contains("free") ? m->getInt("free") : max - allocated;
              resources[key] = std::move(metric);
            }
            entry["resources"] = std::move(resources);
            entries.push_back(std::move(entry));
          }
          return paginate(c, entries);
        }));

  r.add("GET", "/packages", listAll("packages"));
  r.add("GET", "/packages/{id}", getOne("packages", "Package"));
  r.add("GET", "/media/templates/fromServerPackageSpec/{id}", onObject("packages", "Package", [](Ctx& c, Json& pkg) {
          std::vector<Json> out;
          for (const auto& t : c.store.collection("templates").items)
            if (const Json* pkgs = t.find("_packages"))
              for (const auto& p : pkgs->elements())
                if (p.asInt() == pkg.getInt("id")) out.push_back(t);
          return paginate(c, out);
        }));

  r.add("GET", "/connectivity/ipblocks", listAll("ipBlocks"));
  r.add("GET", "/connectivity/ipblocks/{id}", getOne("ipBlocks", "IP block"));
  r.add("POST", "/connectivity/ipblocks/{id}/ipv4", onObject("ipBlocks", "IP block", [](Ctx& c, Json& block) {
          Validator v(c);
          std::string fields[] = {"startIp", "endIp", "gateway", "netmask"};
          uint32_t ips[4] = {};
          for (int i = 0; i < 4; ++i) {
            auto text = v.requiredString(fields[i]);
            if (text && !parseIPv4(*text, ips[i]))
              v.fail(fields[i], "The " + fields[i] + " must be a valid IPv4 address.");
          }
          if (v.ok() && ips[0] > ips[1]) v.fail("endIp", "The endIp must not be lower than the startIp.");
          if (!v.ok()) return v.response();
          Json range = Json::object();
          for (const auto& f : fields) range[f] = *v.member(f);
          range["addresses"] = int64_t(ips[1]) - int64_t(ips[0]) + 1;
          block["_ranges"].push(std::move(range));
          return dataResponse(publicView(block), 201);
        }));

  r.add("GET", "/media/iso/{id}", getOne("isos", "ISO"));
  r.add("GET", "/dns/services/{id}", getOne("dnsServices", "DNS service"));
  r.add("GET", "/queue/{id}", getOne("queue", "Queue item"));
}

}  // namespace mq::fake
