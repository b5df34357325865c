// The context of one call from the CLI: lets long work (HTTP requests) notice
// that the call was cancelled or the provider was asked to stop.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace mq {

class Context {
 public:
  // A context that is never cancelled.
  Context() = default;
  // A context that is cancelled as soon as `cancelled` returns true. The
  // function is polled and must be cheap and thread-safe.
  explicit Context(std::function<bool()> cancelled) : cancelled_(std::move(cancelled)) {}

  bool cancelled() const { return cancelled_ && cancelled_(); }

 private:
  std::function<bool()> cancelled_;
};

}  // namespace mq
