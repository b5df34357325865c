// The HTTP transport: the one place that drives libcurl.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/error.h"

namespace mq::client {

struct HTTPRequest {
  std::string_view method;
  std::string url;
  std::optional<std::string_view> body;
  std::vector<std::string> headers;  // "Name: value"
  std::string_view userAgent;        // empty: the provider's bare name
  // Asks for a gzip answer. Worth it for pages of a collection; for a single
  // object the inflater's set-up costs more than the few bytes it saves.
  bool acceptGzip = false;
};

struct HTTPResponse {
  int statusCode = 0;
  std::string status;      // "404 Not Found"
  std::string body;        // not read for 204
  std::string retryAfter;  // the Retry-After header of the answer, if any
};

// A request that failed in the transport. `nothingSent` holds when the
// connection (or its TLS handshake) failed before a byte of the request
// went out, so the panel cannot have acted on it; never for a cancelled
// request.
class TransportError final : public ErrorNode {
 public:
  TransportError(std::string text, bool nothingSent) : text_(std::move(text)), nothingSent_(nothingSent) {}
  std::string message() const override { return text_; }
  bool nothingSent() const { return nothingSent_; }

 private:
  std::string text_;
  bool nothingSent_;
};

// Pools connections (shared by every request through it, across threads),
// follows up to 10 redirects over http and https only, takes proxies from the
// environment and bounds each whole exchange by `timeout`. Thread-safe.
class HTTPTransport {
 public:
  explicit HTTPTransport(std::chrono::milliseconds timeout);
  ~HTTPTransport();
  HTTPTransport(const HTTPTransport&) = delete;
  HTTPTransport& operator=(const HTTPTransport&) = delete;

  // Errors read "executing request: ..." up to the response headers and
  // "reading response body: ..." after them.
  Result<HTTPResponse> Do(const Context& ctx, const HTTPRequest& req) const;

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
  std::chrono::milliseconds timeout_;
};

// The reason phrase of a status code ("Not Found"), or "" when unknown.
std::string_view StatusText(int code);

}  // namespace mq::client
