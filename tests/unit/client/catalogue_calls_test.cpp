// The catalogue family's typed calls: each sends one GET to its own path and
// query, decodes the record, and keeps a failed request apart from an answer
// that does not decode.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "calls.h"
#include "client/catalogue.h"
#include "client/client.h"

namespace {

using mq::Context;
using mq::Status;
using namespace mq::client;
using mqtest::Answering;
using mqtest::HttpRequest;
using mqtest::HttpResponse;
using mqtest::StatusOf;
using mqtest::TestServer;

using Call = std::function<Status(const Client&)>;

struct CallCase {
  const char* name;
  Call call;
  const char* target;  // as the panel sees it
  bool list;           // the answer's data is an array
};

// A minimal answer the call accepts.
const char* Accepted(const CallCase& cs) { return cs.list ? R"({"data":[]})" : R"({"data":{"id":1}})"; }

std::vector<CallCase> Calls() {
  const Context ctx;
  const bool one = false, many = true;
  return {
      {"GetHypervisor", [=](const Client& c) { return StatusOf(GetHypervisor(c, ctx, 4)); },
       "/api/v1/compute/hypervisors/4", one},
      {"ListHypervisors", [=](const Client& c) { return StatusOf(ListHypervisors(c, ctx, "results=300")); },
       "/api/v1/compute/hypervisors?results=300", many},
      {"GetHypervisorGroup", [=](const Client& c) { return StatusOf(GetHypervisorGroup(c, ctx, 5)); },
       "/api/v1/compute/hypervisors/groups/5", one},
      {"ListHypervisorGroups", [=](const Client& c) { return StatusOf(ListHypervisorGroups(c, ctx, "results=2")); },
       "/api/v1/compute/hypervisors/groups?results=2", many},
      {"ListHypervisorGroupResources",
       [=](const Client& c) { return StatusOf(ListHypervisorGroupResources(c, ctx, 6, "results=300")); },
       "/api/v1/compute/hypervisors/groups/6/resources?results=300", many},
      {"GetPackage", [=](const Client& c) { return StatusOf(GetPackage(c, ctx, 7)); }, "/api/v1/packages/7", one},
      {"ListPackages", [=](const Client& c) { return StatusOf(ListPackages(c, ctx, "results=300")); },
       "/api/v1/packages?results=300", many},
      {"ListPackageTemplates",
       [=](const Client& c) { return StatusOf(ListPackageTemplates(c, ctx, 8, "results=300")); },
       "/api/v1/media/templates/fromServerPackageSpec/8?results=300", many},
      // Without a query the path ends at its last segment.
      {"ListPackageTemplatesNoQuery", [=](const Client& c) { return StatusOf(ListPackageTemplates(c, ctx, 8, "")); },
       "/api/v1/media/templates/fromServerPackageSpec/8", many},
      {"GetISO", [=](const Client& c) { return StatusOf(GetISO(c, ctx, 9)); }, "/api/v1/media/iso/9", one},
      {"GetDNSService", [=](const Client& c) { return StatusOf(GetDNSService(c, ctx, 10)); },
       "/api/v1/dns/services/10", one},
      {"GetQueueItem", [=](const Client& c) { return StatusOf(GetQueueItem(c, ctx, -11)); }, "/api/v1/queue/-11",
       one},
  };
}

TEST(CatalogueCalls, EachCallSendsOneGetToItsPath) {
  for (const auto& cs : Calls()) {
    SCOPED_TRACE(cs.name);
    Answering panel(200, Accepted(cs));
    ASSERT_TRUE(panel.client);
    auto st = cs.call(*panel.client);
    EXPECT_TRUE(st.ok()) << st.error().message();
    mqtest::ExpectOneRequest(panel.srv, "GET", cs.target, "");
  }
}

// An answer that arrived but is not the record is a DecodeError (the
// "parsing" diagnostics); a failed request is not, and a 404 stays
// recognisable as not found.
TEST(CatalogueCalls, UndecodableAnswersAreDecodeErrorsAndFailuresAreNot) {
  struct Answer {
    int status;
    const char* body;
    bool decodeError;
    int apiStatus;           // 0: no API error in the chain
    bool badRecord = false;  // a record of the wrong shape; for a list, its second element
  };
  const Answer answers[] = {
      {200, "not json", true, 0},
      {200, R"({"data":"text"})", true, 0},
      {200, R"({"data":{"id":"one"}})", true, 0, true},
      {404, R"({"message":"Not found"})", false, 404},
      {500, "oops", false, 500},
  };
  for (const auto& cs : Calls()) {
    for (const auto& a : answers) {
      const std::string body = cs.list && a.badRecord ? R"({"data":[{},"two"]})" : a.body;
      SCOPED_TRACE(std::string(cs.name) + " " + std::to_string(a.status) + " " + body);
      Answering panel(a.status, body);
      ASSERT_TRUE(panel.client);
      auto st = cs.call(*panel.client);
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(IsDecodeError(st.error()), a.decodeError) << st.error().message();
      const auto* api = st.error().As<APIError>();
      EXPECT_EQ(api == nullptr ? 0 : api->StatusCode, a.apiStatus) << st.error().message();
    }
  }
}

TEST(CatalogueCalls, ListCallsMergeEveryPageInOrder) {
  TestServer srv;
  srv.Handle([](const HttpRequest& req, HttpResponse& res) {
    const bool second = req.HasParam("page") && req.Param("page") == "2";
    res.status = 200;
    res.SetContent(second ? R"({"current_page":2,"last_page":2,"data":[{"id":3,"name":"c"}]})"
                          : R"({"current_page":1,"last_page":2,"data":[{"id":1,"name":"a"},{"id":2,"name":"b"}]})",
                   "application/json");
  });
  auto c = mqtest::ClientOf(srv);
  ASSERT_TRUE(c);
  auto templates = ListPackageTemplates(*c, Context(), 8, "results=2");
  ASSERT_TRUE(templates.ok()) << templates.error().message();
  ASSERT_EQ(templates->size(), 3u);
  EXPECT_EQ((*templates)[0].Name, "a");
  EXPECT_EQ((*templates)[2].ID, 3);
  EXPECT_EQ(srv.seen().back().target, "/api/v1/media/templates/fromServerPackageSpec/8?results=2&page=2");
}

}  // namespace
