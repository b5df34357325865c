/*
 * Matches a method and path against registered routes, checks JSON request bodies and builds the
 * JSON answers, error and paged ones included. A route is found by comparing path segments, and
 * the values taken from its placeholders are what Ctx::id later reads by position. Validator takes
 * the body from Ctx, which parses it once, and its field readers collect errors instead of
 * stopping. A caller therefore reads the fields it needs first and builds the error response
 * afterwards.
 */
#include "testing/fake_panel/router.h"

#include <strings.h>
#include <charconv>

namespace mq::fake {

namespace {

// Drops one leading slash and keeps empty segments, so "/a/b" gives "a", "b" while "/a/" gives
// "a", "". A trailing slash thus changes the segment count and keeps a path from matching a route
// written without it. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> out;
  size_t i = 0;
  if (!path.empty() && path[0] == '/') i = 1;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

bool isDecimal(std::string_view s) {
  // The largest int64_t has 19 digits, so longer text cannot fit. Some 19-digit values still
  // overflow: 9999999999999999999 passes here, but parseInt refuses it.
  if (s.empty() || s.size() > 19) return false;
  for (char ch : s)
    if (ch < '0' || ch > '9') return false;
  return true;
}

std::optional<int64_t> parseInt(std::string_view s) {
  int64_t v = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text has to be consumed, so "12a" and "" give nothing, as does a value out of range.
  // A leading minus is accepted, a plus or a space is not.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string_view kindName(const Json& v) {
  switch (v.kind()) {
    case Json::Kind::Null: return "null";
    case Json::Kind::Bool: return "a boolean";
    case Json::Kind::Int:
    case Json::Kind::Double: return "a number";
    case Json::Kind::String: return "a string";
    case Json::Kind::Array: return "an array";
    case Json::Kind::Object: return "an object";
  }
  return "a value";
}

}  // namespace

// Names compare without regard to case, and the first matching header wins when one is repeated.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    // NOLINTNEXTLINE(bugprone-suspicious-stringview-data-usage): the size is passed
    if (k.size() == name.size() && strncasecmp(k.data(), name.data(), k.size()) == 0) return v;
  return std::nullopt;
}

Response dataResponse(Json data, int status) {
  Json body = Json::object();
  body["data"] = std::move(data);
  return Response{status, body.dump()};
}

Response messageResponse(int status, std::string message) {
  Json body = Json::object();
  body["message"] = std::move(message);
  return Response{status, body.dump()};
}

Response notFound(const std::string& what) { return messageResponse(404, what + " not found."); }

Response noContent() { return Response{204, "", ""}; }

Response validationError(const std::vector<std::pair<std::string, std::string>>& fieldErrors) {
  Json errors = Json::object();
  // Messages for the same field gather under one key, so the count below is of distinct fields,
  // not of messages. Three failing fields give the first message plus "(and 2 more errors)".
  for (const auto& [field, message] : fieldErrors) errors[field].push(message);
  std::string message = fieldErrors.empty() ? "The given data was invalid." : fieldErrors[0].second;
  if (errors.size() > 1)
    message += " (and " + std::to_string(errors.size() - 1) + " more error" + (errors.size() > 2 ? "s" : "") + ")";
  Json body = Json::object();
  body["message"] = message;
  body["errors"] = std::move(errors);
  return Response{422, body.dump()};
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". A malformed or cut-off escape
// such as "%zz" or a final "%4" is kept as it stands.
std::string percentDecode(std::string_view text, bool plusIsSpace) {
  auto hex = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else if (ch == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t i = 0;
  while (i < query.size()) {
    size_t j = query.find('&', i);
    if (j == std::string_view::npos) j = query.size();
    std::string_view pair = query.substr(i, j - i);
    if (!pair.empty()) {
      size_t eq = pair.find('=');
      // A key without "=" is kept with an empty value, so a lookup can tell it from a key that is
      // absent.
      if (eq == std::string_view::npos) out.emplace_back(percentDecode(pair, true), "");
      else out.emplace_back(percentDecode(pair.substr(0, eq), true), percentDecode(pair.substr(eq + 1), true));
    }
    i = j + 1;
  }
  return out;
}

// Gives -1 when the parameter is no valid int64_t, which includes a 19-digit number that passed
// the route's digit check but overflows.
int64_t Ctx::id(size_t i) const { return parseInt(params_.at(i)).value_or(-1); }

std::optional<std::string> Ctx::query(std::string_view key) const {
  // The last occurrence wins, as in the panel's framework.
  std::optional<std::string> found;
  for (auto& [k, v] : parseQuery(request.query))
    if (k == key) found = v;
  return found;
}

// Parses on the first call and keeps the result, failures included. An empty optional means broken
// JSON, while a blank body counts as a JSON null, so the two can be told apart.
const std::optional<Json>& Ctx::body() {
  if (!bodyParsed_) {
    bodyParsed_ = true;
    bool blank = request.body.find_first_not_of(" \t\r\n") == std::string::npos;
    body_ = blank ? std::optional<Json>(Json()) : Json::parse(request.body);
  }
  return body_;
}

void Router::add(std::string method, std::string_view pattern, Handler handler) {
  Route route{std::move(method), {}, std::move(handler)};
  for (auto seg : splitPath(pattern)) {
    Segment s{std::string(seg)};
    if (seg.size() >= 2 && seg.front() == '{' && seg.back() == '}') {
      s.placeholder = true;
      std::string_view name = seg.substr(1, seg.size() - 2);
      // The placeholder's name decides what it accepts: "{id}" and "{serverId}" take digits only,
      // and so would any other name with that ending, such as "{uuid}". Renaming a placeholder can
      // therefore change which paths match.
      s.numeric = name.size() >= 2 && (name.ends_with("id") || name.ends_with("Id"));
    }
    route.segments.push_back(std::move(s));
  }
  routes_.push_back(std::move(route));
}

Router::Match Router::match(std::string_view method, std::string_view rawPath) const {
  auto segments = splitPath(rawPath);
  Match result;
  for (const auto& route : routes_) {
    if (route.segments.size() != segments.size()) continue;
    std::vector<std::string> params;
    bool ok = true;
    for (size_t i = 0; i < segments.size() && ok; ++i) {
      const Segment& s = route.segments[i];
      if (!s.placeholder) {
        ok = s.text == segments[i];
      } else {
        // Decoding happens after the split, so an escaped slash ("%2F") stays inside one
        // parameter. Literal segments are compared undecoded.
        std::string value = percentDecode(segments[i]);
        ok = !value.empty() && (!s.numeric || isDecimal(value));
        params.push_back(std::move(value));
      }
    }
    if (!ok) continue;
    if (route.method != method) {
      // The search goes on, since a later route may have the same path with the right method. This
      // outcome stands only if none does.
      result.outcome = Outcome::WrongMethod;
      continue;
    }
    result.outcome = Outcome::Matched;
    // Points into the router's own route, so the match must not be used after the router is gone.
    // Among routes that fit, the one added first wins.
    result.handler = &route.handler;
    result.params = std::move(params);
    return result;
  }
  return result;
}

Validator::Validator(Ctx& c) {
  const auto& body = c.body();
  if (!body) {
    badBody_ = true;
    badBodyMessage_ = "The request body is not valid JSON.";
  } else if (body->isObject()) {
    // Points at the body held by the Ctx, which must outlive this validator. A null or blank body
    // is no error in itself: body_ stays unset and every field then reads as missing.
    body_ = &*body;
  } else if (!body->isNull()) {
    badBody_ = true;
    badBodyMessage_ = "The request body must be a JSON object.";
  }
}

const Json* Validator::member(std::string_view key) const { return body_ ? body_->find(key) : nullptr; }

// Treats an explicit null like a missing key, so required fields refuse it and optional ones skip
// it without an error.
const Json* Validator::present(std::string_view key) const {
  const Json* v = member(key);
  return v && !v->isNull() ? v : nullptr;
}

void Validator::fail(std::string key, std::string message) {
  errors_.emplace_back(std::move(key), std::move(message));
}

std::optional<int64_t> Validator::requiredInt(std::string_view key) {
  const Json* v = present(key);
  if (!v) {
    fail(std::string(key), "The " + std::string(key) + " field is required.");
    return std::nullopt;
  }
  return optionalInt(key);
}

// An empty result means either a missing field or a wrong type; only the latter records an error.
std::optional<int64_t> Validator::optionalInt(std::string_view key) {
  const Json* v = present(key);
  if (!v) return std::nullopt;
  if (!v->isInt()) {
    fail(std::string(key),
         "The " + std::string(key) + " field must be an integer, not " + std::string(kindName(*v)) + ".");
    return std::nullopt;
  }
  return v->asInt();
}

std::optional<double> Validator::requiredNumber(std::string_view key) {
  const Json* v = present(key);
  if (!v) {
    fail(std::string(key), "The " + std::string(key) + " field is required.");
    return std::nullopt;
  }
  if (!v->isNumber()) {
    fail(std::string(key), "The " + std::string(key) + " field must be a number.");
    return std::nullopt;
  }
  return v->asDouble();
}

std::optional<std::string> Validator::requiredString(std::string_view key, bool allowEmpty) {
  const Json* v = present(key);
  if (!v || (v->isString() && v->asString().empty() && !allowEmpty)) {
    fail(std::string(key), "The " + std::string(key) + " field is required.");
    return std::nullopt;
  }
  // A value of the wrong type gets past the check above and is reported here as not being a
  // string, rather than as missing.
  return optionalString(key);
}

std::optional<std::string> Validator::optionalString(std::string_view key) {
  const Json* v = present(key);
  if (!v) return std::nullopt;
  if (!v->isString()) {
    fail(std::string(key), "The " + std::string(key) + " field must be a string.");
    return std::nullopt;
  }
  return v->asString();
}

std::optional<bool> Validator::optionalBool(std::string_view key) {
  const Json* v = present(key);
  if (!v) return std::nullopt;
  if (!v->isBool()) {
    fail(std::string(key), "The " + std::string(key) + " field must be true or false.");
    return std::nullopt;
  }
  return v->asBool();
}

std::optional<std::vector<int64_t>> Validator::optionalIntList(std::string_view key) {
  const Json* v = present(key);
  if (!v) return std::nullopt;
  if (!v->isArray()) {
    fail(std::string(key), "The " + std::string(key) + " field must be an array.");
    return std::nullopt;
  }
  std::vector<int64_t> out;
  for (size_t i = 0; i < v->elements().size(); ++i) {
    const Json& e = v->elements()[i];
    if (!e.isInt()) {
      // The error key carries the index, counted from zero: [1, "x"] under "ids" fails as "ids.1".
      // The first bad element ends the check.
      fail(std::string(key) + "." + std::to_string(i),
           "The " + std::string(key) + "." + std::to_string(i) + " field must be an integer.");
      return std::nullopt;
    }
    out.push_back(e.asInt());
  }
  return out;
}

// An unusable body gives a 400 and hides field errors, since each required field would only be
// reported as missing.
Response Validator::response() const {
  if (badBody_) return messageResponse(400, badBodyMessage_);
  return validationError(errors_);
}

// Page size is strict and page number lenient: a bad "results" gives a 422, a bad "page" falls
// back to 1.
Response paginate(Ctx& c, const std::vector<Json>& items) {
  int64_t perPage = kDefaultPageSize;
  if (auto results = c.query("results")) {
    auto n = parseInt(*results);
    if (!n) return validationError({{"results", "The results field must be an integer."}});
    if (*n < 1) return validationError({{"results", "The results field must be at least 1."}});
    perPage = *n;
  }
  int64_t page = 1;
  if (auto p = c.query("page")) {
    // Like the panel's framework, a page that is no positive number is page 1.
    auto n = parseInt(*p);
    if (n && *n >= 1) page = *n;
  }
  int64_t total = static_cast<int64_t>(items.size());
  // Rounds up: 25 items at 10 per page give (25 + 9) / 10 = 3 pages. An empty list still has one
  // page.
  int64_t lastPage = total == 0 ? 1 : (total + perPage - 1) / perPage;
  Json data = Json::array();
  int64_t from = 0, to = 0;
  // A page past the end is answered with 200 and empty data, not an error. For page 3 of those 25
  // items, start is 20, five items are sent, and from and to are 21 and 25.
  if (page <= lastPage && (page - 1) <= total / perPage) {
    int64_t start = (page - 1) * perPage;
    for (int64_t i = start; i < total && i < start + perPage; ++i) data.push(publicView(items[i]));
    if (data.size() > 0) {
      from = start + 1;
      to = start + static_cast<int64_t>(data.size());
    }
  }
  Json body = Json::object();
  body["current_page"] = page;
  body["data"] = std::move(data);
  // Positions count from 1, so 0 can stand for "no items on this page" and is sent as null.
  body["from"] = from ? Json(from) : Json();
  body["last_page"] = lastPage;
  body["per_page"] = perPage;
  body["to"] = to ? Json(to) : Json();
  body["total"] = total;
  return Response{200, body.dump()};
}

}  // namespace mq::fake
