// The typed calls of the servers family against a local server: the request
// each one sends (method, path, query), a text identifier kept inside its one
// path segment, and how an answer ends: its record, a DecodeError when it
// does not decode, an API error (404 still recognisable) when the panel says
// no, or success where the answer is not read.
#include "client/server.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "calls.h"

namespace {

using mq::Context;
using mq::Error;
using mq::client::APIError;
using mq::client::Client;
using mqtest::TestServer;

// How a call ended.
enum class Outcome { Ok, Decode, NotFound, OtherAPIError };

// Asks for decode errors first, then for a 404. Whatever is left becomes OtherAPIError, including
// an error for which As<APIError>() gives null.
Outcome Classify(const Error& err) {
  if (mq::client::IsDecodeError(err)) return Outcome::Decode;
  const auto* api = err.As<APIError>();
  if (api != nullptr && api->IsNotFound()) return Outcome::NotFound;
  return Outcome::OtherAPIError;
}
// A result that holds a value is Ok whatever the value, so the cases check the contents in their
// own lambdas. The Error overload must stay above this template: argument-dependent lookup at
// instantiation does not search this unnamed namespace.
template <class T>
Outcome Classify(const mq::Result<T>& r) {
  return r ? Outcome::Ok : Classify(r.error());
}
Outcome Classify(const mq::Status& s) { return s ? Outcome::Ok : Classify(s.error()); }

// One server and one client serve all cases in turn. Each case replaces the reply, makes its call,
// and then compares the outcome and the newest recorded request.
TEST(ServerCalls, RequestsAndOutcomes) {
  TestServer srv;
  auto made = mqtest::ClientOf(srv);
  ASSERT_TRUE(made);
  const Client& c = *made;
  const Context ctx;

  const std::string server = R"({"data":{"id":7,"uuid":"u-7","name":"web","hostname":"web.example"}})";
  // Page 1 of 1, so a list call has no further page to fetch and stays within the one request each
  // case allows. ListServers gets this page too and must accept it, although the item is written
  // as a backup.
  const std::string page = R"({"current_page":1,"last_page":1,"data":[{"id":3,"type":"daily","created":"t"}]})";
  struct Case {
    const char* name;
    int status;
    std::string body;
    // Makes the request and returns its outcome. The client comes as an argument; the context is
    // captured by reference and must outlive the table.
    std::function<Outcome(const Client&)> call;
    std::string request;  // method and target as sent
    Outcome want;
  };
  // The power rows show how a text identifier is encoded. In "../../2/power/boot" each slash
  // becomes %2F and the dots stay as they are, since the text is then one segment:
  // "..%2F..%2F2%2Fpower%2Fboot". A word that is just ".." would be a parent segment by itself, so
  // there the dots are encoded too, as "%2E%2E".
  const std::vector<Case> cases = {
      {"get: the record", 200, server,
       [&](const Client& cl) {
         // The result is tested before the record is read, because a failed call has no record.
         auto r = mq::client::GetServer(cl, ctx, 7);
         EXPECT_TRUE(r && r->ID == 7 && r->Hostname == "web.example");
         return Classify(r);
       },
       "GET /api/v1/servers/7", Outcome::Ok},
      {"get: an answer that is not the record", 200, R"({"data":{"id":"seven"}})",
       [&](const Client& cl) { return Classify(mq::client::GetServer(cl, ctx, 7)); }, "GET /api/v1/servers/7",
       Outcome::Decode},
      {"get: not found", 404, R"({"message":"gone"})",
       [&](const Client& cl) { return Classify(mq::client::GetServer(cl, ctx, 7)); }, "GET /api/v1/servers/7",
       Outcome::NotFound},
      {"check: the answer is not read", 200, "not json",
       [&](const Client& cl) { return Classify(mq::client::CheckServer(cl, ctx, 7)); }, "GET /api/v1/servers/7",
       Outcome::Ok},
      {"check: not found", 404, "", [&](const Client& cl) { return Classify(mq::client::CheckServer(cl, ctx, 7)); },
       "GET /api/v1/servers/7", Outcome::NotFound},
      {"delete: at once", 204, "", [&](const Client& cl) { return Classify(mq::client::DeleteServer(cl, ctx, 7)); },
       "DELETE /api/v1/servers/7?delay=0", Outcome::Ok},
      {"power: a word stays one segment", 200, "",
       [&](const Client& cl) { return Classify(mq::client::PowerServer(cl, ctx, 1, "../../2/power/boot")); },
       "POST /api/v1/servers/1/power/..%2F..%2F2%2Fpower%2Fboot", Outcome::Ok},
      {"power: dots alone cannot climb", 200, "",
       [&](const Client& cl) { return Classify(mq::client::PowerServer(cl, ctx, 1, "..")); },
       "POST /api/v1/servers/1/power/%2E%2E", Outcome::Ok},
      {"power: panel refuses", 422, R"({"errors":{"action":["bad"]}})",
       [&](const Client& cl) { return Classify(mq::client::PowerServer(cl, ctx, 1, "boot")); },
       "POST /api/v1/servers/1/power/boot", Outcome::OtherAPIError},
      {"reset: the password", 200, R"({"data":{"password":"pw"}})",
       [&](const Client& cl) {
         // The result has two levels: the outer one tells whether the panel accepted the reset,
         // the inner optional whether its answer gave a password. A refusal, as in the 500 row,
         // fails the outer level.
         auto r = mq::client::ResetServerPassword(cl, ctx, 4, {"root"});
         EXPECT_TRUE(r && r->has_value() && (*r)->Password == "pw");
         return Classify(r);
       },
       "POST /api/v1/servers/4/resetPassword", Outcome::Ok},
      {"reset: an unreadable answer is no error", 200, "<html>",
       [&](const Client& cl) {
         // Classify looks at the outer level only, so the missing password has to be checked here.
         auto r = mq::client::ResetServerPassword(cl, ctx, 4, {"root"});
         EXPECT_TRUE(r && !r->has_value());
         return Classify(r);
       },
       "POST /api/v1/servers/4/resetPassword", Outcome::Ok},
      {"reset: an empty answer is no error", 204, "",
       [&](const Client& cl) {
         // For a 204 with an empty body Reply sets neither body nor Content-Type, so this case has
         // nothing at all to decode.
         auto r = mq::client::ResetServerPassword(cl, ctx, 4, {"root"});
         EXPECT_TRUE(r && !r->has_value());
         return Classify(r);
       },
       "POST /api/v1/servers/4/resetPassword", Outcome::Ok},
      {"reset: panel refuses", 500, "boom",
       [&](const Client& cl) { return Classify(mq::client::ResetServerPassword(cl, ctx, 4, {"root"})); },
       "POST /api/v1/servers/4/resetPassword", Outcome::OtherAPIError},
      {"backups: listed by server, query kept", 200, page,
       [&](const Client& cl) {
         // The size is tested before the item is read, so an empty list fails the check instead of
         // reading past the end.
         auto r = mq::client::ListServerBackups(cl, ctx, 5, "results=25");
         EXPECT_TRUE(r && r->size() == 1 && (*r)[0].Type == "daily");
         return Classify(r);
       },
       "GET /api/v1/backups/server/5?results=25", Outcome::Ok},
      {"servers by user: items that are not servers", 200, R"({"current_page":1,"last_page":1,"data":[{"id":[]}]})",
       [&](const Client& cl) { return Classify(mq::client::ListServersByUser(cl, ctx, 9, "results=300")); },
       "GET /api/v1/servers/user/9?results=300", Outcome::Decode},
      {"servers: without a query the path ends at its last segment", 200, page,
       [&](const Client& cl) { return Classify(mq::client::ListServers(cl, ctx, "")); }, "GET /api/v1/servers",
       Outcome::Ok},
      {"backup plan in the path", 200, "",
       [&](const Client& cl) { return Classify(mq::client::SetServerBackupPlan(cl, ctx, 7, 0)); },
       "PUT /api/v1/servers/7/backups/plan/0", Outcome::Ok},
  };
  for (const auto& tc : cases) {
    srv.Reply(tc.status, tc.body);
    // The server keeps the requests of earlier cases, so the count is taken before the call.
    // Exactly one more must be there afterwards: a retry or a second page would fail the case.
    const size_t before = srv.seen().size();
    // Not fatal, so the request is still checked when the outcome is wrong.
    EXPECT_EQ(tc.call(c), tc.want) << tc.name;
    // One copy for both checks below, so that the size and the last entry belong to the same
    // state.
    const auto seen = srv.seen();
    ASSERT_EQ(seen.size(), before + 1) << tc.name;
    // Joined with a space to match the row, as in "DELETE /api/v1/servers/7?delay=0". The body
    // sent is not compared.
    EXPECT_EQ(seen.back().method + " " + seen.back().target, tc.request) << tc.name;
  }
}

}  // namespace
