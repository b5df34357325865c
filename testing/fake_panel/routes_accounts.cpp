// Users (addressed by their external relation ID), SSH keys and tokens.
#include "testing/fake_panel/handlers.h"

namespace mq::fake {

namespace {

// Some panels store a user's email and extRelationId lower-cased and find
// users by them ignoring case. The fake one does so while its "settings"
// collection holds an object with "lowerCasesUsers": true.
bool lowerCasesUsers(Store& store) {
  // Nothing is cached: the setting is looked up again on each call, so changing the store takes
  // effect with the next request. A store without the collection counts as off.
  const Store::Collection* settings = store.findCollection("settings");
  if (settings == nullptr) return false;
  for (const auto& s : settings->items)
    if (s.getBool("lowerCasesUsers")) return true;
  return false;
}

// Maps only the ASCII letters, 'A' (65) to 'a' (97) by adding 32. Other bytes, UTF-8 sequences
// included, pass through unchanged whatever the locale.
std::string lower(std::string s) {
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  return s;
}

// The user whose `key` member is `value`, ignoring case where the panel
// lower-cases.
Json* findUser(Store& store, std::string_view key, const std::string& value) {
  // With the setting off, the value goes to findBy exactly as it was sent.
  if (!lowerCasesUsers(store)) return findBy(store, "users", key, Json(value));
  // Both sides are lowered, so a stored value that still holds capitals matches too. The first
  // match wins. The pointer refers into the collection's vector, so it must not be kept across an
  // insert into or a removal from "users".
  for (auto& u : store.collection("users").items)
    if (lower(u.getString(key)) == lower(value)) return &u;
  return nullptr;
}

// Text as the panel stores it.
std::string stored(Store& store, const std::string& value) { return lowerCasesUsers(store) ? lower(value) : value; }

// Runs `handler` on the user whose extRelationId is the route's first
// placeholder (already percent-decoded by the router).
Handler onUser(std::function<Response(Ctx&, Json&)> handler) {
  // The handler is moved into the closure, so it lives as long as the route does. The user is
  // looked up again for each request, and an unknown one is answered with 404 before the handler
  // runs.
  return [handler = std::move(handler)](Ctx& c) {
    Json* user = findUser(c.store, "extRelationId", c.param(0));
    if (!user) return notFound("User");
    return handler(c, *user);
  };
}

// Accepts exactly one "@" with at least one character on each side, and no spaces. So "a@b"
// passes, while "@b", "a@" and "a@b@c" do not. A dot in the domain is not asked for.
bool plausibleEmail(const std::string& email) {
  auto at = email.find('@');
  return at != std::string::npos && at > 0 && at + 1 < email.size() && email.find('@', at + 1) == std::string::npos &&
         email.find(' ') == std::string::npos;
}

// Answers with a fresh 48-digit hexadecimal token, given both alone and inside a URL. Kind "login"
// yields baseURL + "/login?token=...". The kind is pasted in as it stands, so it may contain a
// slash.
Json tokenAnswer(Ctx& c, std::string_view kind) {
  Json out = Json::object();
  std::string token = randomString(48, "0123456789abcdef");
  out["token"] = token;
  out["url"] = c.baseURL() + "/" + std::string(kind) + "?token=" + token;
  return out;
}

}  // namespace

void registerAccountRoutes(Router& r) {
  r.add("POST", "/users", [](Ctx& c) {
    Validator v(c);
    auto name = v.requiredString("name");
    auto email = v.requiredString("email");
    auto ext = v.requiredString("extRelationId");
    if (email && !plausibleEmail(*email)) v.fail("email", "The email must be a valid email address.");
    if (email && findUser(c.store, "email", *email)) v.fail("email", "The email has already been taken.");
    if (ext && findUser(c.store, "extRelationId", *ext))
      v.fail("extRelationId", "The extRelationId has already been taken.");
    // Errors are gathered up to here so that one answer can name several fields. The optionals may
    // be dereferenced only after this check, because a missing required field leaves its optional
    // empty.
    if (!v.ok()) return v.response();
    Json user = Json::object();
    user["name"] = *name;
    // Goes through stored(), as the relation ID does, so the saved text follows the same case rule
    // as findUser. The answer shows the text as saved, not as sent.
    user["email"] = stored(c.store, *email);
    user["extRelationId"] = stored(c.store, *ext);
    user["enabled"] = true;
    user["created"] = nowTimestamp();
    // Copied instead of reading the clock a second time, so both timestamps of a new user are
    // equal.
    user["updated"] = user["created"];
    return dataResponse(publicView(c.store.insert("users", std::move(user))), 201);
  });
  r.add("GET", "/users/{ext}/byExtRelation", onUser([](Ctx&, Json& u) { return dataResponse(publicView(u)); }));
  r.add("PUT", "/users/{ext}/byExtRelation", onUser([](Ctx& c, Json& u) {
          Validator v(c);
          auto name = v.optionalString("name");
          auto email = v.optionalString("email");
          if (email && !plausibleEmail(*email)) v.fail("email", "The email must be a valid email address.");
          if (email) {
            Json* other = findUser(c.store, "email", *email);
            // Sending a user's present address again finds that same user. Only a match with a
            // different id counts as taken.
            if (other && other->getInt("id") != u.getInt("id")) v.fail("email", "The email has already been taken.");
          }
          if (!v.ok()) return v.response();
          // A name or email that is absent or empty leaves the stored value as it was. The
          // relation ID is not read here, so this route cannot change it.
          if (name && !name->empty()) u["name"] = *name;
          if (email && !email->empty()) u["email"] = stored(c.store, *email);
          u["updated"] = nowTimestamp();
          return dataResponse(publicView(u));
        }));
  r.add("DELETE", "/users/{ext}/byExtRelation", onUser([](Ctx& c, Json& u) {
          // The id is copied first because u refers into the "users" collection and is no longer
          // valid once the user has been removed below.
          int64_t id = u.getInt("id");
          // The user's SSH keys are dropped together with the user, so no key is left with a
          // userId that points nowhere.
          std::erase_if(c.store.collection("sshKeys").items, [&](const Json& k) { return k.getInt("userId") == id; });
          c.store.remove("users", id);
          return noContent();
        }));
  r.add("POST", "/users/{ext}/byExtRelation/resetPassword", onUser([](Ctx&, Json& u) {
          std::string password = randomString(16);
          // Overwrites the password of an earlier reset; the same text is handed back in the
          // answer.
          u["_password"] = password;
          Json out = Json::object();
          out["password"] = password;
          return dataResponse(std::move(out));
        }));
  r.add("POST", "/users/{ext}/authenticationTokens",
        onUser([](Ctx& c, Json&) { return dataResponse(tokenAnswer(c, "login")); }));
  r.add("POST", "/users/{ext}/serverAuthenticationTokens/{serverId}", onUser([](Ctx& c, Json&) {
          // Placeholder 0 is the user's relation ID, so the server is number 1. An unknown user is
          // reported before an unknown server.
          if (!c.store.find("servers", c.id(1))) return notFound("Server");
          // For server 7 the kind is "server/7", which gives a URL ending in
          // "/server/7?token=...".
          return dataResponse(tokenAnswer(c, "server/" + c.param(1)));
        }));

  r.add("POST", "/ssh_keys", [](Ctx& c) {
    Validator v(c);
    auto userId = v.requiredInt("userId");
    auto name = v.requiredString("name");
    auto publicKey = v.requiredString("publicKey");
    if (userId && !c.store.find("users", *userId)) v.fail("userId", "The selected userId is invalid.");
    // Declared outside the block because the record built after validation needs it as well.
    std::string type;
    if (publicKey) {
      auto space = publicKey->find(' ');
      // "ssh-ed25519 AAAA" gives the type "ssh-ed25519". Without a space, substr takes the whole
      // text, and the npos test below then refuses the key.
      type = publicKey->substr(0, space);
      bool known = type.starts_with("ssh-") || type.starts_with("ecdsa-") || type.starts_with("sk-");
      // The last condition refuses a text that ends right after the space, such as "ssh-rsa ". The
      // key data itself is not decoded.
      if (!known || space == std::string::npos || space + 1 >= publicKey->size())
        v.fail("publicKey", "The publicKey must be a valid SSH public key.");
    }
    if (!v.ok()) return v.response();
    Json key = Json::object();
    key["name"] = *name;
    key["type"] = type;
    key["publicKey"] = *publicKey;
    key["enabled"] = true;
    key["userId"] = *userId;
    key["created"] = nowTimestamp();
    key["updated"] = key["created"];
    return dataResponse(publicView(c.store.insert("sshKeys", std::move(key))), 201);
  });
  r.add("GET", "/ssh_keys/{id}",
        onObject("sshKeys", "SSH key", [](Ctx&, Json& k) { return dataResponse(publicView(k)); }));
  r.add("DELETE", "/ssh_keys/{id}", onObject("sshKeys", "SSH key", [](Ctx& c, Json& k) {
          // k refers to the record being removed and must not be used after this call.
          c.store.remove("sshKeys", k.getInt("id"));
          return noContent();
        }));
  r.add("GET", "/ssh_keys/user/{userId}", [](Ctx& c) {
    // Tells an unknown user, answered with 404, from a known user without keys, who gets an empty
    // page.
    if (!c.store.find("users", c.id(0))) return notFound("User");
    return paginate(c, filterBy(c.store, "sshKeys", "userId", c.id(0)));
  });
}

}  // namespace mq::fake
