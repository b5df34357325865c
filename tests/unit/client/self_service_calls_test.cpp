// The self-service calls: the request each sends (method, path, body), and
// how an answer becomes the call's result.
#include "client/self_service.h"

#include <gtest/gtest.h>

#include <functional>

#include "calls.h"

namespace {

using mq::Context;
using mq::Status;
using namespace mq::client;
using mqtest::Answering;
using mqtest::StatusOf;

// One row of the table. `send` makes the call and reduces its result to a Status, so that calls
// with and without a record share one signature; the remaining fields are what the server must
// have received.
struct Call {
  // Shown with each failure, and also compared with "list currencies" in the loop to choose the
  // answer, so renaming that row changes what the server sends back.
  const char* name;
  std::function<Status(const Client&)> send;
  const char* method;
  const char* target;  // below the API root
  // Empty for the calls that pass only IDs or a query; the others expect their record as JSON
  // text.
  const char* body;
};

// Where a path carries several IDs the row gives them different values, so that a swap changes the
// target: 1, 2, 3 must come out as byUser/1/group/2/resourcePack/3.
const Call kCalls[] = {
    {"create credit",
     [](const Client& c) {
       // The members are given by position: 12.5 must arrive as amount, "EUR" as currencyCode and
       // 7 as userId.
       return StatusOf(CreateSelfServiceCredit(c, Context(), {12.5, "EUR", 7}));
     },
     "POST", "/selfService/credit", R"({"amount":12.5,"currencyCode":"EUR","userId":7})"},
    {"cancel credit", [](const Client& c) { return CancelSelfServiceCredit(c, Context(), 9); }, "DELETE",
     "/selfService/credit/9", ""},
    {"list currencies",
     [](const Client& c) { return StatusOf(ListSelfServiceCurrencies(c, Context(), "results=25")); }, "GET",
     "/selfService/currencies?results=25", ""},
    {"get pack", [](const Client& c) { return StatusOf(GetSelfServiceResourcePack(c, Context(), 4)); }, "GET",
     "/selfService/resourcePack/4", ""},
    {"create pack",
     [](const Client& c) {
       // By position again: the 2 must arrive as userId and the 3 as packId. Both are plain
       // numbers, so only the body shows whether they were swapped.
       return StatusOf(CreateSelfServiceResourcePack(c, Context(), {"starter", 2, 3}));
     },
     "POST", "/selfService/resourcePack", R"({"name":"starter","userId":2,"packId":3})"},
    {"update pack",
     [](const Client& c) {
       // The 4 goes into the path alone; the record after it makes the body, with 5 as its packId.
       return UpdateSelfServiceResourcePack(c, Context(), 4, {"big", 2, 5});
     },
     "PUT", "/selfService/resourcePack/4", R"({"name":"big","userId":2,"packId":5})"},
    {"delete pack", [](const Client& c) { return DeleteSelfServiceResourcePack(c, Context(), 4); }, "DELETE",
     "/selfService/resourcePack/4", ""},
    {"suspend pack servers", [](const Client& c) { return SuspendResourcePackServers(c, Context(), 6); }, "POST",
     "/selfService/resourcePack/6/servers/suspend", ""},
    {"unsuspend pack servers", [](const Client& c) { return UnsuspendResourcePackServers(c, Context(), 6); }, "POST",
     "/selfService/resourcePack/6/servers/unsuspend", ""},
    {"delete pack servers", [](const Client& c) { return DeleteResourcePackServers(c, Context(), 6); }, "DELETE",
     "/selfService/resourcePack/6/servers", ""},
    {"set hourly pack", [](const Client& c) { return SetSelfServiceHourlyResourcePack(c, Context(), 1, 2, 3); },
     "PUT", "/selfService/hourlyResourcePack/byUser/1/group/2/resourcePack/3", ""},
    // The link's members go out in sorted key order, whatever the order of
    // the IDs in the call.
    {"create hourly group profile",
     [](const Client& c) {
       // Designated initializers must follow the order in which the struct declares its members,
       // so these cannot be rearranged freely.
       return CreateHourlyGroupProfile(c, Context(), {.GroupID = 4, .ProfileID = 5, .UserID = 3});
     },
     "POST", "/selfService/hourlyGroupProfile", R"({"groupId":4,"profileId":5,"userId":3})"},
    {"delete hourly group profile", [](const Client& c) { return DeleteHourlyGroupProfile(c, Context(), 3, 4, 5); },
     "DELETE", "/selfService/hourlyGroupProfile/3/4/5", ""},
    {"create resource group profile",
     [](const Client& c) {
       // The same three IDs as in the hourly row, so only the path tells the two requests apart.
       return CreateResourceGroupProfile(c, Context(), {.GroupID = 4, .ProfileID = 5, .UserID = 3});
     },
     "POST", "/selfService/resourceGroupProfile", R"({"groupId":4,"profileId":5,"userId":3})"},
    {"delete resource group profile",
     [](const Client& c) { return DeleteResourceGroupProfile(c, Context(), 3, 4, 5); }, "DELETE",
     "/selfService/resourceGroupProfile/3/4/5", ""},
    {"usage", [](const Client& c) { return StatusOf(GetSelfServiceUsage(c, Context(), 1, 2)); }, "GET",
     "/selfService/usage/byUser/1/group/2", ""},
    {"report", [](const Client& c) { return StatusOf(GetSelfServiceReport(c, Context(), 1, 2)); }, "GET",
     "/selfService/report/byUser/1/group/2", ""},
    {"hourly stats", [](const Client& c) { return StatusOf(GetSelfServiceHourlyStats(c, Context(), 1, 2)); }, "GET",
     "/selfService/hourlyStats/byUser/1/group/2", ""},
};

// Gives each row an `Answering` of its own, so the one request that is checked cannot stem from an
// earlier row.
TEST(SelfServiceCalls, RequestOfEachCall) {
  for (const auto& call : kCalls) {
    SCOPED_TRACE(call.name);
    // Every call reads its record from this answer (the list an empty
    // collection), or ignores it.
    const bool list = std::string_view(call.name) == "list currencies";
    // The empty object has to be accepted as a record, since the calls that return one must also
    // end in success here: absent members are no error.
    Answering panel(200, list ? R"({"data":[]})" : R"({"data":{}})");
    // A fatal check leaves the whole test, so the rows after a failure here are not run. It has to
    // come before the client is dereferenced.
    ASSERT_TRUE(panel.client);
    Status s = call.send(*panel.client);
    // Checked before the status, so that a wrong request is reported even when the call failed.
    // The row's target lacks the root: "/selfService/credit/9" is expected as
    // "/api/v1/selfService/credit/9".
    mqtest::ExpectOneRequest(panel.srv, call.method, std::string("/api/v1") + call.target, call.body);
    // The message is evaluated only when the check fails, so error() is not called on a success.
    EXPECT_TRUE(s.ok()) << s.error().message();
  }
}

// A 404 stays an API error the caller can recognise; an answer that arrived
// but is not the record is a DecodeError; the raw figures and the calls that
// do not read their answer take any body.
TEST(SelfServiceCalls, AnswersAndTheirErrors) {
  // Each row sets exactly one of the three flags.
  struct Case {
    const char* name;
    int status;
    const char* body;
    bool ok, notFound, decodeError;
  } cases[] = {
      {"record", 200, R"({"data":{"id":4,"name":"starter","userId":2,"packId":3}})", true, false, false},
      {"not found", 404, R"({"message":"gone"})", false, true, false},
      {"not json", 200, "<html>", false, false, true},
      {"wrong shape", 200, R"({"data":{"id":"four"}})", false, false, true},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    Answering panel(tc.status, tc.body);
    ASSERT_TRUE(panel.client);
    auto pack = GetSelfServiceResourcePack(*panel.client, Context(), 4);
    // Fatal, because the lines below read either the record or the error, and only one of them is
    // there.
    ASSERT_EQ(pack.ok(), tc.ok);
    if (tc.ok) {
      EXPECT_EQ(pack->ID, 4);
      EXPECT_EQ(pack->Name, "starter");
      EXPECT_EQ(pack->UserID, 2);
      EXPECT_EQ(pack->PackID, 3);
      continue;
    }
    const auto* api = pack.error().As<APIError>();
    // Compares two truth values, so it also demands that the decode rows are not taken for a 404,
    // just as the next line demands that the 404 is not taken for a decode error.
    EXPECT_EQ(api != nullptr && api->IsNotFound(), tc.notFound);
    EXPECT_EQ(IsDecodeError(pack.error()), tc.decodeError);
  }

  // The body that made the pack a decode error above: the report must hand it back unchanged, and
  // the update must still succeed.
  Answering html(200, "<html>");
  ASSERT_TRUE(html.client);
  auto report = GetSelfServiceReport(*html.client, Context(), 1, 2);
  ASSERT_TRUE(report.ok()) << report.error().message();
  EXPECT_EQ(*report, "<html>");
  Status updated = UpdateSelfServiceResourcePack(*html.client, Context(), 4, {"n", 1, 2});
  EXPECT_TRUE(updated.ok());
}

}  // namespace
