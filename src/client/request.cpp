#include <algorithm>
#include <ctime>
#include <random>
#include <thread>

#include "client/client_internal.h"
#include "client/records.h"
#include "support/log.h"
#include "support/os_time.h"
#include "support/thread_value.h"

namespace mq::client {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr std::string_view kLogModule = "marquellon";

// Statuses of a panel (or its proxy) that sheds load: the request was not
// acted on, or can be sent again without harm when its method says so.
bool RetryableStatus(int code) { return code == 429 || code == 502 || code == 503 || code == 504; }

// Methods that may be sent again whatever became of the first attempt.
bool RepeatableMethod(std::string_view method) {
  return method == "GET" || method == "HEAD" || method == "DELETE" || method == "OPTIONS";
}

// A POST or PUT that reached the panel may have done its work even when
// the answer says otherwise (a gateway's 502 or 504 says nothing of the
// panel behind it). Only a refusal made before any work is sent again: 429,
// and 503 with a Retry-After (the panel says when to come back).
bool RefusedBeforeWork(int code, bool hasRetryAfter) { return code == 429 || (code == 503 && hasRetryAfter); }

std::string Seconds(milliseconds ms) {
  const int64_t s = (ms.count() + 999) / 1000;
  return std::to_string(s) + (s == 1 ? " second" : " seconds");
}

// An error with why it was not tried again after its own message; the
// error it wraps (an APIError above all) stays findable.
class NotRetriedError final : public ErrorNode {
 public:
  NotRetriedError(Error cause, std::string why) : cause_(std::move(cause)), why_(std::move(why)) {}
  std::string message() const override { return cause_.message() + " (" + why_ + ")"; }
  const ErrorNode* cause() const override { return &cause_.node(); }

 private:
  Error cause_;
  std::string why_;
};

// False when the context was cancelled before the wait was over.
bool SleepUnlessCancelled(const Context& ctx, milliseconds wait) {
  const auto until = steady_clock::now() + wait;
  for (;;) {
    if (ctx.cancelled()) return false;
    const auto now = steady_clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(std::min<steady_clock::duration>(until - now, milliseconds(50)));
  }
}

double Jitter() {
  struct Rng {
    std::mt19937 engine{std::random_device{}()};
  };
  return std::uniform_real_distribution<double>(0.5, 1.0)(ThreadValue<Rng>().engine);
}

int64_t MillisSince(steady_clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start).count();
}

// The request's headers as a JSON object for TRACE, the token masked.
std::string HeadersForLog(const HTTPRequest& req) {
  std::string out = "{";
  auto add = [&](std::string_view name, std::string_view value) {
    if (out.size() > 1) out += ',';
    json::AppendQuoted(out, name);
    out += ':';
    json::AppendQuoted(out, value);
  };
  for (const auto& h : req.headers) {
    std::string_view line(h);
    size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (log::IsSecretKey(name)) value = value.starts_with("Bearer ") ? "Bearer ***" : "***";
    add(name, value);
  }
  add("User-Agent", req.userAgent);
  out += '}';
  return out;
}
// A token with line breaks or other control bytes would split the header
// and let its text be read as further headers.
bool ValidHeaderValue(std::string_view v) {
  for (unsigned char c : v) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}
}  // namespace

Result<std::string> Client::DoRequest(const Context& ctx, std::string_view method, std::string_view path,
                                      std::optional<std::string_view> bodyJSON) const {
  return Send(ctx, method, path, bodyJSON, false);
}

Result<std::string> Client::Send(const Context& ctx, std::string_view method, std::string_view path,
                                 std::optional<std::string_view> bodyJSON, bool acceptGzip) const {
  size_t q = path.find('?');
  std::string_view pathProper = path.substr(0, q);
  std::string_view query = q == std::string_view::npos ? std::string_view() : path.substr(q);

  if (p_->unconfigured) return *p_->unconfigured;
  p_->Resolve();
  if (!p_->base) return Error::Wrap("building URL: ", *p_->baseError);
  auto joined = p_->base->JoinPath(pathProper);
  if (!joined.ok()) return Error::Wrap("building URL: ", joined.error());
  std::string url = std::move(joined).value();
  url += query;

  if (method.empty() || method.find_first_of(" \t\r\n") != std::string_view::npos) {
    return Error::New("creating request: invalid method " + std::string(method));
  }
  if (auto check = ParsedURL::Parse(url); !check.ok()) {
    return Error::Wrap("creating request: ", check.error());
  }
  if (!ValidHeaderValue(Token)) {
    return Error::New("creating request: invalid header field value for \"Authorization\"");
  }

  HTTPRequest req;
  req.method = method;
  req.url = std::move(url);
  req.body = bodyJSON;
  req.headers.push_back("Authorization: Bearer " + Token);
  req.headers.push_back("Accept: application/json");
  if (bodyJSON) req.headers.push_back("Content-Type: application/json");

  req.userAgent = p_->userAgent;
  req.acceptGzip = acceptGzip;

  const std::string_view queryText = query.empty() ? query : query.substr(1);
  const bool debug = log::Enabled(log::Level::Debug);
  if (log::Enabled(log::Level::Trace)) {
    const std::string headers = HeadersForLog(req);
    const std::string body = bodyJSON ? log::BodyForLog(*bodyJSON) : std::string();
    log::Write(log::Level::Trace, kLogModule, "API request",
               {log::Field::Str("method", method), log::Field::Str("path", pathProper),
                log::Field::Str("query", queryText), log::Field::Raw("headers", headers),
                log::Field::Str("body", body)});
  }

  const RetryPolicy& policy = p_->retry;
  for (int attempt = 1;; attempt++) {
    const auto started = debug ? steady_clock::now() : steady_clock::time_point();
    auto resp = p_->transport.Do(ctx, req);
    if (debug) {
      const int64_t ms = MillisSince(started);
      if (resp.ok()) {
        log::Write(log::Level::Debug, kLogModule, "API call",
                   {log::Field::Str("method", method), log::Field::Str("path", pathProper),
                    log::Field::Str("query", queryText), log::Field::Int("status", resp->statusCode),
                    log::Field::Int("bytes", static_cast<int64_t>(resp->body.size())),
                    log::Field::Int("duration_ms", ms), log::Field::Int("attempt", attempt)});
        if (log::Enabled(log::Level::Trace)) {
          log::Write(log::Level::Trace, kLogModule, "API response body",
                     {log::Field::Str("method", method), log::Field::Str("path", pathProper),
                      log::Field::Int("status", resp->statusCode),
                      log::Field::Str("body", log::BodyForLog(resp->body))});
        }
      } else {
        log::Write(log::Level::Debug, kLogModule, "API call failed",
                   {log::Field::Str("method", method), log::Field::Str("path", pathProper),
                    log::Field::Str("query", queryText), log::Field::Int("status", 0), log::Field::Int("bytes", 0),
                    log::Field::Int("duration_ms", ms), log::Field::Int("attempt", attempt),
                    log::Field::Str("error", resp.error().message())});
      }
    }

    // Whether this answer is one to try again, and why; or, when retries
    // are on, why it is not.
    std::string reason, notRetried;
    std::optional<milliseconds> asked;
    if (!resp.ok()) {
      const auto* failure = resp.error().As<TransportError>();
      if (failure != nullptr && failure->nothingSent()) {
        reason = "connection failed before the request was sent";
      } else if (failure != nullptr && !ctx.cancelled() && !RepeatableMethod(method)) {
        notRetried = "not retried: the " + std::string(method) +
                     " was sent and may have been acted on, so it is not sent again";
      }
    } else if (RetryableStatus(resp->statusCode)) {
      if (!resp->retryAfter.empty()) asked = ParseRetryAfter(resp->retryAfter, std::chrono::system_clock::now());
      if (RepeatableMethod(method) || RefusedBeforeWork(resp->statusCode, asked.has_value())) {
        reason = resp->status;
      } else {
        notRetried = "not retried: a " + std::string(method) + " answered " + resp->status +
                     " may have been acted on; a " + std::string(method) +
                     " is sent again only after 429, or 503 with Retry-After";
      }
    }
    bool again = !reason.empty() && attempt <= policy.maxRetries && !ctx.cancelled();
    if (!reason.empty() && attempt > policy.maxRetries && policy.maxRetries > 0) {
      notRetried = "gave up after " + std::to_string(policy.maxRetries) +
                   (policy.maxRetries == 1 ? " retry" : " retries") + " (max_retries)";
    }
    milliseconds wait{0};
    if (again) {
      if (asked && *asked > policy.maxWait) {
        again = false;
        notRetried = "not retried: the panel asked to wait " + Seconds(*asked) +
                     " (Retry-After), longer than retry_max_wait (" + Seconds(policy.maxWait) + ")";
        log::Write(log::Level::Debug, kLogModule, "Not retrying API call: Retry-After is longer than retry_max_wait",
                   {log::Field::Str("method", method), log::Field::Str("path", pathProper),
                    log::Field::Int("retry_after_ms", asked->count()),
                    log::Field::Int("retry_max_wait_ms", policy.maxWait.count())});
      } else {
        wait = asked ? *asked : BackoffWait(policy, attempt, Jitter());
      }
    }
    if (again) {
      log::Write(log::Level::Debug, kLogModule, "Retrying API call",
                 {log::Field::Str("method", method), log::Field::Str("path", pathProper),
                  log::Field::Str("reason", reason), log::Field::Int("retry", attempt),
                  log::Field::Int("max_retries", policy.maxRetries), log::Field::Int("wait_ms", wait.count()),
                  log::Field::Bool("retry_after", asked.has_value())});
      again = SleepUnlessCancelled(ctx, wait);
    }
    if (!again) {
      // Retries off: nothing to explain.
      if (policy.maxRetries == 0) notRetried.clear();
      auto explained = [&](Error err) {
        if (notRetried.empty()) return err;
        return Error(std::make_shared<NotRetriedError>(std::move(err), std::move(notRetried)));
      };
      if (!resp.ok()) return explained(resp.error());
      if (resp->statusCode == 204) return std::string();
      if (resp->statusCode < 400) return std::move(resp->body);
      return explained(APIError::FromResponse(resp->statusCode, std::move(resp->status), std::move(resp->body)));
    }
  }
}

std::optional<milliseconds> ParseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  if (value.find_first_not_of("0123456789") == std::string_view::npos) {
    // More than a day is as good as never; the cap ends such waits anyway.
    if (value.size() > 6) return milliseconds(std::chrono::hours(24 * 365));
    return milliseconds(std::stoll(std::string(value)) * 1000);
  }
  // The preferred date form, then the two obsolete ones HTTP allows.
  const std::string text(value);
  for (const char* format : {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %d %H:%M:%S %Y"}) {
    std::tm tm{};
    if (!ParseTime(text.c_str(), format, tm)) continue;
    const auto when = std::chrono::system_clock::from_time_t(FromUtcTime(tm));
    if (when <= now) return milliseconds(0);
    return std::chrono::duration_cast<milliseconds>(when - now);
  }
  return std::nullopt;
}

milliseconds BackoffWait(const RetryPolicy& policy, int retry, double jitter) {
  milliseconds wait = policy.baseWait;
  for (int i = 1; i < retry && wait < policy.maxWait; i++) wait *= 2;
  wait = std::min(wait, policy.maxWait);
  jitter = std::clamp(jitter, 0.5, 1.0);
  return milliseconds(static_cast<int64_t>(static_cast<double>(wait.count()) * jitter));
}

Result<std::vector<std::string_view>> FlattenJSONArray(std::string_view raw) { return json::RawArrayElements(raw); }

PageMerger::PageMerger(std::string first) : first_(std::move(first)) {}

Result<bool> PageMerger::Start() {
  auto page = json::Decode<PaginatedResponse>(first_);
  if (!page.ok() || page->LastPage <= 1) return false;
  lastPage_ = page->LastPage;
  // Pages are alike: room for all of them as large as the first, within
  // reason (nothing is touched until written).
  merged_.reserve(std::min<size_t>(
      (page->Data.text.size() + 1) * static_cast<size_t>(lastPage_) + 16 + json::kDecodePadding, size_t{64} << 20));
  merged_ = "{\"data\":[";
  if (Status st = Take(page->Data, 1); !st.ok()) return st.error();
  std::string().swap(first_);
  return true;
}

Result<bool> PageMerger::Add(int32_t n, std::string_view body) {
  const std::string num = std::to_string(n);
  auto next = json::Decode<PaginatedResponse>(body);
  if (!next.ok()) return Error::Wrap("parsing page " + num + ": ", next.error());
  size_t before = items_;
  if (Status st = Take(next->Data, n); !st.ok()) return st.error();
  return items_ > before;
}

// A page that decoded has valid JSON in its data member, already split into
// its elements when it is an array; null holds none, and an absent member
// fails like an empty text.
Status PageMerger::Take(const json::RawElements& data, int32_t n) {
  if (data.present && data.kind == json::Kind::Null) return {};
  if (!data.present || data.kind != json::Kind::Array) {
    auto failed = FlattenJSONArray(data.text);  // for its error text ("" when absent)
    return Error::Wrap("parsing page " + std::to_string(n) + " data: ",
                       failed.ok() ? Error::New("not an array") : failed.error());
  }
  if (data.count == 0) return {};
  if (items_ > 0) merged_ += ',';
  merged_ += data.text;
  items_ += data.count;
  return {};
}

// With room for the decoder's padding, so that the merge is decoded where it
// is instead of in a copy as large.
std::string PageMerger::Merged() {
  merged_.reserve(merged_.size() + 2 + json::kDecodePadding);
  merged_ += "]}";
  return std::move(merged_);
}

// Fetches the first page as given, then pages 2..last_page of the first
// answer (later pages cannot change the count), and merges their items, each
// kept exactly as sent, into {"data":[...]}. A first answer that is not a
// page of more than one is returned as it came.
//
// A panel past its real end answers empty pages; a last_page of, say, 2^31-1
// would otherwise mean billions of requests. Pages are contiguous, so the
// first empty page after the first ends the walk.
Result<std::string> Client::GetAllPages(const Context& ctx, std::string_view path) const {
  auto first = Send(ctx, "GET", path, std::nullopt, true);
  if (!first.ok()) return first;
  PageMerger merger(std::move(first).value());
  auto paged = merger.Start();
  if (!paged.ok()) return paged.error();
  if (!*paged) return merger.TakeFirst();

  const char* sep = path.find('?') == std::string_view::npos ? "?" : "&";
  for (int32_t n = 2; n <= merger.LastPage(); n++) {
    auto body = Send(ctx, "GET", std::string(path) + sep + "page=" + std::to_string(n), std::nullopt, true);
    if (!body.ok()) return Error::Wrap("fetching page " + std::to_string(n) + ": ", body.error());
    auto more = merger.Add(n, *body);
    if (!more.ok()) return more.error();
    if (!*more) break;
    if (n == INT32_MAX) break;
  }
  return merger.Merged();
}

}  // namespace mq::client
