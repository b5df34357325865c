// The error of a request the panel answered with status 400 or above.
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

}  // namespace mq::client
