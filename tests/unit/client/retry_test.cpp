// Opt-in retries, the User-Agent and the client's log lines.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "client/client.h"
#include "client/networking.h"
#include "client/servers.h"
#include "support/log.h"
#include "test_server.h"
#include "testing/fake_panel/json_value.h"

namespace mq::client {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Log lines written while it lives, at the given level.
class CapturedLog {
 public:
  explicit CapturedLog(log::Level level = log::Level::Debug) {
    log::SetForTesting(level, [this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  }
  ~CapturedLog() { log::SetForTesting(log::Level::Off, nullptr); }

  // The parsed lines whose @message is `message`.
  std::vector<fake::Json> With(std::string_view message) const {
    std::lock_guard lock(mu_);
    std::vector<fake::Json> out;
    for (const auto& l : lines_) {
      auto j = fake::Json::parse(l);
      EXPECT_TRUE(j.has_value()) << "not JSON: " << l;
      if (j && j->getString("@message") == message) out.push_back(*j);
    }
    return out;
  }
  std::string All() const {
    std::lock_guard lock(mu_);
    std::string all;
    for (const auto& l : lines_) all += l;
    return all;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

std::shared_ptr<const Client> NewClient(const std::string& url, int maxRetries,
                                        milliseconds maxWait = milliseconds(2000), std::string userAgent = "") {
  ClientOptions o;
  o.timeout = milliseconds(5000);
  o.userAgent = std::move(userAgent);
  o.retry.maxRetries = maxRetries;
  o.retry.baseWait = milliseconds(10);
  o.retry.maxWait = maxWait;
  auto c = Client::New(url, "secret-token-123", o);
  EXPECT_TRUE(c.ok());
  return std::move(c).value();
}

// Answers `failures` requests with `status` (and Retry-After when given),
// then 200 {"data":{}}.
void FailThenSucceed(mqtest::TestServer& srv, int failures, int status, const std::string& retryAfter = "") {
  auto left = std::make_shared<std::atomic<int>>(failures);
  srv.Handle([=](const httplib::Request&, httplib::Response& res) {
    if (left->fetch_sub(1) > 0) {
      res.status = status;
      if (!retryAfter.empty()) res.set_header("Retry-After", retryAfter);
      res.set_content("{\"message\":\"busy\"}", "application/json");
      return;
    }
    res.status = 200;
    res.set_content("{\"data\":{}}", "application/json");
  });
}

// A port on 127.0.0.1 that refuses connections.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  EXPECT_EQ(bound, 0);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

TEST(ClientRetry, StatusesThatAreRetriedAndHowOften) {
  const struct {
    const char* name;
    const char* method;
    int status;
    int failures;
    int maxRetries;
    size_t wantRequests;
    bool wantOK;
  } cases[] = {
      {"503 twice, three retries: the third request succeeds", "GET", 503, 2, 3, 3, true},
      {"default: the first 503 fails", "GET", 503, 2, 0, 1, false},
      {"429 on a GET", "GET", 429, 1, 1, 2, true},
      {"502 on a DELETE", "DELETE", 502, 1, 1, 2, true},
      {"504 on a GET", "GET", 504, 1, 1, 2, true},
      {"retries run out: the last answer is the error", "GET", 503, 5, 2, 3, false},
      {"500 is not retried", "GET", 500, 1, 3, 1, false},
      {"a POST the panel received is not sent again", "POST", 503, 1, 3, 1, false},
      {"nor a PUT", "PUT", 429, 1, 3, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mqtest::TestServer srv;
    FailThenSucceed(srv, c.failures, c.status);
    CapturedLog logged;
    auto client = NewClient(srv.url(), c.maxRetries);
    auto r = client->DoRequest(Context(), c.method, "/servers/1");
    EXPECT_EQ(srv.seen().size(), c.wantRequests);
    EXPECT_EQ(r.ok(), c.wantOK);
    if (!r.ok()) {
      const auto* api = r.error().As<APIError>();
      ASSERT_NE(api, nullptr) << r.error().message();
      EXPECT_EQ(api->StatusCode, c.status);
    }
    // One line per request, one per retry with its wait.
    EXPECT_EQ(logged.With("API call").size(), c.wantRequests);
    auto retries = logged.With("Retrying API call");
    EXPECT_EQ(retries.size(), c.wantRequests - 1);
    for (size_t i = 0; i < retries.size(); i++) {
      EXPECT_EQ(retries[i].getInt("retry"), static_cast<int64_t>(i + 1));
      EXPECT_GE(retries[i].getInt("wait_ms", -1), 0);
      EXPECT_EQ(retries[i].getString("method"), c.method);
    }
  }
}

TEST(ClientRetry, RetryAfterIsWaitedForAndCapped) {
  {
    SCOPED_TRACE("Retry-After: 1");
    mqtest::TestServer srv;
    FailThenSucceed(srv, 1, 503, "1");
    CapturedLog logged;
    auto client = NewClient(srv.url(), 3);
    auto start = steady_clock::now();
    auto r = client->Get(Context(), "/servers");
    EXPECT_TRUE(r.ok());
    EXPECT_GE(steady_clock::now() - start, milliseconds(990));
    ASSERT_EQ(logged.With("Retrying API call").size(), 1u);
    EXPECT_EQ(logged.With("Retrying API call")[0].getInt("wait_ms"), 1000);
  }
  {
    SCOPED_TRACE("an HTTP date in the past: no wait");
    mqtest::TestServer srv;
    FailThenSucceed(srv, 1, 429, "Sun, 06 Nov 1994 08:49:37 GMT");
    auto client = NewClient(srv.url(), 1);
    auto start = steady_clock::now();
    EXPECT_TRUE(client->Get(Context(), "/servers").ok());
    EXPECT_LT(steady_clock::now() - start, milliseconds(900));
    EXPECT_EQ(srv.seen().size(), 2u);
  }
  {
    SCOPED_TRACE("longer than the cap: not retried");
    mqtest::TestServer srv;
    FailThenSucceed(srv, 1, 503, "120");
    CapturedLog logged;
    auto client = NewClient(srv.url(), 3, milliseconds(5000));
    auto start = steady_clock::now();
    auto r = client->Get(Context(), "/servers");
    EXPECT_FALSE(r.ok());
    EXPECT_LT(steady_clock::now() - start, milliseconds(900));
    EXPECT_EQ(srv.seen().size(), 1u);
    EXPECT_EQ(logged.With("Not retrying API call: Retry-After is longer than retry_max_wait").size(), 1u);
  }
}

TEST(ClientRetry, ConnectionFailuresRetriedOnlyWhenNothingWasSent) {
  {
    SCOPED_TRACE("refused connection: nothing sent, so even a POST is tried again");
    CapturedLog logged;
    auto client = NewClient("http://127.0.0.1:" + std::to_string(ClosedPort()), 2);
    auto r = client->Post(Context(), "/servers", json::RawJSON{"{}"});
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().message().starts_with("executing request: ")) << r.error().message();
    auto retries = logged.With("Retrying API call");
    ASSERT_EQ(retries.size(), 2u);
    EXPECT_EQ(retries[0].getString("reason"), "connection failed before the request was sent");
  }
  for (const char* method : {"POST", "GET"}) {
    SCOPED_TRACE(std::string(method) + " whose connection dropped after it was sent");
    mqtest::TestServer srv;
    srv.Handle([](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink&) { return false; });
    });
    auto client = NewClient(srv.url(), 3);
    auto r = std::string(method) == "POST" ? client->Post(Context(), "/servers", json::RawJSON{"{\"a\":1}"})
                                           : client->Get(Context(), "/servers");
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(srv.seen().size(), 1u);
  }
}

TEST(ClientRetry, CancellationEndsTheWait) {
  mqtest::TestServer srv;
  FailThenSucceed(srv, 5, 503, "2");
  auto client = NewClient(srv.url(), 3, milliseconds(5000));
  auto deadline = steady_clock::now() + milliseconds(200);
  Context ctx([deadline] { return steady_clock::now() > deadline; });
  auto start = steady_clock::now();
  auto r = client->Get(ctx, "/servers");
  EXPECT_FALSE(r.ok());
  EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
  EXPECT_EQ(srv.seen().size(), 1u);
}

TEST(ClientRetry, ParseRetryAfter) {
  const auto now = std::chrono::system_clock::from_time_t(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT
  const struct {
    const char* value;
    std::optional<int64_t> wantMs;
  } cases[] = {
      {"1", 1000},
      {" 30 ", 30000},
      {"0", 0},
      {"Sun, 06 Nov 1994 08:49:47 GMT", 10000},
      {"Sunday, 06-Nov-94 08:49:39 GMT", 2000},
      {"Sun Nov  6 08:49:38 1994", 1000},
      {"Sun, 06 Nov 1994 08:49:00 GMT", 0},  // already past
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:47 GMT trailing", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = ParseRetryAfter(c.value, now);
    EXPECT_EQ(got.has_value(), c.wantMs.has_value()) << c.value;
    if (got && c.wantMs) {
      EXPECT_EQ(got->count(), *c.wantMs) << c.value;
    }
  }
}

TEST(ClientRetry, BackoffDoublesWithJitterUpToTheCap) {
  RetryPolicy p;
  p.baseWait = milliseconds(1000);
  p.maxWait = milliseconds(5000);
  EXPECT_EQ(BackoffWait(p, 1, 1.0), milliseconds(1000));
  EXPECT_EQ(BackoffWait(p, 2, 1.0), milliseconds(2000));
  EXPECT_EQ(BackoffWait(p, 3, 1.0), milliseconds(4000));
  EXPECT_EQ(BackoffWait(p, 4, 1.0), milliseconds(5000));
  EXPECT_EQ(BackoffWait(p, 60, 1.0), milliseconds(5000));
  EXPECT_EQ(BackoffWait(p, 2, 0.5), milliseconds(1000));
  EXPECT_EQ(BackoffWait(p, 2, 0.0), milliseconds(1000));  // jitter never below half
}

TEST(ClientLog, UserAgentAndOneMaskedLinePerCall) {
  mqtest::TestServer srv;
  srv.Reply(200, R"({"data":{"token":"tok-abcdef123456","url":"http://x/?token=tok-abcdef123456","id":7}})");
  {
    SCOPED_TRACE("the configured User-Agent, and nothing logged when off");
    CapturedLog logged(log::Level::Off);
    auto client = NewClient(srv.url(), 0, milliseconds(2000), "terraform-provider-marquellon/1.0.0 Terraform/1.5.7");
    ASSERT_TRUE(client->Get(Context(), "/servers?results=300").ok());
    EXPECT_EQ(srv.seen().back().header("User-Agent"), "terraform-provider-marquellon/1.0.0 Terraform/1.5.7");
    EXPECT_EQ(logged.All(), "");
  }
  CapturedLog logged(log::Level::Trace);
  auto client = NewClient(srv.url(), 0);
  ASSERT_TRUE(client
                  ->Post(Context(), "/users/e%2F1/authenticationTokens?x=1",
                         json::RawJSON{R"({"password":"hunter2-secret","name":"n"})"})
                  .ok());
  EXPECT_EQ(srv.seen().back().header("User-Agent"), "terraform-provider-marquellon");
  auto calls = logged.With("API call");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].getString("@level"), "debug");
  EXPECT_EQ(calls[0].getString("@module"), "marquellon");
  EXPECT_EQ(calls[0].getString("method"), "POST");
  EXPECT_EQ(calls[0].getString("path"), "/users/e%2F1/authenticationTokens");
  EXPECT_EQ(calls[0].getString("query"), "x=1");
  EXPECT_EQ(calls[0].getInt("status"), 200);
  EXPECT_GT(calls[0].getInt("bytes"), 20);
  EXPECT_GE(calls[0].getInt("duration_ms", -1), 0);
  auto request = logged.With("API request");
  ASSERT_EQ(request.size(), 1u);
  EXPECT_NE(request[0].getString("body").find("\"name\":\"n\""), std::string::npos);
  auto response = logged.With("API response body");
  ASSERT_EQ(response.size(), 1u);
  EXPECT_NE(response[0].getString("body").find("\"id\":7"), std::string::npos);
  const std::string all = logged.All();
  for (const char* secret : {"secret-token-123", "hunter2-secret", "tok-abcdef123456"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
  EXPECT_NE(all.find("Bearer ***"), std::string::npos);
}

}  // namespace
}  // namespace mq::client
