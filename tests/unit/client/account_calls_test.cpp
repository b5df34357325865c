// The typed calls of the accounts family against a local server: the request
// each one sends (text identifiers escaped into one path segment), and what
// becomes of a 404 and of an answer that is not the call's record.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "calls.h"
#include "client/account.h"

namespace {

using mq::Context;
using mq::Error;
using namespace mq::client;
using mqtest::Answering;

// What the caller may read of an answer that arrived but is not the record.
enum class Answer {
  Record,    // the record, or a DecodeError
  MaybeOne,  // the record when it decodes, else nothing (no error)
  Unread,    // only whether the request succeeded
};

// A call's outcome, whatever its result type.
struct Outcome {
  std::optional<Error> err;
  bool hasValue = false;
};
template <class T>
Outcome Of(const mq::Result<T>& r) {
  if (!r) return {r.error(), false};
  return {std::nullopt, true};
}
template <class T>
Outcome Of(const mq::Result<std::optional<T>>& r) {
  if (!r) return {r.error(), false};
  return {std::nullopt, r->has_value()};
}
Outcome Of(const mq::Status& s) {
  if (!s) return {s.error(), false};
  return {};
}

struct Call {
  const char* name;
  std::function<Outcome(const Client&)> run;
  std::string method;
  std::string target;  // as it reaches the panel
  std::string body;    // the request body sent
  Answer answer;
};

std::vector<Call> Calls() {
  const Context ctx;
  return {
      {"get key", [ctx](const Client& c) { return Of(GetSSHKey(c, ctx, 7)); }, "GET", "/api/v1/ssh_keys/7", "",
       Answer::Record},
      {"create key",
       [ctx](const Client& c) {
         return Of(CreateSSHKey(c, ctx, {3, "k", "ssh-ed25519 AAAA"}));
       },
       "POST", "/api/v1/ssh_keys", R"({"userId":3,"name":"k","publicKey":"ssh-ed25519 AAAA"})", Answer::Record},
      {"delete key", [ctx](const Client& c) { return Of(DeleteSSHKey(c, ctx, 7)); }, "DELETE", "/api/v1/ssh_keys/7",
       "", Answer::Unread},
      {"list keys", [ctx](const Client& c) { return Of(ListUserSSHKeys(c, ctx, 3, "results=5")); }, "GET",
       "/api/v1/ssh_keys/user/3?results=5", "", Answer::Record},
      {"get user", [ctx](const Client& c) { return Of(GetUser(c, ctx, "cust/3 alpha?x#y")); }, "GET",
       "/api/v1/users/cust%2F3%20alpha%3Fx%23y/byExtRelation", "", Answer::Record},
      {"get user: dots cannot climb", [ctx](const Client& c) { return Of(GetUser(c, ctx, "..")); }, "GET",
       "/api/v1/users/%2E%2E/byExtRelation", "", Answer::Record},
      {"create user",
       [ctx](const Client& c) {
         return Of(CreateUser(c, ctx, {"n", "a@b", "cust/3"}));
       },
       "POST", "/api/v1/users", R"({"name":"n","email":"a@b","extRelationId":"cust/3"})", Answer::Record},
      {"modify user",
       [ctx](const Client& c) {
         return Of(ModifyUser(c, ctx, "cust/3", {"", "a@b"}));
       },
       "PUT", "/api/v1/users/cust%2F3/byExtRelation", R"({"email":"a@b"})", Answer::Record},
      {"delete user", [ctx](const Client& c) { return Of(DeleteUser(c, ctx, "cust/3")); }, "DELETE",
       "/api/v1/users/cust%2F3/byExtRelation", "", Answer::Unread},
      {"reset password", [ctx](const Client& c) { return Of(ResetUserPassword(c, ctx, "cust/3")); }, "POST",
       "/api/v1/users/cust%2F3/byExtRelation/resetPassword", "", Answer::Unread},
      {"user token", [ctx](const Client& c) { return Of(GenerateUserAuthToken(c, ctx, "cust/3")); }, "POST",
       "/api/v1/users/cust%2F3/authenticationTokens", "", Answer::MaybeOne},
      {"server token", [ctx](const Client& c) { return Of(GenerateUserServerAuthToken(c, ctx, "cust/3", 12)); },
       "POST", "/api/v1/users/cust%2F3/serverAuthenticationTokens/12", "", Answer::MaybeOne},
  };
}

TEST(AccountCalls, SendTheirRequestAndReadTheRecord) {
  for (const auto& call : Calls()) {
    SCOPED_TRACE(call.name);
    // Decodes as every record of the family (a list call reads "data" as
    // its items).
    Answering panel(200,
                    call.name == std::string("list keys") ? R"({"data":[{"id":1},{"id":2}]})"
                                                          : R"({"data":{"id":1,"token":"t"}})",
                    "tok");
    ASSERT_TRUE(panel.client);
    Outcome o = call.run(*panel.client);
    ASSERT_FALSE(o.err) << o.err->message();
    EXPECT_EQ(o.hasValue, call.answer != Answer::Unread);
    mqtest::ExpectOneRequest(panel.srv, call.method, call.target, call.body);
  }
}

TEST(AccountCalls, NotFoundStaysAnAPIErrorAndUndecodableAnswersFollowTheCall) {
  for (const auto& call : Calls()) {
    SCOPED_TRACE(call.name);
    Answering panel(404, R"({"message":"gone"})", "tok");
    ASSERT_TRUE(panel.client);
    Outcome o = call.run(*panel.client);
    ASSERT_TRUE(o.err);
    const auto* api = o.err->As<APIError>();
    ASSERT_NE(api, nullptr) << o.err->message();
    EXPECT_TRUE(api->IsNotFound());
    EXPECT_FALSE(IsDecodeError(*o.err));

    for (const char* body : {"not json", R"({"data":"a text"})"}) {
      SCOPED_TRACE(body);
      panel.srv.Reply(200, body);
      o = call.run(*panel.client);
      switch (call.answer) {
        case Answer::Record:
          ASSERT_TRUE(o.err);
          EXPECT_TRUE(IsDecodeError(*o.err)) << o.err->message();
          EXPECT_EQ(o.err->As<APIError>(), nullptr);
          break;
        case Answer::MaybeOne:
          EXPECT_FALSE(o.err) << o.err->message();
          EXPECT_FALSE(o.hasValue);
          break;
        case Answer::Unread: EXPECT_FALSE(o.err) << o.err->message(); break;
      }
    }
  }
  // A token call answered with no body at all (204) has no token either.
  Answering empty(204, "", "tok");
  ASSERT_TRUE(empty.client);
  auto token = GenerateUserAuthToken(*empty.client, Context(), "u");
  ASSERT_TRUE(token.ok()) << token.error().message();
  EXPECT_FALSE(token->has_value());
}

}  // namespace
