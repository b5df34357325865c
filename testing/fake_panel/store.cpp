/*
 * Holds the fake panel's records in memory, filled from a seed text and then read and changed by
 * id. The seed is parsed twice: once into values for the collections, and once by the on-demand
 * parser for the texts under rawStats. fromSeed() drives both passes and hands out a store only
 * when both succeed. Collections come into being on first use by name, and each carries its own
 * counter for new ids.
 */
#include "testing/fake_panel/store.h"

#include <simdjson.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>

namespace mq::fake {

namespace {

// The raw answers must keep the seed's own line breaks and indentation, which
// a parsed value cannot give back, so they are cut out of the seed text with
// the on-demand parser, which can hand out the source span of an object.
bool readRawStats(std::string_view seedText, Store& store, std::string* error) {
  // The simdjson conversions below throw on malformed input or a wrong type, such as a userId
  // given as "7" in quotes, so the one catch at the end covers them all.
  try {
    simdjson::ondemand::parser parser;
    // Copies the text and adds the spare bytes simdjson may read past the end. The views taken
    // below point into this copy or the parser's buffer, which is why whatever is kept becomes a
    // std::string.
    simdjson::padded_string padded(seedText);
    auto doc = parser.iterate(padded);
    simdjson::ondemand::object root = doc.get_object();
    for (auto field : root) {
      std::string_view key = field.unescaped_key();
      if (key != "rawStats") continue;
      for (auto element : field.value().get_array()) {
        simdjson::ondemand::object entry = element.get_object();
        std::string kind;
        // An id the entry leaves out stays 0, and raw() must then be asked with 0 as well.
        int64_t userId = 0, groupId = 0;
        std::optional<std::string> body;
        for (auto member : entry) {
          std::string_view name = member.unescaped_key();
          simdjson::ondemand::value value = member.value();
          if (name == "kind") {
            kind = std::string(std::string_view(value.get_string()));
          } else if (name == "userId") {
            userId = value.get_int64();
          } else if (name == "groupId") {
            groupId = value.get_int64();
          } else if (name == "body") {
            // type() only peeks, so the chosen branch can still consume the value.
            switch (value.type()) {
              case simdjson::ondemand::json_type::object: {
                simdjson::ondemand::object o = value.get_object();
                body = std::string(std::string_view(o.raw_json()));
              } break;
              case simdjson::ondemand::json_type::array: {
                simdjson::ondemand::array a = value.get_array();
                body = std::string(std::string_view(a.raw_json()));
              } break;
              case simdjson::ondemand::json_type::string:
                // A string body is the answer's text itself (it need not be JSON).
                body = std::string(std::string_view(value.get_string()));
                break;
              default:
                // Numbers, booleans and null. The token's span runs up to the next token, so `12
                // }` gives "12 " and the loop trims it to "12".
                body = std::string(value.raw_json_token());
                while (!body->empty() && std::isspace(static_cast<unsigned char>(body->back()))) body->pop_back();
            }
          }
        }
        // Checked after the loop because members may come in any order. An empty string body
        // passes, since the optional is set.
        if (kind.empty() || !body) {
          if (error) *error = "rawStats: every entry needs \"kind\" and \"body\"";
          return false;
        }
        // A later entry with the same kind, userId and groupId replaces the earlier one.
        store.setRaw(kind, userId, groupId, *body);
      }
    }
  } catch (const simdjson::simdjson_error& e) {
    if (error) *error = std::string("rawStats: ") + e.what();
    return false;
  }
  return true;
}

}  // namespace

std::optional<Store> Store::fromSeed(std::string_view seedText, std::string* error) {
  std::string parseError;
  auto doc = Json::parse(seedText, &parseError);
  if (!doc) {
    if (error) *error = "seed is not valid JSON: " + parseError;
    return std::nullopt;
  }
  if (!doc->isObject()) {
    if (error) *error = "seed must be a JSON object of collections";
    return std::nullopt;
  }
  Store store;
  for (auto& member : doc->members()) {
    if (member.key == "rawStats") continue;
    if (!member.value.isArray()) {
      if (error) *error = "seed member \"" + member.key + "\" must be an array of objects";
      return std::nullopt;
    }
    // Creates the collection even for an empty array. The reference survives store.insert() below,
    // because map nodes do not move.
    Collection& c = store.collection(member.key);
    for (auto& item : member.value.elements()) {
      if (!item.isObject()) {
        if (error) *error = "seed member \"" + member.key + "\" must be an array of objects";
        return std::nullopt;
      }
      const Json* id = item.find("id");
      if (id && !id->isInt()) {
        if (error) *error = "seed member \"" + member.key + "\": every id must be an integer";
        return std::nullopt;
      }
      // A record without an id gets one above the highest met so far: after id 5 it becomes 6.
      if (!id) {
        store.insert(member.key, item);
        continue;
      }
      // Ids may come in any order: 7 and then 3 leave nextId at 8.
      c.nextId = std::max(c.nextId, id->asInt() + 1);
      c.items.push_back(item);
    }
  }
  if (!readRawStats(seedText, store, error)) return std::nullopt;
  return store;
}

Store::Collection& Store::collection(std::string_view name) {
  auto it = collections_.find(name);
  if (it == collections_.end()) it = collections_.emplace(std::string(name), Collection{}).first;
  return it->second;
}

const Store::Collection* Store::findCollection(std::string_view name) const {
  auto it = collections_.find(name);
  return it == collections_.end() ? nullptr : &it->second;
}

std::vector<std::string> Store::collectionNames() const {
  std::vector<std::string> out;
  out.reserve(collections_.size());
  for (const auto& [name, c] : collections_) out.push_back(name);
  return out;
}

Json* Store::find(std::string_view name, int64_t id) {
  return const_cast<Json*>(static_cast<const Store*>(this)->find(name, id));
}

const Json* Store::find(std::string_view name, int64_t id) const {
  const Collection* c = findCollection(name);
  if (!c) return nullptr;
  // The contains() test matters for id -1, which getInt() also returns for a record that has no
  // id.
  for (const auto& item : c->items)
    if (item.getInt("id", -1) == id && item.contains("id")) return &item;
  return nullptr;
}

Json& Store::insert(std::string_view name, Json record) {
  Collection& c = collection(name);
  // remove() does not lower nextId, so the id of a removed record is not handed out again.
  int64_t id = c.nextId++;
  // The id goes first, as the panel writes its records.
  Json out = Json::object();
  out["id"] = id;
  for (auto& m : record.members())
    if (m.key != "id") out[m.key] = std::move(m.value);
  // May move the whole vector, which ends pointers from an earlier find().
  c.items.push_back(std::move(out));
  return c.items.back();
}

bool Store::remove(std::string_view name, int64_t id) {
  auto it = collections_.find(name);
  if (it == collections_.end()) return false;
  auto& items = it->second.items;
  auto pos = std::find_if(items.begin(), items.end(),
                          [&](const Json& j) { return j.contains("id") && j.getInt("id", -1) == id; });
  if (pos == items.end()) return false;
  items.erase(pos);
  return true;
}

// Joins the three parts with slashes, so kind usage, user 3 and group 0 give "usage/3/0".
std::string Store::rawKey(std::string_view kind, int64_t userId, int64_t groupId) {
  return std::string(kind) + "/" + std::to_string(userId) + "/" + std::to_string(groupId);
}

std::optional<std::string> Store::raw(std::string_view kind, int64_t userId, int64_t groupId) const {
  auto it = raw_.find(rawKey(kind, userId, groupId));
  if (it == raw_.end()) return std::nullopt;
  return it->second;
}

void Store::setRaw(std::string_view kind, int64_t userId, int64_t groupId, std::string text) {
  raw_[rawKey(kind, userId, groupId)] = std::move(text);
}

// Filters the top level only; nested values are copied whole. A record that is not an object comes
// back unchanged.
Json publicView(const Json& record) {
  if (!record.isObject()) return record;
  Json out = Json::object();
  for (const auto& m : record.members())
    if (m.key.empty() || m.key[0] != '_') out[m.key] = m.value;
  return out;
}

std::string nowTimestamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  // Converts to UTC, which the fixed "+00:00" in the format relies on.
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
  return buf;
}

}  // namespace mq::fake
