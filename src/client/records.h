// What every family of the panel's API shares: the page of a collection, the
// body of a failed response, the paths and queries of calls, and how a typed
// call turns an answer into its record. The records and calls of each family are in server.h,
// networking.h, account.h, catalogue.h and self_service.h.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/errors.h"
#include "support/error.h"
#include "support/json.h"

namespace mq::client {

// One page of a collection; Data keeps the exact text of the member.
struct PaginatedResponse {
  int32_t CurrentPage = 0;
  int32_t LastPage = 0;
  json::RawElements Data;  // the items as sent
};
MQ_JSON_RECORD_NAMED(PaginatedResponse, "paginatedResponse", MQ_JSON_FIELD("current_page", CurrentPage),
                     MQ_JSON_FIELD("last_page", LastPage), MQ_JSON_FIELD("data", Data))

// The body of a failed response, as far as the client reads it.
struct ErrorBody {
  std::map<std::string, std::vector<std::string>> Errors;
};
MQ_JSON_RECORD_NAMED(ErrorBody, "errorBody", MQ_JSON_FIELD("errors", Errors))

// Percent-escapes text as one path segment: letters, digits and
// - . _ ~ $ & + : = @ stay, every other byte becomes %XX. A segment that is
// exactly "." or ".." has its dots escaped too, so it cannot climb the path.
std::string PathSegment(std::string_view text);

// `path` with `query` (the query string without its "?", e.g.
// "results=300") after a "?", or `path` alone when the query is empty.
std::string WithQuery(std::string path, std::string_view query);

// The path of one server, /servers/{id}, followed by `rest` (say,
// "/firewall/eth0" or "?delay=0"): the servers family's calls and the
// networking calls on one server's interfaces, addresses and blocks.
std::string ServerPath(int64_t id, std::string_view rest = "");

// The answer of a call decoded as `Record`: a failed request stays as it
// is, an answer that does not decode becomes a DecodeError.
template <class Record>
Result<Record> DecodeAnswer(const Result<std::string>& body) {
  if (!body) return body.error();
  auto decoded = json::Decode<Record>(*body);
  if (!decoded) return Error(std::make_shared<DecodeError>(decoded.error()));
  return decoded;
}

// The `Data` of an answer wrapped in its envelope ({"data": ...}).
template <class Envelope>
Result<decltype(Envelope::Data)> DecodeData(const Result<std::string>& body) {
  auto decoded = DecodeAnswer<Envelope>(body);
  if (!decoded) return decoded.error();
  return std::move(decoded->Data);
}

// A call whose answer nobody reads: only whether it succeeded.
inline Status Done(const Result<std::string>& body) {
  if (!body) return body.error();
  return Status();
}

}  // namespace mq::client
