// The errors of a call: the panel answered with status 400 or above, or
// sent an answer that is not the call's record.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/error.h"

namespace mq::client {

class APIError : public ErrorNode {
 public:
  int StatusCode = 0;
  // Status line as received, code included: "404 Not Found".
  std::string Status;
  // The whole response body.
  std::string Body;
  // The panel's validation messages per field; absent when the body has none.
  std::optional<std::map<std::string, std::vector<std::string>>> Errors;

  std::string message() const override;
  bool IsNotFound() const { return StatusCode == 404; }
  bool IsValidationError() const { return StatusCode == 422; }

  // Builds the error of a failed response, taking Errors from the body when
  // it carries a non-empty `errors` object.
  static Error FromResponse(int statusCode, std::string status, std::string body);
};

// An answer that arrived but did not decode as the call's record. Its
// message is the decoder's own, so that a caller can report it under its
// "parsing" summary, and a request that failed under its "reading" one.
class DecodeError : public ErrorNode {
 public:
  explicit DecodeError(Error cause) : cause_(std::move(cause)) {}
  std::string message() const override { return cause_.message(); }
  const ErrorNode* cause() const override { return &cause_.node(); }

 private:
  Error cause_;
};

// Whether the call's answer arrived but did not decode.
inline bool IsDecodeError(const Error& err) { return err.As<DecodeError>() != nullptr; }

}  // namespace mq::client
