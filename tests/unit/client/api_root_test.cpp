// Whether the API root answers: asked once per client, one request at a
// time, only lasting answers kept.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/client.h"
#include "test_server.h"

namespace mq::client {
namespace {

std::shared_ptr<const Client> NewClient(const std::string& endpoint) {
  auto c = Client::New(endpoint, "token");
  EXPECT_TRUE(c.ok());
  return std::move(c).value();
}

// Answers the confirmation's list with `status` while `failures` lasts,
// then with 200; records nothing else.
void ListAnswers(mqtest::TestServer& srv, int status, int failures) {
  auto left = std::make_shared<std::atomic<int>>(failures);
  srv.Handle([=](const mqtest::HttpRequest&, mqtest::HttpResponse& res) {
    const bool fail = left->fetch_sub(1) > 0;
    res.status = fail ? status : 200;
    res.SetContent(fail ? R"({"message":"no"})" : R"({"data":[],"current_page":1,"last_page":1})",
                   "application/json");
  });
}

TEST(APIRoot, ConfirmedOnceAndKeptForTheClientsLife) {
  const struct {
    const char* name;
    int status;
    int failures;
    bool firstOK;
    const char* firstError;
    bool secondOK;
    size_t requestsAfterTwo;
  } cases[] = {
      {"answers: confirmed, asked once", 200, 0, true, "", true, 1},
      {"404 of its own: the endpoint is not the API, kept", 404, 100, false,
       "answers 404 to a list of servers as well", false, 1},
      {"500: not confirmed, not kept, so asked again", 500, 1, false, "could not be confirmed", true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mqtest::TestServer srv;
    ListAnswers(srv, c.status, c.failures);
    auto client = NewClient(srv.url() + "/admin");
    Status first = client->ConfirmAPIBase(Context());
    EXPECT_EQ(first.ok(), c.firstOK);
    if (!first.ok()) {
      EXPECT_NE(first.error().message().find(c.firstError), std::string::npos) << first.error().message();
      EXPECT_NE(first.error().message().find(srv.url() + "/admin/api/v1"), std::string::npos)
          << "names the API root: " << first.error().message();
    }
    Status second = client->ConfirmAPIBase(Context());
    EXPECT_EQ(second.ok(), c.secondOK);
    ASSERT_EQ(srv.seen().size(), c.requestsAfterTwo);
    EXPECT_EQ(srv.seen()[0].method, "GET");
    EXPECT_EQ(srv.seen()[0].target, "/admin/api/v1/servers?results=1");
  }
}

TEST(APIRoot, OneConfirmationAtATime) {
  mqtest::TestServer srv;
  srv.Handle([](const mqtest::HttpRequest&, mqtest::HttpResponse& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    res.status = 200;
    res.SetContent(R"({"data":[]})", "application/json");
  });
  auto client = NewClient(srv.url());
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  std::atomic<int> confirmed{0};
  for (int i = 0; i < kThreads; i++) {
    threads.emplace_back([&] {
      if (client->ConfirmAPIBase(Context()).ok()) confirmed++;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(confirmed.load(), kThreads);
  EXPECT_EQ(srv.seen().size(), 1u);
}

}  // namespace
}  // namespace mq::client
