// Opt-in retries, the User-Agent and the client's log lines.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "client/client.h"
#include "client/networking.h"
#include "client/server.h"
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
  // The log callback keeps a pointer to this object, so the object must stay at its address until
  // the destructor has detached it.
  explicit CapturedLog(log::Level level = log::Level::Debug) {
    log::SetForTesting(level, [this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    });
  }
  // Detaches the callback before lines_ and mu_ are destroyed. Logging is left off, not put back
  // to an earlier level.
  ~CapturedLog() { log::SetForTesting(log::Level::Off, nullptr); }

  // The parsed lines whose @message is `message`.
  std::vector<fake::Json> With(std::string_view message) const {
    std::lock_guard lock(mu_);
    std::vector<fake::Json> out;
    for (const auto& l : lines_) {
      // A line that does not parse fails the running test but is then skipped, so the remaining
      // lines are still searched.
      auto j = fake::Json::parse(l);
      EXPECT_TRUE(j.has_value()) << "not JSON: " << l;
      if (j && j->getString("@message") == message) out.push_back(*j);
    }
    return out;
  }
  // The raw text of the captured lines, for checks that must not depend on a message name, such as
  // that a secret is absent or that nothing was logged.
  std::string All() const {
    std::lock_guard lock(mu_);
    std::string all;
    for (const auto& l : lines_) all += l;
    return all;
  }

 private:
  // Guards lines_, which the log callback appends to. It is mutable so that the const readers can
  // lock it.
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

// Builds a client with short waits: the backoff starts at 10 ms, so a wait of about a second in a
// test comes from Retry-After. With maxRetries 0 there are no retries.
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
  // The handler captures by value, so the counter sits behind a shared pointer that its copies
  // have in common. It is atomic in case requests are handled on different threads.
  auto left = std::make_shared<std::atomic<int>>(failures);
  srv.Handle([=](const mqtest::HttpRequest&, mqtest::HttpResponse& res) {
    // fetch_sub returns the value before the subtraction. With failures = 2 the requests see 2, 1
    // and 0, so the third succeeds, and later ones see negative numbers and succeed too.
    if (left->fetch_sub(1) > 0) {
      res.status = status;
      if (!retryAfter.empty()) res.SetHeader("Retry-After", retryAfter);
      res.SetContent("{\"message\":\"busy\"}", "application/json");
      return;
    }
    res.status = 200;
    res.SetContent("{\"data\":{}}", "application/json");
  });
}

// A port on 127.0.0.1 that refuses connections.
int ClosedPort() {
  // The port stays 0 in the zeroed address, so the kernel picks a free one and getsockname reads
  // it back. The socket is closed without listen() having been called, so nothing accepts on that
  // port.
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
    const char* retryAfter;
    int failures;
    int maxRetries;
    // For a failure that may be retried this is one more than the smaller of failures and
    // maxRetries: 5 failures with 2 retries make 3 requests, and 2 failures with 3 retries also
    // make 3. Where sending again is ruled out it is 1.
    size_t wantRequests;
    bool wantOK;
    const char* wantWhy;  // after the panel's message when not empty
  } cases[] = {
      {"503 twice, three retries: the third request succeeds", "GET", 503, "", 2, 3, 3, true, ""},
      {"default: the first 503 fails", "GET", 503, "", 2, 0, 1, false, ""},
      {"429 on a GET", "GET", 429, "", 1, 1, 2, true, ""},
      {"502 on a DELETE", "DELETE", 502, "", 1, 1, 2, true, ""},
      {"504 on a GET", "GET", 504, "", 1, 1, 2, true, ""},
      {"retries run out: the last answer is the error", "GET", 503, "", 5, 2, 3, false, "gave up after 2 retries"},
      {"500 is not retried", "GET", 500, "", 1, 3, 1, false, ""},
      {"a POST refused with 429 was not acted on: sent again", "POST", 429, "", 2, 3, 3, true, ""},
      {"a PUT refused with 503 and Retry-After: sent again", "PUT", 503, "0", 1, 3, 2, true, ""},
      {"a POST answered 503 without Retry-After is not sent again", "POST", 503, "", 1, 3, 1, false,
       "not retried: a POST answered 503 Service Unavailable may have been acted on"},
      {"nor one answered 502", "POST", 502, "", 1, 3, 1, false, "a POST is sent again only after 429"},
      {"nor a PUT answered 504", "PUT", 504, "0", 1, 3, 1, false, "not retried: a PUT answered 504"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mqtest::TestServer srv;
    FailThenSucceed(srv, c.failures, c.status, c.retryAfter);
    CapturedLog logged;
    auto client = NewClient(srv.url(), c.maxRetries);
    // DoRequest takes the method as text, so one loop covers GET, DELETE, POST and PUT. No body is
    // passed.
    auto r = client->DoRequest(Context(), c.method, "/servers/1");
    EXPECT_EQ(srv.seen().size(), c.wantRequests);
    EXPECT_EQ(r.ok(), c.wantOK);
    if (!r.ok()) {
      const auto* api = r.error().As<APIError>();
      ASSERT_NE(api, nullptr) << r.error().message();
      EXPECT_EQ(api->StatusCode, c.status);
      const std::string text = r.error().message();
      // The reason for giving up is added after the panel's own message, so the text must still
      // begin with that message. Where the case names no reason, nothing at all may be added.
      EXPECT_TRUE(text.starts_with(api->message())) << text;
      if (*c.wantWhy) EXPECT_NE(text.find(c.wantWhy), std::string::npos) << text;
      else EXPECT_EQ(text, api->message());
    }
    // One line per request, one per retry with its wait.
    EXPECT_EQ(logged.With("API call").size(), c.wantRequests);
    auto retries = logged.With("Retrying API call");
    // The first request is not a retry, so a call that needed three requests logs two retry lines.
    // wantRequests is at least 1 in the table, so the unsigned subtraction cannot wrap.
    EXPECT_EQ(retries.size(), c.wantRequests - 1);
    for (size_t i = 0; i < retries.size(); i++) {
      // Retries are numbered from 1. The default of -1 in the next check makes a line without
      // wait_ms fail, where a wait of 0 is accepted.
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
    // The bound sits 10 ms below the second that was asked for, which leaves room for clock
    // rounding. The logged wait_ms further down is checked exactly.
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
    // A date that has passed must count as a wait of zero and not as an unreadable header or a
    // negative time. The second request below shows that the retry did take place.
    EXPECT_LT(steady_clock::now() - start, milliseconds(900));
    EXPECT_EQ(srv.seen().size(), 2u);
  }
  {
    SCOPED_TRACE("longer than the cap: not retried");
    mqtest::TestServer srv;
    FailThenSucceed(srv, 1, 503, "120");
    CapturedLog logged;
    // The panel asks for 120 seconds and the cap is 5. The client must not shorten the wait to the
    // cap and try early: it returns the failure at once, after one request.
    auto client = NewClient(srv.url(), 3, milliseconds(5000));
    auto start = steady_clock::now();
    auto r = client->Get(Context(), "/servers");
    EXPECT_FALSE(r.ok());
    EXPECT_LT(steady_clock::now() - start, milliseconds(900));
    EXPECT_EQ(srv.seen().size(), 1u);
    EXPECT_EQ(logged.With("Not retrying API call: Retry-After is longer than retry_max_wait").size(), 1u);
    EXPECT_NE(r.error().message().find("(not retried: the panel asked to wait 120 seconds (Retry-After), longer "
                                       "than retry_max_wait (5 seconds))"),
              std::string::npos)
        << r.error().message();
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
    // Two retries mean three attempts in total. They are allowed for a POST because a refused
    // connection shows that the panel cannot have acted on it.
    ASSERT_EQ(retries.size(), 2u);
    EXPECT_EQ(retries[0].getString("reason"), "connection failed before the request was sent");
  }
  for (const char* method : {"POST", "GET"}) {
    SCOPED_TRACE(std::string(method) + " whose connection dropped after it was sent");
    mqtest::TestServer srv;
    srv.Handle([](const mqtest::HttpRequest&, mqtest::HttpResponse& res) {
      res.status = 200;
      res.DropAfterHeaders("application/json");
    });
    auto client = NewClient(srv.url(), 3);
    auto r = std::string(method) == "POST" ? client->Post(Context(), "/servers", json::RawJSON{"{\"a\":1}"})
                                           : client->Get(Context(), "/servers");
    ASSERT_FALSE(r.ok());
    // Once the answer has begun, the request has reached the panel, so neither method is sent
    // again although three retries are allowed. For the POST the error must also say why.
    EXPECT_EQ(srv.seen().size(), 1u);
    if (std::string(method) == "POST") {
      EXPECT_NE(r.error().message().find("(not retried: the POST was sent and may have been acted on"),
                std::string::npos)
          << r.error().message();
    }
  }
}

// A panel behind which connections close at the worst moment: it acts on
// every request, answers the first one of each connection, and closes the
// connection without a byte of answer after acting on the second.
class ClosingPanel {
 public:
  // Listens on a free loopback port before the accept thread starts, so a client can connect as
  // soon as the constructor returns.
  ClosingPanel() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 16);
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        // accept() fails once the destructor has shut the listening socket down, which is how this
        // loop ends.
        if (c < 0) return;
        // Only the accept thread adds to conns_, and the destructor reads it after joining that
        // thread, so the vector needs no lock.
        conns_.emplace_back([this, c] { Serve(c); });
      }
    });
  }
  ~ClosingPanel() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    // The accept thread is joined first, because until it has ended it could still add to conns_.
    // A connection thread ends after its second request or when the client closes its side, so a
    // client that keeps a connection open has to be destroyed before the panel. In the test below
    // it is declared after the panel and so goes first.
    thread_.join();
    for (auto& t : conns_) t.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Requests acted on, as "METHOD target".
  std::vector<std::string> Acted() const {
    // Returns a copy made under the lock, since connection threads may still be adding entries.
    std::lock_guard lock(mu_);
    return acted_;
  }

 private:
  // Handles one connection on its own thread and closes the socket on the paths where it returns.
  // Bytes received beyond the current request stay in buf for the next round, and n counts the
  // requests on this connection.
  void Serve(int c) {
    std::string buf;
    for (int n = 1;; n++) {
      size_t end;
      // One recv may deliver part of a request, so reading goes on until the blank line that ends
      // the headers. When the client closes or the read fails, the connection is given up without
      // recording anything.
      while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        char chunk[4096];
        ssize_t got = ::recv(c, chunk, sizeof chunk, 0);
        if (got <= 0) return (void)::close(c);
        buf.append(chunk, static_cast<size_t>(got));
      }
      size_t length = 0;
      // A match beyond end would lie in the body and is ignored. The 16 is the length of
      // "Content-Length: ", and stoul stops at the line break after the digits. Without the header
      // the body counts as empty.
      if (size_t at = buf.find("Content-Length: "); at != std::string::npos && at < end) {
        length = std::stoul(buf.substr(at + 16));
      }
      // The 4 covers the blank line itself. Waiting for the whole body means that a request is
      // recorded only once it has arrived complete.
      while (buf.size() < end + 4 + length) {
        char chunk[4096];
        ssize_t got = ::recv(c, chunk, sizeof chunk, 0);
        if (got <= 0) return (void)::close(c);
        buf.append(chunk, static_cast<size_t>(got));
      }
      {
        // The request is recorded before the answer is sent or the connection closed, so a client
        // that has seen the outcome can rely on finding it in Acted(). The entry is the request
        // line up to the version, such as "GET /api/v1/servers/1".
        std::lock_guard lock(mu_);
        acted_.push_back(buf.substr(0, buf.find(" HTTP/")));
      }
      buf.erase(0, end + 4 + length);
      // The second request has been recorded by now and gets no answer, so from its side the
      // client cannot tell whether it was carried out.
      if (n >= 2) return (void)::close(c);
      // The fixed Content-Length of 11 matches the body {"data":{}}. If the two differ, the client
      // waits for missing bytes or misreads the connection.
      const std::string answer =
          "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n"
          "{\"data\":{}}";
      ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
    }
  }
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::vector<std::thread> conns_;
  // Guards acted_, which connection threads write and the test thread reads.
  mutable std::mutex mu_;
  std::vector<std::string> acted_;
};

TEST(ClientTransport, AWriteIsNeverSentTwiceOnAConnectionClosedWithoutAnswer) {
  const struct {
    const char* name;
    const char* method;
    int maxRetries;
    // How many requests the panel acts on after the opening GET. The last case has 2 with retries
    // off, so sending a GET again after such a close does not draw on maxRetries.
    size_t wantActed;
    bool wantOK;
  } cases[] = {
      {"POST, retries off: acted on once, the failure says why", "POST", 0, 1, false},
      {"POST, retries on: still once", "POST", 3, 1, false},
      {"PUT without a body", "PUT", 3, 1, false},
      {"GET: sent again on a new connection, and succeeds", "GET", 0, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClosingPanel panel;
    auto client = NewClient(panel.url(), c.maxRetries);
    // Uses up the one answer this connection gives. The next request reuses the connection,
    // becomes its second and is dropped, which is the situation under test.
    ASSERT_TRUE(client->Get(Context(), "/servers/1").ok()) << "the connection to reuse";
    auto r = std::string(c.method) == "POST" ? client->Post(Context(), "/ssh_keys", json::RawJSON{"{\"a\":1}"})
                                             : client->DoRequest(Context(), c.method, "/servers/1/vnc");
    const auto acted = panel.Acted();
    // The extra 1 is the opening GET, which the loop below skips by starting at index 1.
    ASSERT_EQ(acted.size(), 1 + c.wantActed);
    for (size_t i = 1; i < acted.size(); i++) EXPECT_TRUE(acted[i].starts_with(c.method)) << acted[i];
    EXPECT_EQ(r.ok(), c.wantOK);
    if (!r.ok()) {
      EXPECT_NE(r.error().message().find("closed the kept-alive connection without answering"), std::string::npos)
          << r.error().message();
      EXPECT_NE(r.error().message().find("not sent again"), std::string::npos) << r.error().message();
    }
  }
}

TEST(ClientRetry, CancellationEndsTheWait) {
  mqtest::TestServer srv;
  // Two seconds is within the 5 second cap, so without the cancellation the client would wait that
  // long and send again.
  FailThenSucceed(srv, 5, 503, "2");
  auto client = NewClient(srv.url(), 3, milliseconds(5000));
  auto deadline = steady_clock::now() + milliseconds(200);
  // The context is asked through this callback and says cancelled once 200 ms have passed. The
  // wait therefore has to consult it while it is running, and one check afterwards would miss the
  // time limit below.
  Context ctx([deadline] { return steady_clock::now() > deadline; });
  auto start = steady_clock::now();
  auto r = client->Get(ctx, "/servers");
  EXPECT_FALSE(r.ok());
  EXPECT_LT(steady_clock::now() - start, milliseconds(1500));
  EXPECT_EQ(srv.seen().size(), 1u);
}

TEST(ClientRetry, ParseRetryAfter) {
  // A fixed clock makes the expected waits exact: 08:49:47 lies 10 seconds after it and gives
  // 10000 ms.
  const auto now = std::chrono::system_clock::from_time_t(784111777);  // Sun, 06 Nov 1994 08:49:37 GMT
  const struct {
    const char* value;
    // No value means the header could not be read, which differs from 0, a valid request to retry
    // without waiting. Negative numbers, fractions and dates with trailing text are unreadable,
    // while spaces around a number are accepted.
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
    // The value is compared only when both sides have one. A mismatch in presence has already been
    // reported above.
    if (got && c.wantMs) {
      EXPECT_EQ(got->count(), *c.wantMs) << c.value;
    }
  }
}

TEST(ClientRetry, BackoffDoublesWithJitterUpToTheCap) {
  RetryPolicy p;
  p.baseWait = milliseconds(1000);
  p.maxWait = milliseconds(5000);
  // With the last argument at 1.0 the wait is the full step: 1000 ms doubled for each further
  // retry. The fourth step would be 8000 and is cut to the cap of 5000.
  EXPECT_EQ(BackoffWait(p, 1, 1.0), milliseconds(1000));
  EXPECT_EQ(BackoffWait(p, 2, 1.0), milliseconds(2000));
  EXPECT_EQ(BackoffWait(p, 3, 1.0), milliseconds(4000));
  EXPECT_EQ(BackoffWait(p, 4, 1.0), milliseconds(5000));
  // Doubling 59 times would exceed what 64 bits of milliseconds can hold, so a high retry number
  // has to end at the cap and not overflow.
  EXPECT_EQ(BackoffWait(p, 60, 1.0), milliseconds(5000));
  // The full second step is 2000 ms, so 0.5 gives 1000. An argument of 0.0 gives the same 1000,
  // because half a step is the lower limit.
  EXPECT_EQ(BackoffWait(p, 2, 0.5), milliseconds(1000));
  EXPECT_EQ(BackoffWait(p, 2, 0.0), milliseconds(1000));  // jitter never below half
}

TEST(ClientLog, UserAgentAndOneMaskedLinePerCall) {
  mqtest::TestServer srv;
  // The token appears as a field of its own and again inside a URL, so masking by field name alone
  // would leave the second copy readable in the log.
  srv.Reply(200, R"({"data":{"token":"tok-abcdef123456","url":"http://x/?token=tok-abcdef123456","id":7}})");
  {
    SCOPED_TRACE("the configured User-Agent, and nothing logged when off");
    CapturedLog logged(log::Level::Off);
    auto client = NewClient(srv.url(), 0, milliseconds(2000), "terraform-provider-marquellon/1.0.0 Terraform/1.5.7");
    ASSERT_TRUE(client->Get(Context(), "/servers?results=300").ok());
    EXPECT_EQ(srv.seen().back().header("User-Agent"), "terraform-provider-marquellon/1.0.0 Terraform/1.5.7");
    EXPECT_EQ(logged.All(), "");
  }
  // At trace level the log also holds the request and response bodies, which is where a secret
  // could slip through.
  CapturedLog logged(log::Level::Trace);
  auto client = NewClient(srv.url(), 0);
  ASSERT_TRUE(client
                  ->Post(Context(), "/users/e%2F1/authenticationTokens?x=1",
                         json::RawJSON{R"({"password":"hunter2-secret","name":"n"})"})
                  .ok());
  // No User-Agent was configured for this client, so the default name is sent, without versions.
  EXPECT_EQ(srv.seen().back().header("User-Agent"), "terraform-provider-marquellon");
  auto calls = logged.With("API call");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].getString("@level"), "debug");
  EXPECT_EQ(calls[0].getString("@module"), "marquellon");
  EXPECT_EQ(calls[0].getString("method"), "POST");
  // The logged path leaves out the API prefix and keeps the escaped slash as %2F. The query is
  // logged in a field of its own.
  EXPECT_EQ(calls[0].getString("path"), "/users/e%2F1/authenticationTokens");
  EXPECT_EQ(calls[0].getString("query"), "x=1");
  EXPECT_EQ(calls[0].getInt("status"), 200);
  EXPECT_GT(calls[0].getInt("bytes"), 20);
  EXPECT_GE(calls[0].getInt("duration_ms", -1), 0);
  auto request = logged.With("API request");
  ASSERT_EQ(request.size(), 1u);
  // Harmless fields must stay readable. Otherwise dropping the body altogether would also satisfy
  // the search for secrets below.
  EXPECT_NE(request[0].getString("body").find("\"name\":\"n\""), std::string::npos);
  auto response = logged.With("API response body");
  ASSERT_EQ(response.size(), 1u);
  EXPECT_NE(response[0].getString("body").find("\"id\":7"), std::string::npos);
  // The search covers the raw text of the captured lines, so a leak in a message not inspected
  // above is found too. The strings are the client's own token, the password in the request and
  // the token in the answer.
  const std::string all = logged.All();
  for (const char* secret : {"secret-token-123", "hunter2-secret", "tok-abcdef123456"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in\n" << all;
  // The authorization scheme is still logged with its value masked, which shows that the token was
  // replaced and the header not simply left out.
  EXPECT_NE(all.find("Bearer ***"), std::string::npos);
}

}  // namespace
}  // namespace mq::client
