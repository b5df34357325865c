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

// Fetches the first page as given, then pages 2..last_page of the first
// answer (later pages cannot change the count), and merges their items, each
// kept exactly as sent, into {"data":[...]}. A first answer that is not a
// page of more than one is returned as it came.
Result<std::string> Client::GetAllPages(const Context& ctx, std::string_view path) const {
  auto first = Get(ctx, path);
  if (!first.ok()) return first;
  auto page = json::Decode<paginatedResponse>(*first);
  if (!page.ok() || page->LastPage <= 1) return first;
  const int32_t lastPage = page->LastPage;

  // Items are views into the pages' data texts, which live until the merge.
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(lastPage));
  std::vector<std::string_view> items;
  // A page that decoded has valid JSON in its data member: only its kind is
  // left to check before its elements are taken without a second parse.
  auto takeItems = [&](std::string data, int32_t n) -> Status {
    texts.push_back(std::move(data));
    const std::string& text = texts.back();
    size_t lead = text.find_first_not_of(" \t\r\n");
    if (lead == std::string::npos || (text[lead] != '[' && text.compare(lead, 4, "null") != 0)) {
      auto failed = flattenJSONArray(text);  // for its error text
      return Error::Wrap("parsing page " + std::to_string(n) + " data: ",
                         failed.ok() ? Error::New("not an array") : failed.error());
    }
    auto more = json::RawArrayElementsOfValid(text);
    items.insert(items.end(), more.begin(), more.end());
    return {};
  };
  if (Status st = takeItems(std::move(page->Data), 1); !st.ok()) return st.error();
  std::string().swap(first.value());

  const char* sep = path.find('?') == std::string_view::npos ? "?" : "&";
  for (int32_t n = 2; n <= lastPage; n++) {
    const std::string num = std::to_string(n);
    auto body = Get(ctx, std::string(path) + sep + "page=" + num);
    if (!body.ok()) return Error::Wrap("fetching page " + num + ": ", body.error());
    auto next = json::Decode<paginatedResponse>(*body);
    if (!next.ok()) return Error::Wrap("parsing page " + num + ": ", next.error());
    if (Status st = takeItems(std::move(next->Data), n); !st.ok()) return st.error();
  }

  size_t total = 11 + items.size();
  for (auto item : items) total += item.size();
  std::string out;
  out.reserve(total);
  out += "{\"data\":[";
  for (size_t i = 0; i < items.size(); i++) {
    if (i) out += ',';
    out += items[i];
  }
  out += "]}";
  return out;
}

}  // namespace mq::client
