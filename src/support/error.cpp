/*
 * Provides the two node kinds behind Error: a plain text and a wrapper that holds its cause.
 * Messages are put together on each call by walking down the chain, so "a: " around "b: " around
 * "c" reads "a: b: c".
 */
#include "support/error.h"

namespace mq {
namespace {

class TextError final : public ErrorNode {
 public:
  explicit TextError(std::string text) : text_(std::move(text)) {}
  std::string message() const override { return text_; }

 private:
  std::string text_;
};

class WrapError final : public ErrorNode {
 public:
  WrapError(std::string prefix, Error cause) : prefix_(std::move(prefix)), cause_(std::move(cause)) {}
  std::string message() const override { return prefix_ + cause_.message(); }
  // Points into the node that cause_ shares ownership of, so it stays valid as long as this
  // wrapper.
  const ErrorNode* cause() const override { return &cause_.node(); }

 private:
  std::string prefix_;
  Error cause_;
};

}  // namespace

Error Error::New(std::string text) { return Error(std::make_shared<TextError>(std::move(text))); }

Error Error::Wrap(std::string prefix, Error cause) {
  return Error(std::make_shared<WrapError>(std::move(prefix), std::move(cause)));
}

}  // namespace mq
