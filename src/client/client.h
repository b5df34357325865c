// The panel's REST client.
//
// One Client per provider configuration, shared by every resource and data
// source and used from many threads at once; it is immutable after New.
// Requests return the raw JSON of the response body (possibly empty); the
// typed calls of each family (server.h, networking.h, account.h,
// catalogue.h, self_service.h) are built on them and return records.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "client/errors.h"
#include "support/context.h"
#include "support/error.h"
#include "support/json.h"

namespace mq::client {

class HTTPTransport;
class ParsedURL;

// When and how long a request that the panel turned away is tried again.
struct RetryPolicy {
  // Retries after the first attempt; 0 retries nothing.
  int maxRetries = 0;
  // The first wait; each later one doubles, jittered down by up to a half.
  std::chrono::milliseconds baseWait{std::chrono::seconds(1)};
  // No wait is longer; a Retry-After that asks for more ends the retries.
  std::chrono::milliseconds maxWait{std::chrono::seconds(30)};
};

struct ClientOptions {
  // Bounds each whole exchange: connecting, redirects and the body included.
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
  // Sent as the User-Agent header; empty: the provider's bare name.
  std::string userAgent;
  RetryPolicy retry;
};

// How long a Retry-After header asks to wait, at `now`: delta seconds or
// an HTTP date (a date in the past is no wait); nothing when the text is
// neither.
std::optional<std::chrono::milliseconds> ParseRetryAfter(std::string_view value,
                                                         std::chrono::system_clock::time_point now);

// The wait before retry `retry` (1 for the first) without a Retry-After:
// baseWait doubled per earlier retry and capped at maxWait, then scaled by
// `jitter` (in [0.5, 1]).
std::chrono::milliseconds BackoffWait(const RetryPolicy& policy, int retry, double jitter);

// The API root of an endpoint: a scheme (https when none is named) and a
// path ending in /api/v1. Never fails: text that does not parse as a URL
// gets /api/v1 appended and fails later, on the first request.
std::string NormalizeEndpoint(std::string_view endpoint);

// The elements of a JSON array, each as its exact raw text; null gives none.
Result<std::vector<std::string_view>> FlattenJSONArray(std::string_view raw);

class Client {
 public:
  static Result<std::shared_ptr<const Client>> New(std::string_view endpoint, std::string_view token,
                                                   ClientOptions options = {});
  ~Client();

  // A client for operations that run before the provider was configured:
  // every request fails with a clear error and nothing is sent anywhere.
  static std::shared_ptr<const Client> Unconfigured();

  // The API root: NormalizeEndpoint of the configured endpoint, worked out
  // with the first request (or the first call of this): configuring the
  // provider then costs nothing for runs that never send one.
  const std::string& BaseURL() const;
  const std::string Token;

  // The single executor. `path` is relative to the API root and may carry a
  // query after its first "?", which is sent verbatim. Without a body no
  // body and no Content-Type are sent.
  Result<std::string> DoRequest(const Context& ctx, std::string_view method, std::string_view path,
                                std::optional<std::string_view> bodyJSON = std::nullopt) const;

  Result<std::string> Get(const Context& ctx, std::string_view path) const { return DoRequest(ctx, "GET", path); }
  Result<std::string> Post(const Context& ctx, std::string_view path) const { return DoRequest(ctx, "POST", path); }
  Result<std::string> Put(const Context& ctx, std::string_view path) const { return DoRequest(ctx, "PUT", path); }
  Result<std::string> Delete(const Context& ctx, std::string_view path) const {
    return DoRequest(ctx, "DELETE", path);
  }
  // `body` is a record, a json::RawJSON, or a std::optional of either (an
  // empty optional sends no body).
  template <class T>
  Result<std::string> Post(const Context& ctx, std::string_view path, const T& body) const {
    return WithBody(ctx, "POST", path, body);
  }
  template <class T>
  Result<std::string> Put(const Context& ctx, std::string_view path, const T& body) const {
    return WithBody(ctx, "PUT", path, body);
  }
  template <class T>
  Result<std::string> DeleteWithBody(const Context& ctx, std::string_view path, const T& body) const {
    return WithBody(ctx, "DELETE", path, body);
  }

  // Every page of a collection as one {"data":[...]} document (see the .cpp).
  Result<std::string> GetAllPages(const Context& ctx, std::string_view path) const;

  // Whether the API root answers: one GET of a one-item list of servers,
  // sent the first time this is asked. Its answer (success, or a 404 of its
  // own, which means the endpoint is not the panel's API) is kept for the
  // client's life; callers asking at the same time wait for that one
  // request. A failure without an answer (network, 5xx) is not kept, so the
  // next caller asks again. The error says what the API root answered.
  Status ConfirmAPIBase(const Context& ctx) const;

  struct Private;
  Client(std::string token, std::unique_ptr<Private> p);

 private:
  template <class T>
  static Result<std::optional<std::string>> EncodeBody(const T& body) {
    if constexpr (std::is_same_v<T, json::RawJSON>) {
      return std::optional<std::string>(body.text);
    } else if constexpr (json::detail::IsOptional<T>::value) {
      if (!body) return std::optional<std::string>();
      return EncodeBody(*body);
    } else {
      auto text = json::Encode(body);
      if (!text.ok()) return Error::Wrap("marshaling request body: ", text.error());
      return std::optional<std::string>(std::move(text).value());
    }
  }
  template <class T>
  Result<std::string> WithBody(const Context& ctx, std::string_view method, std::string_view path,
                               const T& body) const {
    auto encoded = EncodeBody(body);
    if (!encoded.ok()) return encoded.error();
    if (!encoded->has_value()) return DoRequest(ctx, method, path);
    return DoRequest(ctx, method, path, std::string_view(**encoded));
  }

  // DoRequest; `acceptGzip` asks for a compressed answer.
  Result<std::string> Send(const Context& ctx, std::string_view method, std::string_view path,
                           std::optional<std::string_view> bodyJSON, bool acceptGzip) const;

  std::unique_ptr<Private> p_;
};

}  // namespace mq::client
