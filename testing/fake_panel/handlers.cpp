/*
 * Building blocks for route handlers, plus the random and address values that new records need.
 * The handler makers return closures that own their strings and look the object up anew on each
 * request, so they can be built once when routes are registered. The lookups compare with Json's
 * own equality, so an Int 3 finds a stored 3.0. Random values come from one engine that worker
 * threads share behind rngMu.
 */
#include "testing/fake_panel/handlers.h"

#include <cstdio>
#include <mutex>
#include <random>
#include <set>

namespace mq::fake {

namespace {

// Callers must hold rngMu for as long as they draw from the engine, because the engine itself has
// no locking.
std::mt19937_64& rng() {
  static std::mt19937_64 engine{std::random_device{}()};
  return engine;
}
std::mutex rngMu;

}  // namespace

std::string randomString(size_t length, std::string_view alphabet) {
  std::lock_guard lock(rngMu);
  // The bounds are inclusive, hence size() - 1; the alphabet must hold at least one character or
  // the subtraction wraps around.
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string out;
  for (size_t i = 0; i < length; ++i) out.push_back(alphabet[pick(rng())]);
  return out;
}

std::string newUUID() {
  uint64_t hi, lo;
  {
    std::lock_guard lock(rngMu);
    hi = rng()();
    lo = rng()();
  }
  // Sets the version digit: low bits 0xABCD become 0x4BCD, so the third group starts with 4. The
  // next line forces the top two bits of lo to binary 10, turning 0xFFFF into 0xBFFF, so the
  // fourth group starts with 8, 9, a or b.
  hi = (hi & ~0xF000ULL) | 0x4000ULL;
  lo = (lo & ~(0xC000ULL << 48)) | (0x8000ULL << 48);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", unsigned(hi >> 32), unsigned((hi >> 16) & 0xFFFF),
                unsigned(hi & 0xFFFF), unsigned(lo >> 48), static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
  return buf;
}

std::vector<Json> filterBy(const Store& store, std::string_view collection, std::string_view key, const Json& value) {
  std::vector<Json> out;
  if (const auto* c = store.findCollection(collection))
    for (const auto& item : c->items)
      if (const Json* v = item.find(key); v && *v == value) out.push_back(item);
  return out;
}

// The result points into the collection's own vector: edits through it change the store, and an
// insert or removal there can leave it dangling.
Json* findBy(Store& store, std::string_view collection, std::string_view key, const Json& value) {
  for (auto& item : store.collection(collection).items)
    if (const Json* v = item.find(key); v && *v == value) return &item;
  return nullptr;
}

int64_t addQueueItem(Store& store, std::string action, int64_t serverId) {
  Json item = Json::object();
  item["status"] = "completed";
  item["action"] = std::move(action);
  item["serverId"] = serverId;
  item["created"] = nowTimestamp();
  return store.insert("queue", std::move(item)).getInt("id");
}

Handler onObject(std::string collection, std::string what, std::function<Response(Ctx&, Json&)> handler) {
  return [collection = std::move(collection), what = std::move(what), handler = std::move(handler)](Ctx& c) {
    Json* object = c.store.find(collection, c.id(0));
    if (!object) return notFound(what);
    return handler(c, *object);
  };
}

Handler getOne(std::string collection, std::string what) {
  return onObject(std::move(collection), std::move(what),
                  [](Ctx&, Json& object) { return dataResponse(publicView(object)); });
}

Handler listAll(std::string collection) {
  return [collection = std::move(collection)](Ctx& c) { return paginate(c, c.store.collection(collection).items); };
}

void touch(Json& server) { server["updated"] = nowTimestamp(); }

std::string nextIPv4(const Store& store, const Json& pending) {
  std::set<std::string> used;
  for (const auto& e : pending.elements()) used.insert(e.asString());
  if (const auto* servers = store.findCollection("servers"))
    for (const auto& s : servers->items)
      if (const Json* list = s.find("ipv4"))
        for (const auto& e : list->elements()) used.insert(e.asString());
  for (const char* net : {"203.0.113.", "198.51.100.", "192.0.2."})
    for (int n = 10; n < 250; ++n) {
      std::string ip = net + std::to_string(n);
      if (!used.count(ip)) return ip;
    }
  return "192.0.2.254";
}

}  // namespace mq::fake
