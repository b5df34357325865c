// What the Client keeps behind its public face; shared by its .cpp files.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/client.h"
#include "client/http.h"
#include "client/url.h"

namespace mq::client {

struct Client::Private {
  // The endpoint as configured; the rest is worked out from it once, on
  // first use (Resolve).
  std::string endpoint;
  std::once_flag resolved;
  std::string baseURL;
  // The parsed base URL, or why it does not parse: an endpoint with a bad
  // port still makes a Client, and every request reports the problem.
  std::optional<ParsedURL> base;
  std::optional<Error> baseError;
  void Resolve();
  // Set for the stand-in client of an unconfigured provider: every request
  // fails with it and nothing is sent.
  std::optional<Error> unconfigured;
  // ConfirmAPIBase: one at a time, its lasting answer kept.
  std::mutex confirmMu;
  std::optional<Status> confirmed;
  HTTPTransport transport;
  std::string userAgent;
  RetryPolicy retry;

  explicit Private(std::chrono::milliseconds timeout) : transport(timeout) {}
};

// The merge of GetAllPages, apart from the requests so that it can be driven
// without a panel: Start decides from the first answer whether there are
// more pages, Add takes page n and tells whether it held any item, Merged
// gives {"data":[...]} (once: the merge is moved out).
class PageMerger {
 public:
  explicit PageMerger(std::string first);
  // False when the first answer is to be returned as it came (TakeFirst).
  Result<bool> Start();
  int32_t LastPage() const { return lastPage_; }
  Result<bool> Add(int32_t n, std::string_view body);
  std::string Merged();
  std::string TakeFirst() { return std::move(first_); }

 private:
  Status Take(const json::RawElements& data, int32_t n);
  std::string first_;
  int32_t lastPage_ = 0;
  size_t items_ = 0;
  // {"data":[ and the items so far, each as the panel sent it.
  std::string merged_;
};

}  // namespace mq::client
