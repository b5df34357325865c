#include "client/http.h"

#include <mutex>
#include <optional>

#include "client/curl_api.h"
#include "client/keychain_roots.h"
#include "client/trust_and_proxy.h"
#include "client/url.h"

namespace mq::client {

namespace {

// Seconds a connection may have been idle to carry a POST or PUT.
constexpr long kWriteMaxIdleSeconds = 2;

struct Exchange {
  const Context* ctx;
  int code = 0;
  std::string status;
  bool headersDone = false;
  std::string body;
  std::string retryAfter;
  bool cancelled = false;
  // A write goes out once per perform: libcurl sends a request again on a
  // new connection by itself when a kept-alive one closes before any
  // answer, which for a POST or PUT the panel may already have acted on.
  bool sendOnce = false;
  int sends = 0;
  bool answered = false;
  bool refusedResend = false;
};

bool HeaderIs(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (size_t i = 0; i < name.size(); i++) {
    char a = line[i], b = name[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

size_t OnHeader(char* data, size_t size, size_t n, void* userdata) {
  auto* ex = static_cast<Exchange*>(userdata);
  std::string_view line(data, size * n);
  // Every response of the exchange (redirects, 100 Continue) starts with its
  // own status line; the last one is the answer.
  ex->answered = true;
  if (line.substr(0, 5) == "HTTP/") {
    ex->headersDone = false;
    ex->code = 0;
    ex->status.clear();
    ex->retryAfter.clear();
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      std::string_view rest = line.substr(sp + 1);
      int code = 0;
      size_t k = 0;
      while (k < rest.size() && k < 3 && rest[k] >= '0' && rest[k] <= '9') code = code * 10 + (rest[k++] - '0');
      if (k == 3) {
        ex->code = code;
        std::string_view reason = rest.substr(3);
        while (!reason.empty() && reason.front() == ' ') reason.remove_prefix(1);
        // HTTP/2 has no reason phrase; show the standard one.
        if (reason.empty()) reason = StatusText(code);
        ex->status = std::string(rest.substr(0, 3));
        if (!reason.empty()) ex->status += " " + std::string(reason);
      }
    }
  } else if (line == "\r\n" || line == "\n") {
    ex->headersDone = true;
  } else if (HeaderIs(line, "Retry-After")) {
    std::string_view v = line.substr(12);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ')) v.remove_suffix(1);
    ex->retryAfter = std::string(v);
  }
  return size * n;
}

size_t OnBody(char* data, size_t size, size_t n, void* userdata) {
  auto* ex = static_cast<Exchange*>(userdata);
  if (ex->code != 204) ex->body.append(data, size * n);
  return size * n;
}

int OnProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* ex = static_cast<Exchange*>(userdata);
  if (ex->ctx->cancelled()) {
    ex->cancelled = true;
    return 1;
  }
  return 0;
}

// Called before each send of the request, on a new or a reused connection.
// A second send with no answer to the first is libcurl's own resend; a
// redirect (answered) is the panel's wish and goes ahead.
int OnPrereq(void* userdata, char*, char*, int, int) {
  auto* ex = static_cast<Exchange*>(userdata);
  if (ex->sendOnce && ex->sends > 0 && !ex->answered) {
    ex->refusedResend = true;
    return CURL_PREREQFUNC_ABORT;
  }
  ex->sends++;
  ex->answered = false;
  return CURL_PREREQFUNC_OK;
}

// "Get", "Post": how the failed operation is named in transport errors.
std::string OpName(std::string_view method) {
  std::string op(method);
  for (size_t i = 1; i < op.size(); i++) {
    if (op[i] >= 'A' && op[i] <= 'Z') op[i] = static_cast<char>(op[i] + 32);
  }
  return op;
}

struct Target {
  std::string scheme, host, port;
};

// Scheme, host (without brackets) and port ("" for the default) of a URL.
Result<Target> TargetOf(const CurlAPI& c, const std::string& url) {
  CURLU* u = c.url();
  if (!u) return Error::New("out of memory");
  struct Free {
    const CurlAPI& c;
    CURLU* u;
    ~Free() { c.url_cleanup(u); }
  } free{c, u};
  if (CURLUcode rc = c.url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME); rc != CURLUE_OK) {
    return Error::New(c.url_strerror(rc));
  }
  auto part = [&](CURLUPart which) {
    char* s = nullptr;
    std::string out;
    if (c.url_get(u, which, &s, 0) == CURLUE_OK && s) out = s;
    c.free(s);
    return out;
  };
  Target t{part(CURLUPART_SCHEME), part(CURLUPART_HOST), part(CURLUPART_PORT)};
  for (char& ch : t.scheme) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  }
  if (t.host.size() >= 2 && t.host.front() == '[' && t.host.back() == ']')
    t.host = t.host.substr(1, t.host.size() - 2);
  return t;
}

}  // namespace

struct HTTPTransport::Shared {
  std::once_flag once;
  CURLSH* share = nullptr;
  const CurlAPI* curl = nullptr;
  // Read from the environment and the file system with the first request,
  // once for the life of the transport.
  TrustRoots roots;
  // macOS: the keychain's roots (and SSL_CERT_FILE's) as one bundle, or why
  // they could not be read.
  std::string storeBundle;
  std::string storeError;
  std::optional<ProxySelector> proxies;
  // Easy handles between requests: a handle keeps its own internal state
  // (its private multi handle above all), which is costly to make for every
  // request.
  std::mutex idleMu;
  std::vector<CURL*> idle;
  static constexpr size_t kMaxIdle = 32;

  CURL* Take() {
    {
      std::lock_guard lock(idleMu);
      if (!idle.empty()) {
        CURL* h = idle.back();
        idle.pop_back();
        return h;
      }
    }
    return curl->easy_init();
  }
  // Options point into the finished request (its buffers, its header list):
  // reset before anything else can see them.
  void Give(CURL* h) {
    curl->easy_reset(h);
    {
      std::lock_guard lock(idleMu);
      if (idle.size() < kMaxIdle) {
        idle.push_back(h);
        return;
      }
    }
    curl->easy_cleanup(h);
  }
  std::mutex locks[CURL_LOCK_DATA_LAST];

  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* userptr) {
    static_cast<Shared*>(userptr)->locks[data].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* userptr) {
    static_cast<Shared*>(userptr)->locks[data].unlock();
  }
};

HTTPTransport::HTTPTransport(std::chrono::milliseconds timeout)
    : shared_(std::make_unique<Shared>()), timeout_(timeout) {}

HTTPTransport::~HTTPTransport() {
  for (CURL* h : shared_->idle) shared_->curl->easy_cleanup(h);
  if (shared_->share) shared_->curl->share_cleanup(shared_->share);
}

Result<HTTPResponse> HTTPTransport::Do(const Context& ctx, const HTTPRequest& req) const {
  std::string where = OpName(req.method) + " \"" + RedactURL(req.url) + "\": ";
  auto api = Curl();
  if (!api.ok()) return Error::Wrap("executing request: " + where, api.error());
  const CurlAPI& c = **api;
  // The connection pool is made with the first request.
  Shared* sh = shared_.get();
  std::call_once(sh->once, [&] {
    sh->curl = &c;
    CURLSH* pool = c.share_init();
    if (pool) {
      c.share_setopt(pool, CURLSHOPT_LOCKFUNC, &Shared::Lock);
      c.share_setopt(pool, CURLSHOPT_UNLOCKFUNC, &Shared::Unlock);
      c.share_setopt(pool, CURLSHOPT_USERDATA, sh);
      c.share_setopt(pool, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
      c.share_setopt(pool, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      c.share_setopt(pool, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    sh->share = pool;
    sh->roots = FindTrustRoots(ProcessEnv, RealFiles());
#ifdef __APPLE__
    if (sh->roots.store) {
      auto bundle = StoreBundle(LoadKeychainAPI, sh->roots.file);
      if (bundle.ok()) sh->storeBundle = std::move(*bundle);
      else sh->storeError = bundle.error().message();
    }
#endif
    sh->proxies.emplace(ProcessEnv);
  });
  auto target = TargetOf(c, req.url);
  if (!target.ok()) return Error::Wrap("executing request: " + where, target.error());
  auto proxy = sh->proxies->For(target->scheme, target->host, target->port);
  if (!proxy.ok()) return Error::Wrap("executing request: " + where, proxy.error());
  const bool secure = target->scheme == "https";
  if ((secure || proxy->starts_with("https://")) && sh->roots.empty()) {
    return Error::New("executing request: " + where + sh->roots.missing);
  }
  if ((secure || proxy->starts_with("https://")) && !sh->storeError.empty()) {
    return Error::New("executing request: " + where + sh->storeError);
  }
  CURL* h = sh->Take();
  if (!h) return Error::New("executing request: " + where + "out of memory");
  struct Cleanup {
    const CurlAPI& c;
    CURL* h;
    curl_slist* headers = nullptr;
    Shared* sh;
    ~Cleanup() {
      sh->Give(h);
      c.slist_free_all(headers);
    }
  } cleanup{c, h, nullptr, sh};

  Exchange ex;
  ex.ctx = &ctx;
  char errbuf[CURL_ERROR_SIZE] = {0};

  c.easy_setopt(h, CURLOPT_URL, req.url.c_str());
  if (shared_->share) c.easy_setopt(h, CURLOPT_SHARE, shared_->share);
  c.easy_setopt(h, CURLOPT_MAXCONNECTS, 64L);
  c.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  c.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
  c.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  c.easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  c.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Once on https, stay on it: a redirect to plain http would send the
  // request (its body above all) and take the answer unprotected.
  c.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  // Certificates and host names are always verified, against the roots
  // found above rather than libcurl's compiled-in paths.
  c.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  c.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string caPath = sh->roots.DirList();
  const char* caFile = sh->roots.file.empty() ? nullptr : sh->roots.file.c_str();
  const char* caDirs = caPath.empty() ? nullptr : caPath.c_str();
  c.easy_setopt(h, CURLOPT_CAINFO, caFile);
  c.easy_setopt(h, CURLOPT_CAPATH, caDirs);
  c.easy_setopt(h, CURLOPT_PROXY_CAINFO, caFile);
  c.easy_setopt(h, CURLOPT_PROXY_CAPATH, caDirs);
  if (sh->roots.store) {
#ifdef __APPLE__
    // The keychain's roots with the bundle above, in memory: libcurl takes
    // a blob in place of CAINFO.
    curl_blob blob{sh->storeBundle.data(), sh->storeBundle.size(), CURL_BLOB_NOCOPY};
    c.easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    c.easy_setopt(h, CURLOPT_PROXY_CAINFO_BLOB, &blob);
#else
    // The system's certificate store, beside the bundle above if any.
    c.easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
    c.easy_setopt(h, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  }
  // The proxy is decided above; "" keeps libcurl from consulting the
  // environment itself, by its own rules.
  c.easy_setopt(h, CURLOPT_PROXY, proxy->c_str());
  c.easy_setopt(h, CURLOPT_NOPROXY, "");
  // Custom headers (the bearer token) must not follow a redirect to another
  // host, port or scheme; libcurl only does so with this set, so say it.
  c.easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
  // gzip only, what panels commonly serve; nullptr sends no Accept-Encoding.
  c.easy_setopt(h, CURLOPT_ACCEPT_ENCODING, req.acceptGzip ? "gzip" : nullptr);
  const std::string userAgent(req.userAgent.empty() ? std::string_view("terraform-provider-marquellon")
                                                    : req.userAgent);
  c.easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str());
  c.easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  c.easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  c.easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  c.easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  c.easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  c.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  c.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  c.easy_setopt(h, CURLOPT_XFERINFODATA, &ex);

  ex.sendOnce = req.method == "POST" || req.method == "PUT";
  c.easy_setopt(h, CURLOPT_PREREQFUNCTION, &OnPrereq);
  c.easy_setopt(h, CURLOPT_PREREQDATA, &ex);
  if (ex.sendOnce) {
    // A connection idle for long may be closed by the panel just as the
    // write goes out on it, which would now end in an error: writes take
    // only connections used moments ago (a busy run's connections always
    // are), or a new one.
    c.easy_setopt(h, CURLOPT_MAXAGE_CONN, kWriteMaxIdleSeconds);
  }

  const bool sendsBody = req.body.has_value();
  if (req.method == "GET") {
    c.easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (sendsBody || req.method == "POST" || req.method == "PUT") {
    std::string_view body = req.body.value_or(std::string_view());
    c.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    c.easy_setopt(h, CURLOPT_POSTFIELDS, body.data() ? body.data() : "");
  }
  std::string method(req.method);
  if (req.method != "GET" && req.method != "POST") c.easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());

  for (const auto& hd : req.headers) cleanup.headers = c.slist_append(cleanup.headers, hd.c_str());
  // libcurl would otherwise label a body-less POST as a form and announce
  // larger bodies with Expect: 100-continue.
  if (!sendsBody) cleanup.headers = c.slist_append(cleanup.headers, "Content-Type:");
  cleanup.headers = c.slist_append(cleanup.headers, "Expect:");
  c.easy_setopt(h, CURLOPT_HTTPHEADER, cleanup.headers);

  CURLcode rc = c.easy_perform(h);
  if (rc != CURLE_OK) {
    std::string detail;
    if (ex.refusedResend) {
      detail =
          "the panel closed the kept-alive connection without answering; the request may have reached "
          "it, so it was not sent again";
    } else if (ex.cancelled) {
      detail = "context canceled";
    } else if (errbuf[0]) {
      detail = errbuf;
    } else {
      detail = c.easy_strerror(rc);
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) detail += " (Client.Timeout exceeded)";
    if (rc == CURLE_UNSUPPORTED_PROTOCOL && secure && ex.code >= 300 && ex.code < 400) {
      // The redirect libcurl refused to follow: by now the URL it points to.
      char* next = nullptr;
      c.easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &next);
      std::string to = next ? RedactURL(next) : std::string();
      detail = "refusing to follow a redirect (" + ex.status + ") from https to " +
               (to.empty() ? std::string("another scheme") : "\"" + to + "\"") +
               ": the request would leave the encrypted connection";
    }
    if (rc == CURLE_PEER_FAILED_VERIFICATION) detail += " (trusted roots: " + sh->roots.Describe() + ")";
    if (rc == CURLE_SSL_CACERT_BADFILE) {
      detail += " (no PEM certificates could be read from it; SSL_CERT_FILE names the bundle to use)";
    }
    const char* prefix = ex.headersDone && ex.code >= 200 ? "reading response body: " : "executing request: ";
    // Nothing went out when the connection never got as far as the
    // request: no time to the start of the transfer, no request bytes.
    curl_off_t pretransfer = 0;
    long requestBytes = 0;
    c.easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    c.easy_getinfo(h, CURLINFO_REQUEST_SIZE, &requestBytes);
    const bool nothingSent = !ex.cancelled && ex.code == 0 && pretransfer == 0 && requestBytes == 0;
    return Error(std::make_shared<TransportError>(prefix + where + detail, nothingSent));
  }
  long code = 0;
  c.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
  if (ex.code != code || ex.status.empty()) {
    if (code <= 0) return Error::New("executing request: " + where + "malformed HTTP response");
    ex.code = static_cast<int>(code);
    ex.status = std::to_string(code);
    if (auto t = StatusText(ex.code); !t.empty()) ex.status += " " + std::string(t);
  }
  HTTPResponse resp;
  resp.statusCode = ex.code;
  resp.status = std::move(ex.status);
  resp.body = std::move(ex.body);
  resp.retryAfter = std::move(ex.retryAfter);
  return resp;
}

std::string_view StatusText(int code) {
  switch (code) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Request Entity Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: break;
  }
  return "";
}

}  // namespace mq::client
