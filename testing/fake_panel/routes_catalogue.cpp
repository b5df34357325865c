// Read-only catalogue: hypervisors and groups, packages, templates, ISOs,
// DNS services, queue items.
#include "testing/fake_panel/handlers.h"

namespace mq::fake {

namespace {

// Copies a fixed choice of members, so anything else on the record, such as groupId or _resources,
// stays out of the answer. A member the hypervisor lacks is left out, not sent as null.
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
  // Does not clash with the {id} route above, because that placeholder matches decimal integers
  // only and "groups" is not one.
  r.add("GET", "/compute/hypervisors/groups", listAll("hypervisorGroups"));
  r.add("GET", "/compute/hypervisors/groups/{id}", getOne("hypervisorGroups", "Hypervisor group"));
  // One entry per hypervisor of the group with its capacity figures.
  r.add("GET", "/compute/hypervisors/groups/{id}/resources",
        onObject("hypervisorGroups", "Hypervisor group", [](Ctx& c, Json& group) {
          std::vector<Json> entries;
          // Membership is kept on the hypervisor, in its groupId; the group record holds no list
          // here.
          for (const auto& hv : filterBy(c.store, "hypervisors", "groupId", group.getInt("id"))) {
            Json entry = Json::object();
            entry["hypervisor"] = hypervisorRecord(hv);
            Json resources = Json::object();
            const Json* seeded = hv.find("_resources");
            // The three metrics appear for every hypervisor. One without figures gets zeros, so a
            // client can read the members without checking for them.
            for (const char* key : {"memory", "cpuCores", "localStorage"}) {
              Json metric = Json::object();
              const Json* m = seeded ? seeded->find(key) : nullptr;
              int64_t max = m ? m->getInt("max") : 0;
              int64_t allocated = m ? m->getInt("allocated") : 0;
              metric["max"] = max;
              metric["allocated"] = allocated;
              // A "free" figure on the record wins over the computed one. Otherwise max 64 and
              // allocated 16 give 48.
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
  // The {id} is that of a package, not of a template.
  r.add("GET", "/media/templates/fromServerPackageSpec/{id}", onObject("packages", "Package", [](Ctx& c, Json& pkg) {
          std::vector<Json> out;
          // The link is kept on the template, in its _packages list. A template without that list
          // is offered for no package.
          for (const auto& t : c.store.collection("templates").items)
            if (const Json* pkgs = t.find("_packages"))
              for (const auto& p : pkgs->elements())
                if (p.asInt() == pkg.getInt("id")) out.push_back(t);
          return paginate(c, out);
        }));

  r.add("GET", "/media/iso/{id}", getOne("isos", "ISO"));
  r.add("GET", "/dns/services/{id}", getOne("dnsServices", "DNS service"));
  r.add("GET", "/queue/{id}", getOne("queue", "Queue item"));
}

}  // namespace mq::fake
