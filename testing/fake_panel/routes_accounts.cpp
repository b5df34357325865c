// Users (addressed by their external relation ID), SSH keys and tokens.
#include "testing/fake_panel/handlers.h"

namespace mq::fake {

namespace {

// Runs `handler` on the user whose extRelationId is the route's first
// placeholder (already percent-decoded by the router).
Handler onUser(std::function<Response(Ctx&, Json&)> handler) {
  return [handler = std::move(handler)](Ctx& c) {
    Json* user = findBy(c.store, "users", "extRelationId", Json(c.param(0)));
    if (!user) return notFound("User");
    return handler(c, *user);
  };
}

bool plausibleEmail(const std::string& email) {
  auto at = email.find('@');
  return at != std::string::npos && at > 0 && at + 1 < email.size() &&
         email.find('@', at + 1) == std::string::npos && email.find(' ') == std::string::npos;
}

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
    if (email && findBy(c.store, "users", "email", Json(*email)))
      v.fail("email", "The email has already been taken.");
    if (ext && findBy(c.store, "users", "extRelationId", Json(*ext)))
      v.fail("extRelationId", "The extRelationId has already been taken.");
    if (!v.ok()) return v.response();
    Json user = Json::object();
    user["name"] = *name;
    user["email"] = *email;
    user["extRelationId"] = *ext;
    user["enabled"] = true;
    user["created"] = nowTimestamp();
    user["updated"] = user["created"];
    return dataResponse(publicView(c.store.insert("users", std::move(user))), 201);
  });
  r.add("GET", "/users/{ext}/byExtRelation", onUser([](Ctx&, Json& u) {
          return dataResponse(publicView(u));
        }));
  r.add("PUT", "/users/{ext}/byExtRelation", onUser([](Ctx& c, Json& u) {
          Validator v(c);
          auto name = v.optionalString("name");
          auto email = v.optionalString("email");
          if (email && !plausibleEmail(*email)) v.fail("email", "The email must be a valid email address.");
          if (email) {
            Json* other = findBy(c.store, "users", "email", Json(*email));
            if (other && other->getInt("id") != u.getInt("id"))
              v.fail("email", "The email has already been taken.");
          }
          if (!v.ok()) return v.response();
          if (name && !name->empty()) u["name"] = *name;
          if (email && !email->empty()) u["email"] = *email;
          u["updated"] = nowTimestamp();
          return dataResponse(publicView(u));
        }));
  r.add("DELETE", "/users/{ext}/byExtRelation", onUser([](Ctx& c, Json& u) {
          int64_t id = u.getInt("id");
          std::erase_if(c.store.collection("sshKeys").items,
                        [&](const Json& k) { return k.getInt("userId") == id; });
          c.store.remove("users", id);
          return noContent();
        }));
  r.add("POST", "/users/{ext}/byExtRelation/resetPassword", onUser([](Ctx&, Json& u) {
          std::string password = randomString(16);
          u["_password"] = password;
          Json out = Json::object();
          out["password"] = password;
          return dataResponse(std::move(out));
        }));
  r.add("POST", "/users/{ext}/authenticationTokens", onUser([](Ctx& c, Json&) {
          return dataResponse(tokenAnswer(c, "login"));
        }));
  r.add("POST", "/users/{ext}/serverAuthenticationTokens/{serverId}", onUser([](Ctx& c, Json&) {
          if (!c.store.find("servers", c.id(1))) return notFound("Server");
          return dataResponse(tokenAnswer(c, "server/" + c.param(1)));
        }));

  r.add("POST", "/ssh_keys", [](Ctx& c) {
    Validator v(c);
    auto userId = v.requiredInt("userId");
    auto name = v.requiredString("name");
    auto publicKey = v.requiredString("publicKey");
    if (userId && !c.store.find("users", *userId)) v.fail("userId", "The selected userId is invalid.");
    std::string type;
    if (publicKey) {
      auto space = publicKey->find(' ');
      type = publicKey->substr(0, space);
      bool known = type.starts_with("ssh-") || type.starts_with("ecdsa-") || type.starts_with("sk-");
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
  r.add("GET", "/ssh_keys/{id}", onObject("sshKeys", "SSH key", [](Ctx&, Json& k) {
          return dataResponse(publicView(k));
        }));
  r.add("DELETE", "/ssh_keys/{id}", onObject("sshKeys", "SSH key", [](Ctx& c, Json& k) {
          c.store.remove("sshKeys", k.getInt("id"));
          return noContent();
        }));
  r.add("GET", "/ssh_keys/user/{userId}", [](Ctx& c) {
    if (!c.store.find("users", c.id(0))) return notFound("User");
    return paginate(c, filterBy(c.store, "sshKeys", "userId", c.id(0)));
  });
}

}  // namespace mq::fake
