#include "client/errors.h"

#include "client/records.h"
#include "support/json.h"
#include "support/message_format.h"

namespace mq::client {

namespace {
// Long bodies (HTML error pages of a proxy, stack traces) would drown the
// diagnostic; the first part is enough to tell what went wrong.
constexpr size_t kBodyShown = 500;
}  // namespace

std::string APIError::message() const {
  // The text ends up in a diagnostic, which the CLI only accepts as valid
  // UTF-8: a body in another encoding, or one cut inside a character, has
  // its stray bytes shown as U+FFFD.
  std::string head = "Marquellon API error " + std::to_string(StatusCode) + " (" + json::ToValidUTF8(Status) + ")";
  if (Errors && !Errors->empty()) return head + ": " + message_format::MapOfLists(*Errors);
  if (Body.empty()) return head;
  if (Body.size() > kBodyShown) {
    return head + ": " + json::ToValidUTF8(std::string_view(Body).substr(0, kBodyShown)) + "... (truncated)";
  }
  return head + ": " + json::ToValidUTF8(Body);
}

Error APIError::FromResponse(int statusCode, std::string status, std::string body) {
  auto err = std::make_shared<APIError>();
  err->StatusCode = statusCode;
  err->Status = std::move(status);
  err->Body = std::move(body);
  // A body that is not the panel's error object is still shown as text, so
  // a decoding problem here is not an error of its own.
  if (auto decoded = json::Decode<ErrorBody>(err->Body); decoded.ok() && !decoded->Errors.empty()) {
    err->Errors = std::move(decoded->Errors);
  }
  return Error(err);
}

}  // namespace mq::client
