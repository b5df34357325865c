// Errors as values.
//
// An Error is a cheap, shareable handle to an immutable chain of error nodes.
// Each node produces its own message and may wrap a cause, in the way Go's
// fmt.Errorf("context: %w", err) does: the message of a wrapping node is its
// prefix followed by the cause's message, and callers can still look for a
// particular error type anywhere in the chain with As<T>().
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace mq {

class ErrorNode {
 public:
  virtual ~ErrorNode() = default;
  // The full message of this node, causes included.
  virtual std::string message() const = 0;
  // The wrapped error, or nullptr.
  virtual const ErrorNode* cause() const { return nullptr; }
};

class Error {
 public:
  explicit Error(std::shared_ptr<const ErrorNode> node) : node_(std::move(node)) {}

  // A plain error with the given text.
  static Error New(std::string text);
  // An error whose message is `prefix` followed by the message of `cause`,
  // and which wraps `cause`. Write the prefix as Go would before %w:
  // Error::Wrap("building URL: ", err).
  static Error Wrap(std::string prefix, Error cause);

  std::string message() const { return node_->message(); }

  // The first node in the chain (this one first) that is a T, or nullptr.
  template <class T>
  const T* As() const {
    for (const ErrorNode* n = node_.get(); n != nullptr; n = n->cause()) {
      if (auto* t = dynamic_cast<const T*>(n)) return t;
    }
    return nullptr;
  }

  const ErrorNode& node() const { return *node_; }

 private:
  std::shared_ptr<const ErrorNode> node_;
};

// Either a value or an error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit on purpose
  Result(Error error) : v_(std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// The outcome of an operation without a value.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : err_(std::make_shared<Error>(std::move(error))) {}  // NOLINT

  bool ok() const { return err_ == nullptr; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *err_; }

 private:
  std::shared_ptr<Error> err_;
};

}  // namespace mq
