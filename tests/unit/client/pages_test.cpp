/*
 * Checks how the client fetches a paginated list and joins its pages into one JSON document,
 * against a local HTTP server whose answers the test scripts. A test loads the server with page
 * bodies, calls GetAllPages, then compares the returned text or error with the expected one, and
 * often the request targets the server recorded. An answer that does not announce further pages
 * must come back byte for byte, while a longer list becomes a single data array. The last test
 * measures CPU time per item and enforces its bound only without AddressSanitizer.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <map>

#include "client/client.h"
#include "client/networking.h"
#include "client/server.h"
#include "test_server.h"

namespace {

// The cost bound holds for the optimised build only: AddressSanitizer's
// checks multiply it. GCC names the sanitizer with a macro, clang with a
// feature test.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kUnderAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

using mq::Context;
using mq::client::Client;
using mqtest::HttpRequest;
using mqtest::HttpResponse;
using mqtest::TestServer;

// Serves page bodies by the `page` query parameter (absent = page 1).
void ServePages(TestServer& srv, std::map<int, std::pair<int, std::string>> pages) {
  // The handler runs after this function has returned, so it shares ownership of the map instead
  // of referring to the parameter. The map is const, so handler calls can read it without a lock.
  auto shared = std::make_shared<const std::map<int, std::pair<int, std::string>>>(std::move(pages));
  srv.Handle([shared](const HttpRequest& req, HttpResponse& res) {
    int n = req.HasParam("page") ? std::stoi(req.Param("page")) : 1;
    auto it = shared->find(n);
    // A page the test did not supply answers 404, so a client that asks for one page too many gets
    // an error instead of passing unnoticed.
    if (it == shared->end()) {
      res.status = 404;
      return;
    }
    res.status = it->second.first;
    res.SetContent(it->second.second, "application/json");
  });
}

// Copies out the path and query of the recorded requests, in the order the server holds them.
std::vector<std::string> Targets(const TestServer& srv) {
  std::vector<std::string> out;
  for (const auto& r : srv.seen()) out.push_back(r.target);
  return out;
}

TEST(GetAllPages, SinglePageAnswersComeBackVerbatim) {
  // None of these bodies gives a reason to ask for page 2: the count is 1, missing, 0 or a string,
  // the top level is an array, or the text is not JSON. The odd spacing in the second one would be
  // lost if the client re-encoded the answer.
  const char* bodies[] = {
      R"({"current_page":1,"last_page":1,"data":[{"id":1}],"total":1})",
      R"({"data":[{"id":1}], "meta" : {}})",
      R"([{"id":1},{"id":2}])",
      R"({"last_page":0,"data":[]})",
      R"({"last_page":"3","data":[]})",  // not a pagination object
      "not json at all",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    // A new server per body keeps the recorded targets down to the one request of this round.
    TestServer srv;
    srv.Reply(200, body);
    auto c = Client::New(srv.url(), "t");
    auto r = (*c)->GetAllPages(Context(), "/servers?results=300");
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(*r, body);
    EXPECT_EQ(Targets(srv), std::vector<std::string>{"/api/v1/servers?results=300"});
  }
}

TEST(GetAllPages, MergesEveryPageInOrder) {
  TestServer srv;
  ServePages(srv, {
                      {1, {200, R"({"current_page":1,"last_page":3,"data":[ {"id": 1} , 2 ]})"}},
                      // A later page's last_page does not change the count.
                      {2, {200, R"({"current_page":2,"last_page":9,"data":["x\u00e9"]})"}},
                      {3, {200, R"({"current_page":3,"last_page":3,"data":[[null],{}]})"}},
                      {4, {200, R"({"data":["never"]})"}},
                  });
  auto c = Client::New(srv.url(), "t");
  auto r = (*c)->GetAllPages(Context(), "/servers?results=300");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(*r, R"({"data":[{"id": 1},2,"x\u00e9",[null],{}]})");
  // With room for the decoder's padding: the merge is decoded in place.
  EXPECT_GE(r->capacity() - r->size(), mq::json::kDecodePadding);
  EXPECT_EQ(Targets(srv),
            (std::vector<std::string>{"/api/v1/servers?results=300", "/api/v1/servers?results=300&page=2",
                                      "/api/v1/servers?results=300&page=3"}));
  // Pages are the answers worth compressing: every page asks for gzip.
  for (const auto& seen : srv.seen()) EXPECT_EQ(seen.header("Accept-Encoding"), "gzip") << seen.target;
  // The merged document decodes like one page.
  auto plain = Client::New(srv.url(), "t");
  // This replaces the pages of the running server, but its record of requests goes on growing,
  // hence back() below. The null data of page 2 adds no items and is not an error, so the merged
  // list holds one server.
  ServePages(srv, {{1, {200, R"({"last_page":2,"data":[{"id":1,"name":"a"}]})"}},
                   {2, {200, R"({"last_page":2,"data":null})"}}});
  auto merged = (*plain)->GetAllPages(Context(), "/servers");
  ASSERT_TRUE(merged.ok()) << merged.error().message();
  // The path had no query of its own, so the page number starts one with "?" where the earlier
  // call appended "&page=2".
  EXPECT_EQ(srv.seen().back().target, "/api/v1/servers?page=2");
  auto list = mq::json::Decode<mq::client::ServerListResponse>(*merged);
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->Data.size(), 1u);
  EXPECT_EQ(list->Data[0].Name, "a");
}

TEST(GetAllPages, Failures) {
  struct Case {
    const char* what;
    std::map<int, std::pair<int, std::string>> pages;
    // Compared with the start of the message only, so a case can leave out the wording that
    // follows.
    std::string prefix;
    int apiStatus;  // 0: no APIError in the chain
  } cases[] = {
      {"first request",
       {{1, {404, R"({"message":"no"})"}}},
       R"(Marquellon API error 404 (404 Not Found): {"message":"no"})",
       404},
      {"page 2 status",
       {{1, {200, R"({"last_page":3,"data":[]})"}}, {2, {500, "boom"}}},
       "fetching page 2: Marquellon API error 500 (500 Internal Server Error): boom",
       500},
      {"first data not an array",
       {{1, {200, R"({"last_page":2,"data":{"id":1}})"}}},
       "parsing page 1 data: json: cannot decode object",
       0},
      {"first data missing",
       {{1, {200, R"({"last_page":2})"}}},
       "parsing page 1 data: unexpected end of JSON input",
       0},
      {"page 2 not a page",
       {{1, {200, R"({"last_page":2,"data":[]})"}}, {2, {200, R"([1])"}}},
       "parsing page 2: json: cannot decode array into value of type paginatedResponse",
       0},
      {"page 2 invalid",
       {{1, {200, R"({"last_page":2,"data":[]})"}}, {2, {200, R"({"data":[1,]})"}}},
       "parsing page 2: invalid JSON",
       0},
      {"page 2 data",
       {{1, {200, R"({"last_page":2,"data":[]})"}}, {2, {200, R"({"data":7})"}}},
       "parsing page 2 data: json: cannot decode number",
       0},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.what);
    TestServer srv;
    ServePages(srv, cs.pages);
    auto c = Client::New(srv.url(), "t");
    auto r = (*c)->GetAllPages(Context(), "/x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message().substr(0, cs.prefix.size()), cs.prefix) << r.error().message();
    // As() has to find the APIError beneath the "fetching page 2: " prefix as well. A null result
    // is mapped to 0, which matches the parse failures.
    auto* api = r.error().As<mq::client::APIError>();
    EXPECT_EQ(api ? api->StatusCode : 0, cs.apiStatus);
  }
}

// User plus system time of the calling thread, in seconds. RUSAGE_THREAD leaves out work done on
// other threads of the process.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Not a benchmark: a guard against accidental quadratic work or re-parsing
// per item. Prints what it measured.
TEST(GetAllPages, CostPerItem) {
  constexpr int kPages = 100, kItems = 300;
  std::map<int, std::pair<int, std::string>> pages;
  size_t payload = 0;
  for (int p = 1; p <= kPages; p++) {
    // The last_page literal has to equal kPages, or the client would fetch a different number of
    // pages than the item count assumes.
    std::string body = R"({"current_page":)" + std::to_string(p) + R"(,"last_page":100,"data":[)";
    for (int i = 0; i < kItems; i++) {
      if (i) body += ',';
      // Ids stay unique because kItems is below 1000: item 5 of page 2 gets 2005. The number added
      // to i keeps the last uuid group at twelve digits.
      body += R"({"id":)" + std::to_string(p * 1000 + i) + R"(,"uuid":"6f1c2a9e-1d3b-4c55-9a0e-)" +
              std::to_string(100000000000 + i) + R"(","name":"server-)" + std::to_string(i) +
              R"(","hostname":"host.example.test","ownerId":12,"hypervisorId":3,"suspended":false,)"
              R"("cpu":{"cores":2},"settings":{"resources":{"memory":2048,"storage":40}}})";
    }
    body += "]}";
    payload += body.size();
    pages[p] = {200, body};
  }
  TestServer srv;
  ServePages(srv, pages);
  auto c = Client::New(srv.url(), "t");
  double before = CpuSeconds();
  auto r = (*c)->GetAllPages(Context(), "/servers?results=300");
  double cpu = CpuSeconds() - before;
  ASSERT_TRUE(r.ok()) << r.error().message();
  // Seconds divided by 30,000 items, then scaled to microseconds: 0.15 s of CPU time would give 5
  // us per item.
  double perItem = cpu / (kPages * kItems) * 1e6;
  std::printf("GetAllPages: %zu bytes, %d items, client CPU %.1f ms, %.2f us/item\n", payload, kPages * kItems,
              cpu * 1e3, perItem);
  before = CpuSeconds();
  auto list = mq::json::Decode<mq::client::ServerListResponse>(*r);
  double decodeCpu = CpuSeconds() - before;
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->Data.size(), size_t(kPages * kItems));
  std::printf("decoding the merged list: %.1f ms, %.2f us/item\n", decodeCpu * 1e3,
              decodeCpu / (kPages * kItems) * 1e6);
  if (!kUnderAddressSanitizer) {
    // 10 us for 30,000 items allows 0.3 s of CPU time for the whole call.
    EXPECT_LT(perItem, 10.0);
  }
}

}  // namespace
