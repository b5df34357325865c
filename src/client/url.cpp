/*
 * Splits a URL once with libcurl's URL API and afterwards builds request URLs by joining text.
 * Parse fills prefix_, path_ and suffix_ and keeps the libcurl handle for str(); the other methods
 * only read them. JoinPath appends to path_, passes the result through urlpath::Clean and then
 * urlpath::Normalize, and WithPath sets it between prefix and suffix. Parse errors quote the URL
 * through RedactURL.
 */
#include "client/url.h"

#include "client/curl_api.h"
#include "support/message_format.h"

#include <vector>

namespace mq::client {

// Owns the CURLU, so that each early return in Parse frees it. Copies of a ParsedURL share one
// Handle through h_; a Handle itself must not be copied, as both copies would free the same CURLU.
struct ParsedURL::Handle {
  const CurlAPI& c;
  CURLU* u;
  Handle(const CurlAPI& api, CURLU* p) : c(api), u(p) {}
  ~Handle() { c.url_cleanup(u); }
};

namespace {

std::string GetPart(const CurlAPI& c, CURLU* u, CURLUPart part) {
  char* s = nullptr;
  std::string out;
  // A part that is absent, empty or cannot be read gives "" alike; callers cannot tell these
  // apart.
  if (c.url_get(u, part, &s, 0) == CURLUE_OK && s) out = s;
  c.free(s);
  return out;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexVal(char c) {
  // Expects a digit that IsHex accepted. The tests rely on ASCII order, digits before upper case
  // before lower case: 'B' and 'b' both give 11.
  if (c <= '9') return c - '0';
  if (c >= 'a') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Characters written as they are in a path; everything else is escaped.
bool PathSafe(unsigned char c) {
  // Bytes from 0x80 up match nothing here, so UTF-8 text is escaped byte by byte.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '~':
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '@': return true;
    default: return false;
  }
}

// Characters accepted unescaped in a path that is already escaped.
bool PathValidRaw(unsigned char c) {
  // These characters alone do not make Normalize rewrite a path, but most are escaped once
  // something else does: "/a!b" stays as it is, "/a!b c" becomes "/a%21b%20c".
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '[':
    case ']':
    case '%': return true;
    default: return PathSafe(c);
  }
}

}  // namespace

Result<ParsedURL> ParsedURL::Parse(std::string_view url) {
  auto api = Curl();
  if (!api.ok()) return api.error();
  const CurlAPI& c = **api;
  CURLU* u = c.url();
  if (!u) return Error::New("out of memory");
  auto h = std::make_shared<Handle>(c, u);
  std::string s(url);
  // The flag admits schemes that libcurl itself cannot transfer, so success here says nothing
  // about the scheme.
  CURLUcode rc = c.url_set(u, CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) {
    return Error::New("parse \"" + RedactURL(url) + "\": " + c.url_strerror(rc));
  }
  // The URL library reads "https:///api/v1" as the host "api": a request
  // meant for an endpoint without a host would go, token and all, to
  // whatever that name resolves to.
  if (size_t scheme = s.find("://"); scheme != std::string::npos && scheme + 3 < s.size() &&
                                     (s[scheme + 3] == '/' || s[scheme + 3] == '?' || s[scheme + 3] == '#')) {
    return Error::New("parse \"" + RedactURL(url) + "\": no host in URL");
  }
  ParsedURL p;
  p.h_ = std::move(h);
  p.path_ = GetPart(c, u, CURLUPART_PATH);
  std::string query = GetPart(c, u, CURLUPART_QUERY), fragment = GetPart(c, u, CURLUPART_FRAGMENT);
  if (!query.empty()) p.suffix_ += "?" + query;
  if (!fragment.empty()) p.suffix_ += "#" + fragment;
  // The copy is cut down to scheme, user information, host and port for prefix_, while the handle
  // in h_ keeps the whole URL.
  CURLU* bare = c.url_dup(u);
  if (!bare) return Error::New("out of memory");
  Handle guard(c, bare);
  c.url_set(bare, CURLUPART_PATH, "/", 0);
  c.url_set(bare, CURLUPART_QUERY, nullptr, 0);
  c.url_set(bare, CURLUPART_FRAGMENT, nullptr, 0);
  p.prefix_ = GetPart(c, bare, CURLUPART_URL);
  if (!p.prefix_.empty() && p.prefix_.back() == '/') p.prefix_.pop_back();
  return p;
}

std::string ParsedURL::WithPath(const std::string& escapedPath) const {
  std::string out = prefix_;
  if (escapedPath.empty() || escapedPath[0] != '/') out += '/';
  out += escapedPath;
  out += suffix_;
  return out;
}

std::string ParsedURL::str() const { return GetPart(h_->c, h_->u, CURLUPART_URL); }

Result<std::string> ParsedURL::JoinPath(std::string_view pathProper) const {
  // An empty segment is an empty identifier: collapsed away, it would send
  // the request to another endpoint ("/users//byExtRelation" to
  // "/users/byExtRelation"). Only a trailing "/" may end in one.
  std::string_view inner = pathProper;
  // One slash at each end is allowed and taken off; a slash still at an end, or a double one
  // inside, marks an empty segment. "/users/5/" passes, "//users" does not. When nothing is left,
  // "" and "/" pass but "//" is refused.
  if (!inner.empty() && inner.front() == '/') inner.remove_prefix(1);
  if (!inner.empty() && inner.back() == '/') inner.remove_suffix(1);
  const bool emptySegment = inner.empty() ? pathProper.size() > 1
                                          : inner.find("//") != std::string_view::npos || inner.front() == '/' ||
                                                inner.back() == '/';
  if (emptySegment) {
    return Error::New("empty segment in path " + message_format::Quote(pathProper));
  }
  std::string joined = path_;
  joined += '/';
  joined += pathProper;
  // The slash added above may double the one that starts pathProper; Clean collapses it. This is
  // why empty segments have to be refused before the join.
  std::string p = urlpath::Clean(joined);
  // Clean drops a trailing slash, so it is put back. It never returns an empty string, which keeps
  // p.back() valid.
  if (!pathProper.empty() && pathProper.back() == '/' && p.back() != '/') p += '/';
  auto escaped = urlpath::Normalize(p);
  if (!escaped.ok()) return escaped.error();
  return WithPath(*escaped);
}

std::string RedactURL(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  size_t start = scheme + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string_view authority = url.substr(start, end == std::string_view::npos ? url.npos : end - start);
  // The last "@" ends the user information, so a password that contains "@" is replaced whole.
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, start + colon + 1));
  out += "xxxxx";
  out += url.substr(start + at);
  return out;
}

namespace urlpath {

std::string Clean(std::string_view p) {
  if (p.empty()) return ".";
  bool rooted = p[0] == '/';
  std::vector<std::string_view> segs;
  size_t i = 0;
  // The bound includes p.size(): after a trailing slash the last round sees an empty segment,
  // which is dropped like any other.
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view seg = p.substr(i, j - i);
    if (seg.empty() || seg == ".") {
    } else if (seg == "..") {
      // A ".." removes the segment before it. With none left it is dropped in a rooted path and
      // kept in a relative one: "/a/../../b" gives "/b", "a/../../b" gives "../b".
      if (!segs.empty() && segs.back() != "..") segs.pop_back();
      else if (!rooted) segs.push_back(seg);
    } else {
      segs.push_back(seg);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < segs.size(); k++) {
    if (k) out += '/';
    out += segs[k];
  }
  if (out.empty()) out = ".";
  return out;
}

Result<std::string> Normalize(std::string_view p) {
  bool valid = true;
  for (size_t i = 0; i < p.size(); i++) {
    unsigned char c = p[i];
    if (c == '%') {
      // Both digits must lie inside the text. The second loop reads them without checking again,
      // so this pass has to come first.
      if (i + 2 >= p.size() || !IsHex(p[i + 1]) || !IsHex(p[i + 2])) {
        return Error::New("invalid URL escape \"" + std::string(p.substr(i, 3)) + "\"");
      }
      i += 2;
      continue;
    }
    if (!PathValidRaw(c)) valid = false;
  }
  // Returned untouched, so that existing escapes keep their spelling, such as lower-case hex
  // digits.
  if (valid) return std::string(p);
  // Mixed text: take it as meant (escapes decoded) and escape it afresh.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < p.size(); i++) {
    unsigned char c = p[i];
    if (c == '%') {
      // Decoding first keeps an escape from being escaped twice: "/a%20b c" becomes "/a%20b%20c",
      // not "/a%2520b%20c".
      c = static_cast<unsigned char>(HexVal(p[i + 1]) * 16 + HexVal(p[i + 2]));
      i += 2;
    }
    if (PathSafe(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // c has to be unsigned: a negative char would give an index outside kHex.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

}  // namespace urlpath
}  // namespace mq::client
