// The fake panel's in-memory store.
//
// Every kind of object lives in a named collection: an array of JSON objects,
// each with an integer "id". Collections are whatever the seed names, so a
// new kind of object needs no code here, only a seed entry and its routes.
// Members whose key starts with "_" are the panel's own bookkeeping (a
// server's firewalls, a template's packages...) and never leave the panel:
// publicView() drops them from every answer.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/fake_panel/json_value.h"

namespace mq::fake {

class Store {
 public:
  struct Collection {
    std::vector<Json> items;
    int64_t nextId = 1;
  };

  // Builds a store from a seed document (see seed.json). On failure returns
  // nothing and says why in `error`.
  static std::optional<Store> fromSeed(std::string_view seedText, std::string* error);

  // The collection, created empty when it does not exist yet.
  Collection& collection(std::string_view name);
  const Collection* findCollection(std::string_view name) const;
  std::vector<std::string> collectionNames() const;

  Json* find(std::string_view name, int64_t id);
  const Json* find(std::string_view name, int64_t id) const;
  // Stores `record` under a fresh id (any "id" it carries is replaced) and
  // returns it. The reference is valid until the collection changes again.
  Json& insert(std::string_view name, Json record);
  bool remove(std::string_view name, int64_t id);

  // Raw JSON answers (self-service figures), kept as text exactly as seeded.
  // `kind` is hourlyStats, report or usage.
  std::optional<std::string> raw(std::string_view kind, int64_t userId, int64_t groupId) const;
  void setRaw(std::string_view kind, int64_t userId, int64_t groupId, std::string text);

 private:
  static std::string rawKey(std::string_view kind, int64_t userId, int64_t groupId);

  std::map<std::string, Collection, std::less<>> collections_;
  std::map<std::string, std::string, std::less<>> raw_;
};

// A copy of `record` without its "_" members.
Json publicView(const Json& record);

// The current time as the panel writes timestamps (UTC, ISO 8601).
std::string nowTimestamp();

// The seed compiled into the panel: seed.json, embedded at build time.
std::string_view defaultSeed();

}  // namespace mq::fake
