// What the Client keeps behind its public face; shared by its .cpp files.
#pragma once

#include <optional>

#include "client/client.h"
#include "client/http.h"
#include "client/url.h"

namespace mq::client {

struct Client::Private {
  // The parsed base URL, or why it does not parse: an endpoint with a bad
  // port still makes a Client, and every request reports the problem.
  std::optional<ParsedURL> base;
  std::optional<Error> baseError;
  // Set for the stand-in client of an unconfigured provider: every request
  // fails with it and nothing is sent.
  std::optional<Error> unconfigured;
  HTTPTransport transport;

  explicit Private(std::chrono::milliseconds timeout) : transport(timeout) {}
};

}  // namespace mq::client
