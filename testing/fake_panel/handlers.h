// Helpers shared by the route tables.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/fake_panel/router.h"

namespace mq::fake {

// Random text from `alphabet` (passwords, tokens).
std::string randomString(size_t length,
                         std::string_view alphabet = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
// A version-4 style UUID, different for every call.
std::string newUUID();

// Objects of a collection whose `key` member equals `value`.
std::vector<Json> filterBy(const Store& store, std::string_view collection, std::string_view key, const Json& value);
Json* findBy(Store& store, std::string_view collection, std::string_view key, const Json& value);

// A finished queue entry for an action the panel ran; returns its id.
int64_t addQueueItem(Store& store, std::string action, int64_t serverId);

// Wraps a handler that works on the object whose id is the route's first
// placeholder, answering 404 "<what> not found." when there is none.
Handler onObject(std::string collection, std::string what, std::function<Response(Ctx&, Json&)> handler);
// The public view of the object of the route's first placeholder.
Handler getOne(std::string collection, std::string what);
// A whole collection, one page at a time.
Handler listAll(std::string collection);

// Marks a server as changed now.
void touch(Json& server);
// The lowest free address of the documentation ranges, counting the
// servers' addresses and those in `pending`.
std::string nextIPv4(const Store& store, const Json& pending = Json());

}  // namespace mq::fake
