// Routing of the panel's API: a table of method + path pattern -> handler.
//
// A route is registered in one line, e.g.
//   r.add("PUT", "/servers/{id}/modify/name", modifyName);
// Patterns are matched segment by segment against the path as it was sent,
// and each placeholder is percent-decoded on its own, so an escaped "/"
// inside a segment (ab%2Fc) stays one value and never splits the path.
// "{id}" style placeholders whose name ends in "id"/"Id" only match decimal
// integers; others ("{ext}", "{iface}") match any segment.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/fake_panel/json_value.h"
#include "testing/fake_panel/store.h"

namespace mq::fake {

// One request as the panel received it.
struct RecordedRequest {
  std::string method;
  std::string target;   // the request target exactly as sent: escapes and query included
  std::string rawPath;  // target up to the "?", escapes kept
  std::string path;     // rawPath percent-decoded
  std::string query;    // text after the "?", as sent (empty when none)
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string userAgent;  // the User-Agent header ("" when none was sent)

  // First header of that name (case-insensitive), if any.
  std::optional<std::string> header(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

// Answer builders with the panel's shapes.
Response dataResponse(Json data, int status = 200);         // {"data": data}
Response messageResponse(int status, std::string message);  // {"message": ...}
Response notFound(const std::string& what);                 // 404 "<what> not found."
Response noContent();
Response validationError(const std::vector<std::pair<std::string, std::string>>& fieldErrors);

std::string percentDecode(std::string_view text, bool plusIsSpace = false);
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query);

class Ctx {
 public:
  Ctx(Store& store, const RecordedRequest& request, std::vector<std::string> params, std::string baseURL)
      : store(store), request(request), params_(std::move(params)), baseURL_(std::move(baseURL)) {}

  Store& store;
  const RecordedRequest& request;

  // Placeholder values in pattern order, decoded.
  const std::string& param(size_t i) const { return params_.at(i); }
  int64_t id(size_t i) const;
  // Decoded query parameter.
  std::optional<std::string> query(std::string_view key) const;
  // The parsed body: null for an empty body, nothing when it is not JSON.
  const std::optional<Json>& body();
  // Where the panel itself is reached, for URLs it hands out.
  const std::string& baseURL() const { return baseURL_; }

 private:
  std::vector<std::string> params_;
  std::string baseURL_;
  bool bodyParsed_ = false;
  std::optional<Json> body_;
};

using Handler = std::function<Response(Ctx&)>;

class Router {
 public:
  void add(std::string method, std::string_view pattern, Handler handler);

  enum class Outcome { Matched, NoRoute, WrongMethod };
  struct Match {
    Outcome outcome = Outcome::NoRoute;
    const Handler* handler = nullptr;
    std::vector<std::string> params;
  };
  // `rawPath` is relative to the API root and still escaped.
  Match match(std::string_view method, std::string_view rawPath) const;

 private:
  struct Segment {
    std::string text;
    bool placeholder = false;
    bool numeric = false;
  };
  struct Route {
    std::string method;
    std::vector<Segment> segments;
    Handler handler;
  };
  std::vector<Route> routes_;
};

// Checks a request body field by field and collects the errors the way the
// panel reports them (422 with an "errors" map). Typical use:
//   Validator v(c);
//   auto name = v.requiredString("name");
//   if (!v.ok()) return v.response();
class Validator {
 public:
  explicit Validator(Ctx& c);

  std::optional<int64_t> requiredInt(std::string_view key);
  std::optional<int64_t> optionalInt(std::string_view key);
  std::optional<double> requiredNumber(std::string_view key);
  // An empty string fails a required field unless allowEmpty.
  std::optional<std::string> requiredString(std::string_view key, bool allowEmpty = false);
  std::optional<std::string> optionalString(std::string_view key);
  std::optional<bool> optionalBool(std::string_view key);
  std::optional<std::vector<int64_t>> optionalIntList(std::string_view key);
  // The raw member (null when absent).
  const Json* member(std::string_view key) const;

  void fail(std::string key, std::string message);
  bool ok() const { return !badBody_ && errors_.empty(); }
  Response response() const;

 private:
  const Json* present(std::string_view key) const;

  const Json* body_ = nullptr;
  bool badBody_ = false;
  std::string badBodyMessage_;
  std::vector<std::pair<std::string, std::string>> errors_;
};

// A page of `items` chosen by the `results` and `page` query parameters,
// answered as {"current_page", "data", ..., "last_page", "per_page", "total"}.
Response paginate(Ctx& c, const std::vector<Json>& items);
// The page size when a request does not name one.
inline constexpr int64_t kDefaultPageSize = 15;

// Route tables, one per area of the API.
void registerServerRoutes(Router& r);
void registerNetworkingRoutes(Router& r);
void registerCatalogueRoutes(Router& r);
void registerAccountRoutes(Router& r);
void registerSelfServiceRoutes(Router& r);

}  // namespace mq::fake
