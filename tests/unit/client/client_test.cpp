#include "client/client.h"
#include "client/networking.h"
#include "client/server.h"

#include <gtest/gtest.h>

#include <atomic>

#include "test_server.h"

namespace {

using mq::Context;
using mq::client::APIError;
using mq::client::Client;
using mq::client::ClientOptions;
using mqtest::HttpRequest;
using mqtest::HttpResponse;
using mqtest::TestServer;

const char* kToken = "s3cret-token";

std::shared_ptr<const Client> MakeClient(const std::string& endpoint, ClientOptions opts = {}) {
  auto c = Client::New(endpoint, kToken, std::move(opts));
  EXPECT_TRUE(c.ok());
  return c.ok() ? *c : nullptr;
}

TEST(NormalizeEndpoint, Examples) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"panel", "https://panel/api/v1"},
      {"panel/", "https://panel/api/v1"},
      {"panel///", "https://panel/api/v1"},
      {"https://panel/", "https://panel/api/v1"},
      {"https://panel/api/v1/", "https://panel/api/v1"},
      {"http://panel:8080/sub", "http://panel:8080/sub/api/v1"},
      {"https://panel/api/v1/api/v1", "https://panel/api/v1/api/v1"},
      {"https://panel/API/V1", "https://panel/API/V1/api/v1"},
      {"https://panel:port", "https://panel:port/api/v1"},
      {"http://127.0.0.1:9000/x/api/v1", "http://127.0.0.1:9000/x/api/v1"},
      {"https://panel/sub//", "https://panel/sub/api/v1"},
      {"https://panel/p?x=1", "https://panel/p/api/v1?x=1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mq::client::NormalizeEndpoint(c.in), c.out) << c.in;
  }
}

TEST(ClientNew, RequiresEndpointThenToken) {
  struct Case {
    const char* endpoint;
    const char* token;
    const char* message;
  } cases[] = {
      {"", "", "endpoint is required"},
      {"", "t", "endpoint is required"},
      {"panel", "", "api_token is required"},
  };
  for (const auto& c : cases) {
    auto r = Client::New(c.endpoint, c.token);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.message);
  }
  auto ok = Client::New("panel", "t");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ((*ok)->BaseURL(), "https://panel/api/v1");
  EXPECT_EQ((*ok)->Token, "t");
}

TEST(ClientRequest, MethodsHeadersAndBodies) {
  TestServer srv;
  srv.Reply(200, R"({"ok":true})");
  auto c = MakeClient(srv.url());
  Context ctx;
  mq::client::ServerModifyNameRequest rename{"web"};
  std::optional<mq::client::NetworkWhitelistRequest> none;

  struct Case {
    const char* what;
    std::function<mq::Result<std::string>()> call;
    const char* method;
    const char* body;  // nullptr: no body expected
  } cases[] = {
      {"get", [&] { return c->Get(ctx, "/servers"); }, "GET", nullptr},
      {"post record", [&] { return c->Post(ctx, "/servers/1/modify/name", rename); }, "POST", R"({"name":"web"})"},
      {"post no body", [&] { return c->Post(ctx, "/servers/1/power/boot"); }, "POST", nullptr},
      {"post empty optional", [&] { return c->Post(ctx, "/x", none); }, "POST", nullptr},
      {"put raw", [&] { return c->Put(ctx, "/x", mq::json::RawJSON{R"({"a":1})"}); }, "PUT", R"({"a":1})"},
      {"put no body", [&] { return c->Put(ctx, "/x"); }, "PUT", nullptr},
      {"delete", [&] { return c->Delete(ctx, "/servers/1"); }, "DELETE", nullptr},
      {"delete with body",
       [&] { return c->DeleteWithBody(ctx, "/w", mq::client::NetworkWhitelistRequest{"1.2.3.4"}); }, "DELETE",
       R"({"ip":"1.2.3.4"})"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.what);
    size_t before = srv.seen().size();
    auto r = cs.call();
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(*r, R"({"ok":true})");
    auto seen = srv.seen();
    ASSERT_EQ(seen.size(), before + 1);
    const auto& req = seen.back();
    EXPECT_EQ(req.method, cs.method);
    EXPECT_EQ(req.header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(req.header("Accept"), "application/json");
    // A single object is too small to be worth inflating.
    EXPECT_FALSE(req.has("Accept-Encoding"));
    if (cs.body) {
      EXPECT_EQ(req.body, cs.body);
      EXPECT_EQ(req.header("Content-Type"), "application/json");
    } else {
      EXPECT_EQ(req.body, "");
      EXPECT_FALSE(req.has("Content-Type"));
    }
  }
}

TEST(ClientRequest, PathJoining) {
  TestServer srv;
  srv.Reply(200, "{}");
  auto c = MakeClient(srv.url() + "/panel");
  struct Case {
    const char* path;
    const char* target;
  } cases[] = {
      {"/servers/5?delay=0", "/panel/api/v1/servers/5?delay=0"},
      {"/servers?results=300&page=2", "/panel/api/v1/servers?results=300&page=2"},
      {"servers", "/panel/api/v1/servers"},
      {"/servers/", "/panel/api/v1/servers/"},
      {"/servers/./5/../6", "/panel/api/v1/servers/6"},
      {"/../../../../x", "/x"},
      {"/a b", "/panel/api/v1/a%20b"},
      {"/keys/a%2Fb", "/panel/api/v1/keys/a%2Fb"},
      {"/x?q=a/b", "/panel/api/v1/x?q=a/b"},
      {"", "/panel/api/v1"},
  };
  Context ctx;
  for (const auto& cs : cases) {
    auto r = c->Get(ctx, cs.path);
    ASSERT_TRUE(r.ok()) << cs.path << ": " << r.error().message();
    EXPECT_EQ(srv.seen().back().target, cs.target) << cs.path;
  }
  // A broken escape would otherwise silently address another URL.
  auto bad = c->Get(ctx, "/x%zz");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "building URL: invalid URL escape \"%zz\"");
  // So would an empty segment (an empty identifier), collapsed away; nothing
  // is sent for any of them.
  const size_t sent = srv.seen().size();
  for (const char* path : {"/servers/1/firewall//enable", "/users//byExtRelation", "//servers//5", "//servers",
                           "/users//", "//", "/x//?q=1"}) {
    auto r = c->Post(ctx, path);
    ASSERT_FALSE(r.ok()) << path;
    EXPECT_EQ(r.error().message(),
              std::string("building URL: empty segment in path \"") +
                  std::string(std::string_view(path).substr(0, std::string_view(path).find('?'))) + "\"")
        << path;
  }
  EXPECT_EQ(srv.seen().size(), sent);
}

TEST(ClientRequest, StatusHandling) {
  TestServer srv;
  auto c = MakeClient(srv.url());
  std::string longBody(600, 'x');
  longBody[499] = 'E';
  struct Case {
    int status;
    std::string body;
    bool ok;
    std::string result;  // body when ok, else the error text
    bool errorsSet = false;
  } cases[] = {
      {200, R"({"data":1})", true, R"({"data":1})"},
      {201, "", true, ""},
      {204, "", true, ""},
      {302, "moved", true, "moved"},  // no Location: returned as is
      {404, R"({"message":"not here"})", false,
       R"(Marquellon API error 404 (404 Not Found): {"message":"not here"})"},
      {422, R"({"message":"bad","errors":{"name":["required"]}})", false,
       "Marquellon API error 422 (422 Unprocessable Entity): map[name:[required]]", true},
      {422, R"({"ERRORS":{"name":["short","taken"],"email":["x"]}})", false,
       "Marquellon API error 422 (422 Unprocessable Entity): map[email:[x] name:[short taken]]", true},
      {400, R"({"errors":["a","b"]})", false, R"(Marquellon API error 400 (400 Bad Request): {"errors":["a","b"]})"},
      {400, R"({"errors":{}})", false, R"(Marquellon API error 400 (400 Bad Request): {"errors":{}})"},
      {500, longBody, false,
       "Marquellon API error 500 (500 Internal Server Error): " + longBody.substr(0, 500) + "... (truncated)"},
      {503, "", false, "Marquellon API error 503 (503 Service Unavailable)"},
  };
  Context ctx;
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.status);
    srv.Reply(cs.status, cs.body);
    auto r = c->Get(ctx, "/x");
    ASSERT_EQ(r.ok(), cs.ok) << (r.ok() ? *r : r.error().message());
    if (cs.ok) {
      EXPECT_EQ(*r, cs.result);
      continue;
    }
    EXPECT_EQ(r.error().message(), cs.result);
    const APIError* api = r.error().As<APIError>();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->StatusCode, cs.status);
    EXPECT_EQ(api->Body, cs.body);
    EXPECT_EQ(api->IsNotFound(), cs.status == 404);
    EXPECT_EQ(api->IsValidationError(), cs.status == 422);
    EXPECT_EQ(api->Errors.has_value(), cs.errorsSet);
  }
}

TEST(ClientRequest, StatusLineKeepsServerReason) {
  TestServer srv;
  srv.Handle([](const HttpRequest&, HttpResponse& res) {
    res.status = 418;
    res.SetContent("", "text/plain");
  });
  auto r = MakeClient(srv.url())->Get(Context(), "/x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().As<APIError>()->Status, "418 I'm a teapot");
}

TEST(ClientRequest, InvalidPortFailsEveryRequest) {
  auto c = Client::New("https://panel:port", kToken);
  ASSERT_TRUE(c.ok());
  Context ctx;
  for (const auto& r : {(*c)->Get(ctx, "/x"), (*c)->Post(ctx, "/x"), (*c)->GetAllPages(ctx, "/x")}) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message().rfind("building URL: ", 0), 0u) << r.error().message();
  }
}

TEST(ClientRequest, TransportFailuresNameTheRequestNotTheToken) {
  // A port nobody listens on: take one from a server that is gone again.
  int port;
  {
    TestServer gone;
    port = gone.port();
  }
  auto c = MakeClient("http://user:pw@127.0.0.1:" + std::to_string(port));
  auto r = c->Get(Context(), "/servers");
  ASSERT_FALSE(r.ok());
  std::string msg = r.error().message();
  EXPECT_EQ(msg.rfind("executing request: Get \"http://user:xxxxx@127.0.0.1:", 0), 0u) << msg;
  EXPECT_EQ(msg.find(kToken), std::string::npos);
  EXPECT_EQ(msg.find(":pw@"), std::string::npos);

  auto bad = Client::New("http://127.0.0.1:1", "tok\r\nX-Injected: 1");
  auto r2 = (*bad)->Get(Context(), "/x");
  ASSERT_FALSE(r2.ok());
  EXPECT_EQ(r2.error().message(), "creating request: invalid header field value for \"Authorization\"");
}

TEST(ClientRequest, TimeoutAndCancellation) {
  TestServer srv;
  srv.Handle([](const HttpRequest&, HttpResponse& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    res.SetContent("{}", "application/json");
  });
  auto c = MakeClient(srv.url(), ClientOptions{std::chrono::milliseconds(200)});
  auto start = std::chrono::steady_clock::now();
  auto r = c->Get(Context(), "/slow");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message().rfind("executing request: Get \"", 0), 0u) << r.error().message();
  EXPECT_NE(r.error().message().find("timed out"), std::string::npos) << r.error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));

  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel = true;
  });
  auto c2 = MakeClient(srv.url());
  start = std::chrono::steady_clock::now();
  auto r2 = c2->Get(Context([&] { return cancel.load(); }), "/slow");
  canceller.join();
  ASSERT_FALSE(r2.ok());
  EXPECT_NE(r2.error().message().find("context canceled"), std::string::npos) << r2.error().message();
  EXPECT_EQ(r2.error().message().rfind("executing request: ", 0), 0u);
}

TEST(ClientRequest, TokenStaysOnItsHostAcrossRedirects) {
  TestServer target;  // another port: another origin
  target.Reply(200, R"({"from":"target"})");
  TestServer origin;
  origin.Handle([&](const HttpRequest& req, HttpResponse& res) {
    if (req.path == "/api/v1/away") {
      res.SetRedirect(target.url() + "/landing");
    } else if (req.path == "/api/v1/here") {
      res.SetRedirect("/api/v1/final");
    } else {
      res.SetContent(R"({"from":"origin"})", "application/json");
    }
  });
  auto c = MakeClient(origin.url());
  auto away = c->Get(Context(), "/away");
  ASSERT_TRUE(away.ok()) << away.error().message();
  EXPECT_EQ(*away, R"({"from":"target"})");
  ASSERT_EQ(target.seen().size(), 1u);
  EXPECT_FALSE(target.seen()[0].has("Authorization"));

  // The same origin still gets it.
  auto here = c->Get(Context(), "/here");
  ASSERT_TRUE(here.ok());
  EXPECT_EQ(*here, R"({"from":"origin"})");
  EXPECT_EQ(origin.seen().back().target, "/api/v1/final");
  EXPECT_EQ(origin.seen().back().header("Authorization"), std::string("Bearer ") + kToken);
}

TEST(ClientRequest, ReusesConnections) {
  TestServer srv;
  srv.Reply(200, "{}");
  auto c = MakeClient(srv.url());
  for (int i = 0; i < 20; i++) ASSERT_TRUE(c->Get(Context(), "/x").ok());
  EXPECT_EQ(srv.clientPorts().size(), 1u);

  // Concurrent users share the pool: no more connections than threads.
  TestServer srv2;
  srv2.Reply(200, "{}");
  auto c2 = MakeClient(srv2.url());
  std::vector<std::thread> threads;
  threads.reserve(4);
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; i++) {
        if (!c2->Get(Context(), "/x").ok()) failures++;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(srv2.seen().size(), 100u);
  EXPECT_LE(srv2.clientPorts().size(), 4u);
}

}  // namespace
