#include "client/client_internal.h"

namespace mq::client {

namespace {
// A token with line breaks or other control bytes would split the header
// and let its text be read as further headers.
bool ValidHeaderValue(std::string_view v) {
  for (unsigned char c : v) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}
}  // namespace

Result<std::string> Client::doRequest(const Context& ctx, std::string_view method,
                                      std::string_view path,
                                      std::optional<std::string_view> bodyJSON) const {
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

  auto resp = p_->transport.Do(ctx, req);
  if (!resp.ok()) return resp.error();
  if (resp->statusCode == 204) return std::string();
  if (resp->statusCode < 400) return std::move(resp->body);
  return APIError::FromResponse(resp->statusCode, std::move(resp->status), std::move(resp->body));
}

Result<std::vector<std::string_view>> flattenJSONArray(std::string_view raw) {
  return json::RawArrayElements(raw);
}

PageMerger::PageMerger(std::string first) : first_(std::move(first)) {}

Result<bool> PageMerger::Start() {
  auto page = json::Decode<paginatedResponse>(first_);
  if (!page.ok() || page->LastPage <= 1) return false;
  lastPage_ = page->LastPage;
  // Pages are alike: room for all of them as large as the first, within
  // reason (nothing is touched until written).
  merged_.reserve(std::min<size_t>((page->Data.text.size() + 1) * static_cast<size_t>(lastPage_) + 16,
                                   size_t{64} << 20));
  merged_ = "{\"data\":[";
  if (Status st = take(page->Data, 1); !st.ok()) return st.error();
  std::string().swap(first_);
  return true;
}

Result<bool> PageMerger::Add(int32_t n, std::string_view body) {
  const std::string num = std::to_string(n);
  auto next = json::Decode<paginatedResponse>(body);
  if (!next.ok()) return Error::Wrap("parsing page " + num + ": ", next.error());
  size_t before = items_;
  if (Status st = take(next->Data, n); !st.ok()) return st.error();
  return items_ > before;
}

// A page that decoded has valid JSON in its data member, already split into
// its elements when it is an array; null holds none, and an absent member
// fails like an empty text.
Status PageMerger::take(const json::RawElements& data, int32_t n) {
  if (data.present && data.kind == json::Kind::Null) return {};
  if (!data.present || data.kind != json::Kind::Array) {
    auto failed = flattenJSONArray(data.text);  // for its error text ("" when absent)
    return Error::Wrap("parsing page " + std::to_string(n) + " data: ",
                       failed.ok() ? Error::New("not an array") : failed.error());
  }
  if (data.count == 0) return {};
  if (items_ > 0) merged_ += ',';
  merged_ += data.text;
  items_ += data.count;
  return {};
}

std::string PageMerger::Merged() {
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
  auto first = Get(ctx, path);
  if (!first.ok()) return first;
  PageMerger merger(std::move(first).value());
  auto paged = merger.Start();
  if (!paged.ok()) return paged.error();
  if (!*paged) return merger.TakeFirst();

  const char* sep = path.find('?') == std::string_view::npos ? "?" : "&";
  for (int32_t n = 2; n <= merger.LastPage(); n++) {
    auto body = Get(ctx, std::string(path) + sep + "page=" + std::to_string(n));
    if (!body.ok()) return Error::Wrap("fetching page " + std::to_string(n) + ": ", body.error());
    auto more = merger.Add(n, *body);
    if (!more.ok()) return more.error();
    if (!*more) break;
    if (n == INT32_MAX) break;
  }
  return merger.Merged();
}

}  // namespace mq::client
