// What the tests of the typed calls share: a local server that answers one
// status and body with a client pointed at it, the one request a call sent,
// and a call's result reduced to whether it succeeded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "client/client.h"
#include "test_server.h"

namespace mqtest {

// A call's outcome as a Status, whatever the result carries.
template <class T>
mq::Status StatusOf(const mq::Result<T>& r) {
  if (!r) return r.error();
  return mq::Status();
}

// A client of `srv`; null, after a test failure, where none can be made.
inline std::shared_ptr<const mq::client::Client> ClientOf(const TestServer& srv, const std::string& token = "t") {
  auto c = mq::client::Client::New(srv.url(), token);
  EXPECT_TRUE(c.ok()) << c.error().message();
  return c.ok() ? *c : nullptr;
}

// A local server answering every request with `status` and `body` (until
// told otherwise through `srv`), and a client of it.
struct Answering {
  Answering(int status, const std::string& body, const std::string& token = "t") {
    srv.Reply(status, body);
    client = ClientOf(srv, token);
  }
  TestServer srv;
  std::shared_ptr<const mq::client::Client> client;
};

// The server saw exactly one request: `method` to `target` (path and query
// as sent) with `body`.
inline void ExpectOneRequest(const TestServer& srv, const std::string& method, const std::string& target,
                             const std::string& body) {
  const auto seen = srv.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, method);
  EXPECT_EQ(seen[0].target, target);
  EXPECT_EQ(seen[0].body, body);
}

}  // namespace mqtest
