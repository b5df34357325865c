// Answers a panel should never give, and must not break the provider: huge
// and deeply nested bodies, strings that are not UTF-8, numbers beyond
// int64, and a last_page far past the pages that exist.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "client/client.h"
#include "client/networking.h"
#include "client/server.h"
#include "client/url.h"
#include "test_server.h"

namespace {

using mq::Context;
using mq::client::Client;
using mqtest::HttpRequest;
using mqtest::HttpResponse;
using mqtest::TestServer;

std::shared_ptr<const Client> ClientFor(const TestServer& srv) {
  auto c = Client::New(srv.url(), "token");
  EXPECT_TRUE(c.ok());
  return *c;
}

TEST(HostileAnswers, HundredMegabyteBodies) {
  TestServer srv;
  auto c = ClientFor(srv);
  const size_t big = 100u << 20;

  // A valid record with one huge string: read whole, decoded to the value.
  std::string name(big, 'n');
  srv.Reply(200, R"({"data":{"id":7,"name":")" + name + R"("}})");
  auto ok = c->Get(Context(), "/servers/7");
  ASSERT_TRUE(ok.ok()) << ok.error().message();
  auto server = mq::json::Decode<mq::client::ServerResponse>(*ok);
  ASSERT_TRUE(server.ok()) << server.error().message();
  EXPECT_EQ(server->Data.ID, 7);
  EXPECT_EQ(server->Data.Name.size(), big);

  // Garbage of that size: a short decoding error, not the body.
  srv.Reply(200, std::string(big, 'x'));
  auto garbage = c->Get(Context(), "/servers/7");
  ASSERT_TRUE(garbage.ok());
  auto bad = mq::json::Decode<mq::client::ServerResponse>(*garbage);
  ASSERT_FALSE(bad.ok());
  EXPECT_LT(bad.error().message().size(), 200u);

  // An error answer of that size: the message shows its first 500 bytes.
  srv.Reply(500, std::string(big, 'e'), "text/plain");
  auto failed = c->Get(Context(), "/servers/7");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(),
            "Marquellon API error 500 (500 Internal Server Error): " + std::string(500, 'e') + "... (truncated)");
}

TEST(HostileAnswers, DeeplyNestedJSONIsAnErrorNotACrash) {
  const size_t depths[] = {2000, 100000, 1000000};
  for (size_t depth : depths) {
    std::string arrays = R"({"data":{"id":1,"traffic":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
    std::string objects = R"({"data":)";
    for (size_t i = 0; i < depth; i++) objects += R"({"a":)";
    // Appended piece by piece: GCC 12 sees a false overlap in "1" + string.
    objects += "1";
    objects.append(depth, '}');
    objects += "}";
    for (const std::string& text : {arrays, objects}) {
      auto r = mq::json::Decode<mq::client::ServerResponse>(text);
      ASSERT_FALSE(r.ok()) << depth;
      EXPECT_NE(r.error().message().find("invalid JSON"), std::string::npos) << r.error().message();
      const std::string list = "[" + text + "]";
      auto raw = mq::client::FlattenJSONArray(list);
      EXPECT_FALSE(raw.ok()) << depth;
    }
  }
  // Nesting within the decoder's depth is read as usual.
  std::string fine = R"({"data":{"id":1,"traffic":)" + std::string(500, '[') + std::string(500, ']') + "}}";
  auto r = mq::json::Decode<mq::client::ServerResponse>(fine);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->Data.Traffic->size(), 1000u);
}

// Strings that are not UTF-8 are read as a Go decoder reads them: each stray
// byte, and each unpaired surrogate escape, becomes U+FFFD.
TEST(HostileAnswers, InvalidUTF8BecomesReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string sent;  // the JSON text of the name
    std::string read;
  } cases[] = {
      {"latin-1 byte", "\"caf\xe9\"", "caf" + fffd},
      {"lone continuation", "\"a\x80z\"", "a" + fffd + "z"},
      {"truncated sequence", "\"\xe2\x82\"", fffd + fffd},
      {"overlong slash", "\"\xc0\xaf\"", fffd + fffd},
      {"encoded surrogate", "\"\xed\xa0\x80\"", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\"\xf4\x90\x80\x80\"", fffd + fffd + fffd + fffd},
      {"lone high escape", R"("x\ud800y")", "x" + fffd + "y"},
      {"lone low escape", R"("\udc00")", fffd},
      {"high escape before a letter escape", R"("\ud800\u0041")", fffd + "A"},
      {"valid pair escape", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"valid text untouched", "\"gr\xc3\xbc\xc3\x9f \\\\ud800\"", "gr\xc3\xbc\xc3\x9f \\ud800"},
  };
  for (const auto& c : cases) {
    std::string body = R"({"data":{"id":1,"name":)" + c.sent + R"(,"traffic":{"k":)" + c.sent + "}}}";
    auto r = mq::json::Decode<mq::client::ServerResponse>(body);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message();
    EXPECT_EQ(r->Data.Name, c.read) << c.name;
    EXPECT_TRUE(mq::json::IsValidUTF8(*r->Data.Traffic)) << c.name;

    // Raw items of a list keep the bytes as sent; decoding them mends them.
    const std::string list = "[" + c.sent + "," + body + "]";
    auto items = mq::client::FlattenJSONArray(list);
    ASSERT_TRUE(items.ok()) << c.name << ": " << items.error().message();
    ASSERT_EQ(items->size(), 2u) << c.name;
    EXPECT_EQ((*items)[0], c.sent) << c.name;
  }
  // Outside a string a stray byte is still a syntax error.
  EXPECT_FALSE(mq::json::Decode<mq::client::ServerResponse>("{\"data\":\xff}").ok());
  EXPECT_FALSE(mq::client::FlattenJSONArray("[1,\xff]").ok());
}

// The error text goes into a diagnostic: a body cut inside a character, or
// one in another encoding, shows its stray bytes as U+FFFD.
TEST(HostileAnswers, ErrorTextsAreValidUTF8) {
  TestServer srv;
  auto c = ClientFor(srv);
  struct Case {
    std::string body, shown;
  } cases[] = {
      {std::string(499, 'a') + "\xc3\xbc" + "tail" + std::string(100, 'b'),
       std::string(499, 'a') + "\xEF\xBF\xBD... (truncated)"},
      {"caf\xe9", "caf\xEF\xBF\xBD"},
  };
  for (const auto& k : cases) {
    srv.Reply(502, k.body, "text/plain");
    auto r = c->Get(Context(), "/x");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "Marquellon API error 502 (502 Bad Gateway): " + k.shown);
  }
}

TEST(HostileAnswers, NumbersBeyondTheirFields) {
  struct Case {
    const char* name;
    std::string id;
    const char* error;  // empty: decodes
  } cases[] = {
      {"int64 max", "9223372036854775807", ""},
      {"int64 min", "-9223372036854775808", ""},
      {"one past int64", "9223372036854775808",
       "json: cannot decode number 9223372036854775808 into field ServerResponse.data.id of type int64"},
      {"fraction", "1.5", "json: cannot decode number 1.5 into field ServerResponse.data.id of type int64"},
      {"exponent", "1e30", "json: cannot decode number 1e30 into field ServerResponse.data.id of type int64"},
  };
  for (const auto& c : cases) {
    auto r = mq::json::Decode<mq::client::ServerResponse>(R"({"data":{"id":)" + c.id + "}}");
    if (std::string(c.error).empty()) {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message();
      EXPECT_EQ(std::to_string(r->Data.ID), c.id) << c.name;
    } else {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error().message(), c.error) << c.name;
    }
  }
  // Beyond what a double holds, or beyond uint64: still a clear error.
  for (const char* n : {"1e400", "-99999999999999999999", "99999999999999999999"}) {
    auto r = mq::json::Decode<mq::client::ServerResponse>(std::string(R"({"data":{"id":)") + n + "}}");
    ASSERT_FALSE(r.ok()) << n;
    EXPECT_FALSE(r.error().message().empty());
  }
}

// A last_page of 2^31-1 from a panel whose pages past the second are empty:
// the walk ends at the first empty page instead of asking billions of times.
TEST(HostileAnswers, LastPageFarBeyondThePagesThatExist) {
  TestServer srv;
  auto c = ClientFor(srv);
  std::atomic<int> calls{0};
  srv.Handle([&](const HttpRequest& req, HttpResponse& res) {
    calls++;
    std::string page = req.HasParam("page") ? req.Param("page") : "1";
    std::string data = page == "1" ? "[1,2]" : page == "2" ? "[3]" : "[]";
    res.SetContent(R"({"current_page":)" + page + R"(,"last_page":2147483647,"data":)" + data + "}",
                   "application/json");
  });
  auto r = c->GetAllPages(Context(), "/servers?results=2");
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(*r, R"({"data":[1,2,3]})");
  EXPECT_EQ(calls.load(), 3);
  auto seen = srv.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].target, "/api/v1/servers?results=2&page=3");

  // An empty first page does not end the walk: only pages past it do.
  srv.Handle([&](const HttpRequest& req, HttpResponse& res) {
    std::string page = req.HasParam("page") ? req.Param("page") : "1";
    std::string data = page == "1" ? "null" : page == "2" ? "[9]" : "[]";
    res.SetContent(R"({"last_page":1000000000,"data":)" + data + "}", "application/json");
  });
  auto second = c->GetAllPages(Context(), "/servers");
  ASSERT_TRUE(second.ok()) << second.error().message();
  EXPECT_EQ(*second, R"({"data":[9]})");
}

// An endpoint without a host must not turn into a request to a host named
// after the first path segment.
TEST(HostileAnswers, EndpointWithoutAHostFailsEveryRequest) {
  for (const char* endpoint : {"/", "https:///panel", "///", "http:///?x=1"}) {
    auto c = Client::New(endpoint, "token");
    ASSERT_TRUE(c.ok()) << endpoint;
    auto r = (*c)->Get(Context(), "/servers");
    ASSERT_FALSE(r.ok()) << endpoint;
    EXPECT_EQ(r.error().message().rfind("building URL: parse ", 0), 0u) << endpoint << ": " << r.error().message();
  }
}

}  // namespace
