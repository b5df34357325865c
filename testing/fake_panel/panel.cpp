/*
 * Runs the fake panel's HTTP or HTTPS server and the in-process interface tests use to steer it. A
 * request is recorded, delayed by the set latency, authenticated, and then goes to the control
 * routes or, once a matching fault has had its say, to the API routes. Handlers run one at a time
 * under the store lock, while the request log and the fault list have a lock of their own. The
 * constructor returns with the server normally accepting, and stopping wakes delayed requests
 * before joining the server thread.
 */
#include "testing/fake_panel/panel.h"

#include <httplib.h>
#include <strings.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace mq::fake {

namespace {

constexpr std::string_view kApiPrefix = "/api/v1";
constexpr std::string_view kControlPrefix = "/_control";

// Headers cpp-httplib adds to a request itself; the client never sent them.
bool isSyntheticHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

bool globMatch(std::string_view p, std::string_view t) {
  if (p.empty()) return t.empty();
  if (p.substr(0, 2) == "**") {
    for (size_t i = 0; i <= t.size(); ++i)
      if (globMatch(p.substr(2), t.substr(i))) return true;
    return false;
  }
  if (p[0] == '*') {
    for (size_t i = 0; i <= t.size(); ++i) {
      if (globMatch(p.substr(1), t.substr(i))) return true;
      // The test comes after the attempt at this position, so the rest of the pattern may itself
      // begin with the slash, but the star never swallows it.
      if (i < t.size() && t[i] == '/') break;
    }
    return false;
  }
  return !t.empty() && p[0] == t[0] && globMatch(p.substr(1), t.substr(1));
}

// Compares in time that depends only on the lengths, so that a panel reachable
// from other hosts (allowRemote) gives nothing away about its token.
bool sameToken(std::string_view given, std::string_view want) {
  // Refuses every token when none is wanted, and keeps the modulo below from dividing by zero.
  if (want.empty()) return false;
  // A length difference is noted up front because the index into want wraps around: "abcabc"
  // against "abc" has no differing byte, yet is still refused.
  unsigned char diff = given.size() == want.size() ? 0 : 1;
  for (size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ want[i % want.size()]);
  return diff == 0;
}

Json requestToJson(const RecordedRequest& r) {
  Json j = Json::object();
  j["method"] = r.method;
  j["target"] = r.target;
  j["rawPath"] = r.rawPath;
  j["path"] = r.path;
  j["query"] = r.query;
  Json headers = Json::object();
  for (const auto& [k, v] : r.headers) {
    Json& slot = headers[k];
    // operator[] creates a null slot for a new name, so null marks the first occurrence; repeats
    // are joined, and "a" then "b" become "a, b".
    slot = slot.isNull() ? Json(v) : Json(slot.asString() + ", " + v);
  }
  j["headers"] = std::move(headers);
  j["body"] = r.body;
  j["userAgent"] = r.userAgent;
  return j;
}

Json faultToJson(const Fault& f) {
  Json j = Json::object();
  j["method"] = f.method;
  j["path"] = f.path;
  j["status"] = f.status;
  j["body"] = f.body;
  j["contentType"] = f.contentType;
  j["delayMs"] = f.delayMs;
  j["times"] = f.times;
  j["drop"] = f.drop;
  j["closeAfterWork"] = f.closeAfterWork;
  j["location"] = f.location;
  j["retryAfter"] = f.retryAfter;
  return j;
}

int portOf(const sockaddr_storage& a) {
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
  if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
  // No real port is negative, so sockets of other families never match a request.
  return -1;
}

// Ends the connection a request came on at once, with nothing sent: the
// socket whose two ports are the request's (cpp-httplib hands a handler
// no socket). The server's own answer then goes nowhere.
void closeConnectionOf(const httplib::Request& req) {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return;
  while (dirent* e = readdir(dir)) {
    // NOLINTNEXTLINE(bugprone-unchecked-string-to-number-conversion): "." and ".." give 0, skipped below
    const int fd = atoi(e->d_name);
    // Leaves out the standard streams and the descriptor this directory scan itself uses.
    if (fd <= 2 || fd == dirfd(dir)) continue;
    sockaddr_storage local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    // Both calls double as filters: plain files fail the first, and the listening socket, having
    // no peer, fails the second.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0) continue;
    // Comparing the ports in this direction picks the server's end: a client in the same process
    // holds a socket with the same two ports swapped.
    if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) {
      // Shuts the connection down without closing the descriptor, which the server still owns;
      // closing it here could let the number be reused before the server closes it again.
      shutdown(fd, SHUT_RDWR);
      break;
    }
  }
  closedir(dir);
}

// Workers that count the connections they are handed: the server queues
// one task per accepted connection.
class CountingPool final : public httplib::ThreadPool {
 public:
  CountingPool(size_t n, std::atomic<int64_t>& accepted) : httplib::ThreadPool(n), accepted_(accepted) {}
  void enqueue(std::function<void()> fn) override {
    // Relaxed order suffices because the number is a plain tally and guards no other data.
    accepted_.fetch_add(1, std::memory_order_relaxed);
    httplib::ThreadPool::enqueue(std::move(fn));
  }

 private:
  std::atomic<int64_t>& accepted_;
};

Json countsToJson(const ConnectionCounts& c) {
  Json j = Json::object();
  j["connections"] = c.connections;
  j["tlsHandshakes"] = c.tlsHandshakes;
  j["tlsResumed"] = c.tlsResumed;
  return j;
}

Json latencyToJson(int ms) {
  Json j = Json::object();
  j["ms"] = ms;
  return j;
}

constexpr int kMaxLatencyMs = 60000;

// Clamps before narrowing to int, so a huge value ends at the limit instead of wrapping: -5 gives
// 0 and 70000 gives 60000.
int clampLatency(int64_t ms) { return static_cast<int>(std::clamp<int64_t>(ms, 0, kMaxLatencyMs)); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read seed file " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
  if (host == "localhost" || host == "::1") return true;
  in_addr addr{};
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string h(host);
  if (inet_pton(AF_INET, h.c_str(), &addr) != 1) return false;
  return (ntohl(addr.s_addr) >> 24) == 127;
}

bool faultPatternMatches(std::string_view pattern, std::string_view text) { return globMatch(pattern, text); }

// State shared by the server thread, its workers and the test's own threads. Lock order is storeMu
// before logMu or countsMu, because control handlers take those while dispatch() already holds
// storeMu; code holding one of the others must therefore not go on to take storeMu.
struct Panel::Impl {
  PanelOptions options;
  // Kept as text and parsed again on each reset, so changes to the store cannot leak into the
  // starting state.
  std::string initialSeed;
  std::unique_ptr<httplib::Server> server;
  SSL_CTX* tls = nullptr;  // the server's, when it speaks HTTPS
  std::thread thread;
  int port = 0;
  std::string baseURL;
  // Both tables hold paths without their prefix; handle() strips "/api/v1" or "/_control" before
  // matching.
  Router api;
  Router control;

  mutable std::mutex storeMu;  // the store and everything a handler changes
  Store store;

  mutable std::mutex logMu;  // recorded requests and faults
  std::vector<RecordedRequest> recorded;
  std::vector<Fault> faults;

  // Stays -1 until the socket options callback sees the first socket.
  std::atomic<int> listenFd{-1};
  std::atomic<int> latencyMs{0};
  std::atomic<int64_t> accepted{0};
  // Counts at the last clear; OpenSSL's own statistics only ever grow.
  std::mutex countsMu;
  ConnectionCounts baseline;

  ConnectionCounts rawCounts() const;
  ConnectionCounts counts();
  void clearCounts();

  std::mutex stopMu;
  std::condition_variable stopCv;
  // Guarded by stopMu and never set back to false, so a stopped panel stays stopped.
  bool stopping = false;

  void registerControlRoutes();
  void handle(const httplib::Request& req, httplib::Response& res);
  std::optional<Fault> takeFault(const RecordedRequest& r);
  void sleepUnlessStopping(int ms);
  Response dispatch(Router& router, std::string_view method, std::string_view rawPath, const RecordedRequest& r);
};

// Checks options and seed first, then builds the server, registers routes, binds, and starts the
// thread last. Bad options, an unusable seed or a port that cannot be bound end in an exception.
Panel::Panel(PanelOptions options) : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.options = std::move(options);
  if (!isLoopbackHost(m.options.host) && !m.options.allowRemote)
    throw std::runtime_error("the fake panel only listens on loopback addresses, not " + m.options.host);
  if (m.options.token.empty()) throw std::runtime_error("the fake panel needs a token");
  m.initialSeed = m.options.seedFile.empty() ? std::string(defaultSeed()) : readFile(m.options.seedFile);
  std::string error;
  auto store = Store::fromSeed(m.initialSeed, &error);
  if (!store) throw std::runtime_error("loading seed: " + error);
  m.store = std::move(*store);

  if (m.options.tlsCertFile.empty() != m.options.tlsKeyFile.empty())
    throw std::runtime_error("the fake panel needs both a TLS certificate and its key, or neither");
  if (!m.options.tlsCertFile.empty()) {
    auto tls = std::make_unique<httplib::SSLServer>(m.options.tlsCertFile.c_str(), m.options.tlsKeyFile.c_str());
    if (!tls->is_valid())
      throw std::runtime_error("cannot load TLS certificate " + m.options.tlsCertFile + " and key " +
                               m.options.tlsKeyFile);
    // A borrowed pointer: the context belongs to the SSLServer, which moves into m.server and
    // lives as long as it does.
    m.tls = tls->ssl_context();
    m.server = std::move(tls);
  } else {
    m.server = std::make_unique<httplib::Server>();
  }

  // Routes must be complete before the server thread starts, since workers match against the
  // routers without a lock.
  registerServerRoutes(m.api);
  registerNetworkingRoutes(m.api);
  registerCatalogueRoutes(m.api);
  registerAccountRoutes(m.api);
  registerSelfServiceRoutes(m.api);
  m.registerControlRoutes();

  // Clients (libcurl's pool, several provider processes per tofu run) keep
  // connections open; each open connection holds a worker, so allow many of
  // both rather than cpp-httplib's defaults of 5 requests per connection.
  int threads = m.options.threads > 0 ? m.options.threads : 128;
  m.latencyMs = clampLatency(m.options.latencyMs);
  m.server->new_task_queue = [threads, &m] { return new CountingPool(threads, m.accepted); };
  m.server->set_keep_alive_max_count(100000);
  // An answer goes out as two writes (headers, then body): with Nagle's
  // algorithm the second waits for the ACK of the first, which the client
  // delays by up to 40 ms, so every request on a kept connection would take
  // that long.
  m.server->set_tcp_nodelay(true);
  m.server->set_keep_alive_timeout(5);
  m.server->set_payload_max_length(size_t{16} * 1024 * 1024);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { impl_->handle(req, res); };
  // A dot would not match line breaks in this regex grammar, and a decoded path may contain one;
  // this pattern sends every path to handle().
  const char* any = R"([\s\S]*)";
  m.server->Get(any, handler);
  m.server->Post(any, handler);
  m.server->Put(any, handler);
  m.server->Patch(any, handler);
  m.server->Delete(any, handler);
  m.server->Options(any, handler);

  // cpp-httplib listens with a backlog of 5: connections opened at once
  // beyond that (a CLI at -parallelism=10 starts ten) have their SYN
  // dropped, and the client sends it again only a second later. Listening
  // again on the bound socket raises the backlog.
  m.server->set_socket_options([&m](socket_t sock) {
    // Setting a callback replaces the library's default one, so its options are applied here
    // explicitly.
    httplib::default_socket_options(sock);
    int none = -1;
    // Only the first socket is remembered; later calls find a value other than -1 and leave it
    // alone.
    m.listenFd.compare_exchange_strong(none, sock);
  });
  if (m.options.port == 0) {
    // With port 0 the system picks a free port, and the number returned here is what port() and
    // baseURL() report.
    m.port = m.server->bind_to_any_port(m.options.host);
    if (m.port < 0) throw std::runtime_error("cannot bind " + m.options.host);
  } else {
    if (!m.server->bind_to_port(m.options.host, m.options.port))
      throw std::runtime_error("cannot bind " + m.options.host + ":" + std::to_string(m.options.port));
    m.port = m.options.port;
  }
  if (int fd = m.listenFd.load(); fd >= 0 && ::listen(fd, SOMAXCONN) != 0)
    throw std::runtime_error("cannot listen on " + m.options.host + ":" + std::to_string(m.port));
  std::string host = m.options.host.find(':') != std::string::npos ? "[" + m.options.host + "]" : m.options.host;
  m.baseURL = (m.options.tlsCertFile.empty() ? "http://" : "https://") + host + ":" + std::to_string(m.port);
  // Comes after the binding checks because destroying a joinable std::thread terminates the
  // process, which an exception thrown later in this constructor would cause.
  m.thread = std::thread([&m] { m.server->listen_after_bind(); });
  // stop() is a no-op until the accept loop runs: wait for it so that a
  // panel stopped right after construction does not leave the thread behind.
  for (int i = 0; i < 5000 && !m.server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Panel::~Panel() { stop(); }

// May be called again, as the destructor does after an explicit stop: once the thread is joined,
// the second half is skipped.
void Panel::stop() {
  Impl& m = *impl_;
  {
    std::lock_guard lock(m.stopMu);
    // The flag is changed under the mutex so that a worker between testing it and going to sleep
    // cannot miss the notification.
    m.stopping = true;
  }
  // Must precede the join, which waits for running requests; otherwise one sleeping through a
  // 60000 ms latency would hold the stop up for a minute.
  m.stopCv.notify_all();
  if (m.thread.joinable()) {
    m.server->stop();
    m.thread.join();
  }
}

int Panel::port() const { return impl_->port; }
std::string Panel::baseURL() const { return impl_->baseURL; }
const std::string& Panel::token() const { return impl_->options.token; }

void Panel::setLatency(int ms) { impl_->latencyMs = clampLatency(ms); }
int Panel::latency() const { return impl_->latencyMs; }

ConnectionCounts Panel::Impl::rawCounts() const {
  ConnectionCounts c;
  c.connections = accepted.load(std::memory_order_relaxed);
  // Without TLS there is no context to ask, and both TLS counts stay at their defaults.
  if (tls) {
    c.tlsHandshakes = SSL_CTX_sess_accept_good(tls);
    c.tlsResumed = SSL_CTX_sess_hits(tls);
  }
  return c;
}

// Reports the growth since the last clear: 12 connections accepted in total with a baseline of 10
// gives 2.
ConnectionCounts Panel::Impl::counts() {
  std::lock_guard lock(countsMu);
  ConnectionCounts now = rawCounts();
  return {now.connections - baseline.connections, now.tlsHandshakes - baseline.tlsHandshakes,
          now.tlsResumed - baseline.tlsResumed};
}

void Panel::Impl::clearCounts() {
  std::lock_guard lock(countsMu);
  baseline = rawCounts();
}

ConnectionCounts Panel::connectionCounts() const { return impl_->counts(); }
void Panel::clearConnectionCounts() { impl_->clearCounts(); }

// Returns a copy, so the caller can inspect it while workers go on recording.
std::vector<RecordedRequest> Panel::requests() const {
  std::lock_guard lock(impl_->logMu);
  return impl_->recorded;
}

void Panel::clearRequests() {
  std::lock_guard lock(impl_->logMu);
  impl_->recorded.clear();
}

void Panel::injectFault(Fault fault) {
  std::lock_guard lock(impl_->logMu);
  impl_->faults.push_back(std::move(fault));
}

void Panel::clearFaults() {
  std::lock_guard lock(impl_->logMu);
  impl_->faults.clear();
}

void Panel::reset() { resetTo(impl_->initialSeed); }

// Parses before taking the lock, so a bad seed leaves the current store untouched and requests
// wait only for the swap. Recorded requests, faults, latency and connection counts are not reset.
bool Panel::resetTo(std::string_view seedText, std::string* error) {
  auto store = Store::fromSeed(seedText, error);
  if (!store) return false;
  std::lock_guard lock(impl_->storeMu);
  impl_->store = std::move(*store);
  return true;
}

int64_t Panel::insert(std::string_view collection, Json record) {
  std::lock_guard lock(impl_->storeMu);
  return impl_->store.insert(collection, std::move(record)).getInt("id");
}

// Hands out a copy because a pointer into the store would be unprotected once the lock is
// released.
std::optional<Json> Panel::get(std::string_view collection, int64_t id) const {
  std::lock_guard lock(impl_->storeMu);
  const Json* j = impl_->store.find(collection, id);
  if (!j) return std::nullopt;
  return *j;
}

std::vector<Json> Panel::list(std::string_view collection) const {
  std::lock_guard lock(impl_->storeMu);
  const Store::Collection* c = impl_->store.findCollection(collection);
  return c ? c->items : std::vector<Json>{};
}

// The callback runs with storeMu held, so it must not call Panel methods that lock the store, such
// as get() or insert(): the mutex is not recursive and the call would deadlock.
bool Panel::update(std::string_view collection, int64_t id, const std::function<void(Json&)>& change) {
  std::lock_guard lock(impl_->storeMu);
  Json* j = impl_->store.find(collection, id);
  if (!j) return false;
  change(*j);
  return true;
}

bool Panel::remove(std::string_view collection, int64_t id) {
  std::lock_guard lock(impl_->storeMu);
  return impl_->store.remove(collection, id);
}

void Panel::setRaw(std::string_view kind, int64_t userId, int64_t groupId, std::string text) {
  std::lock_guard lock(impl_->storeMu);
  impl_->store.setRaw(kind, userId, groupId, std::move(text));
}

// The same ban on calling back into Panel's store methods holds here, and references to the store
// must not outlive the callback.
void Panel::withStore(const std::function<void(Store&)>& use) {
  std::lock_guard lock(impl_->storeMu);
  use(impl_->store);
}

// The first matching fault in injection order wins, and only that one is used up; a later fault
// for the same path waits until earlier ones are exhausted.
std::optional<Fault> Panel::Impl::takeFault(const RecordedRequest& r) {
  std::lock_guard lock(logMu);
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->method != "*" && strcasecmp(it->method.c_str(), r.method.c_str()) != 0) continue;
    // A pattern with a question mark is compared with the full target, any other with the path
    // alone, so "/api/v1/servers" also catches "/api/v1/servers?page=2".
    bool withQuery = it->path.find('?') != std::string::npos;
    if (!globMatch(it->path, withQuery ? r.target : r.rawPath)) continue;
    // Copied before the erase below, which destroys the stored entry.
    Fault f = *it;
    // With times at 2 the first use leaves 1 and the second removes the fault; a value of -1 is
    // never counted down and lasts until cleared.
    if (it->times > 0) {
      --it->times;
      if (it->times == 0) faults.erase(it);
    }
    return f;
  }
  return std::nullopt;
}

void Panel::Impl::sleepUnlessStopping(int ms) {
  std::unique_lock lock(stopMu);
  // The predicate covers spurious wakeups and also returns at once when the panel is already
  // stopping.
  stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
}

// rawPath comes without its prefix and is only used for matching; the messages quote the full
// decoded path from r.
Response Panel::Impl::dispatch(Router& router, std::string_view method, std::string_view rawPath,
                               const RecordedRequest& r) {
  auto match = router.match(method, rawPath);
  if (match.outcome == Router::Outcome::NoRoute)
    return messageResponse(404, "The route " + r.path + " could not be found.");
  if (match.outcome == Router::Outcome::WrongMethod)
    return messageResponse(405, "The " + r.method + " method is not supported for route " + r.path + ".");
  // Held until the handler returns, so each request sees and changes the store as one step and
  // handlers may keep pointers into it while they run. A handler must not lock storeMu again.
  std::lock_guard lock(storeMu);
  Ctx ctx(store, r, std::move(match.params), baseURL);
  try {
    return (*match.handler)(ctx);
  } catch (const std::exception& e) {
    // A handler bug must show up as a failed request, not a dead panel.
    std::cerr << "fake panel: " << r.method << " " << r.target << ": " << e.what() << "\n";
    return messageResponse(500, "Server Error");
  }
}

// The order of the steps decides what a test observes: a request is logged before authentication,
// so rejected ones show up too, while faults are taken after it, so a rejected request uses none
// up.
void Panel::Impl::handle(const httplib::Request& req, httplib::Response& res) {
  RecordedRequest r;
  r.method = req.method;
  r.target = req.target.empty() ? req.path : req.target;
  size_t q = r.target.find('?');
  // "/api/v1/servers?page=2" splits into the path "/api/v1/servers" and the query "page=2";
  // without a question mark substr takes the whole target.
  r.rawPath = r.target.substr(0, q);
  r.query = q == std::string::npos ? "" : r.target.substr(q + 1);
  // Decoded for the log and messages only. Routing uses rawPath, where an encoded slash (%2F) is
  // not yet a separator.
  r.path = percentDecode(r.rawPath);
  for (const auto& [k, v] : req.headers)
    if (!isSyntheticHeader(k)) r.headers.emplace_back(k, v);
  r.body = req.body;
  r.userAgent = r.header("User-Agent").value_or("");

  auto send = [&res](const Response& out) {
    res.status = out.status;
    // These two statuses must not carry a body.
    if (out.status != 204 && out.status != 304) res.set_content(out.body, out.contentType.c_str());
  };

  // Demands the exact prefix or a slash after it, so "/_controlled" is not a control path.
  bool isControl = r.rawPath == kControlPrefix || r.rawPath.starts_with(std::string(kControlPrefix) + "/");
  // Control calls are neither logged nor delayed, which keeps a test's own steering out of what it
  // measures.
  if (!isControl) {
    {
      std::lock_guard lock(logMu);
      recorded.push_back(r);
    }
    if (int ms = latencyMs.load(std::memory_order_relaxed); ms > 0) sleepUnlessStopping(ms);
  }

  auto auth = r.header("Authorization");
  bool authorized = false;
  // The scheme is matched in any letter case and takes seven characters with its space; at least
  // one character of token must follow.
  if (auth && auth->size() > 7 && strncasecmp(auth->c_str(), "Bearer ", 7) == 0)
    authorized = sameToken(std::string_view(*auth).substr(7), options.token);
  if (!authorized) {
    send(messageResponse(401, "Unauthenticated."));
    return;
  }

  // Handled before any fault is looked up, so even a fault matching every path cannot block the
  // call that clears it.
  if (isControl) {
    send(dispatch(control, r.method, r.rawPath.substr(kControlPrefix.size()), r));
    return;
  }

  bool closeAfter = false;
  std::optional<Fault> fault = takeFault(r);
  if (fault && fault->closeAfterWork) {
    // Dropping the fault lets the real handler run and change the store; only the connection is
    // cut afterwards, so the client cannot tell whether the work was done. The fault's status,
    // delay and body play no part.
    fault.reset();
    closeAfter = true;
  }
  // The delay applies first, then a drop, then a canned answer. With status 0 and no drop, control
  // falls through to the real route, which gives a delay and nothing else.
  if (fault) {
    if (fault->delayMs > 0) sleepUnlessStopping(fault->delayMs);
    if (fault->drop) {
      // A chunked provider that refuses to write makes the server close the
      // connection right after the status line and headers.
      res.status = 200;
      res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink&) { return false; });
      return;
    }
    if (fault->status > 0) {
      if (!fault->location.empty()) res.set_header("Location", fault->location);
      Response out{fault->status, fault->body, fault->contentType};
      // An error status with no body of its own gets the panel's usual message format; below 400
      // an empty body stays empty.
      if (out.body.empty() && out.status >= 400) out = messageResponse(out.status, "Injected fault.");
      if (!fault->retryAfter.empty()) res.set_header("Retry-After", fault->retryAfter);
      send(out);
      return;
    }
  }

  if (r.rawPath != kApiPrefix && !r.rawPath.starts_with(std::string(kApiPrefix) + "/")) {
    send(messageResponse(404, "The route " + r.path + " could not be found."));
  } else {
    send(dispatch(api, r.method, r.rawPath.substr(kApiPrefix.size()), r));
  }
  if (closeAfter) closeConnectionOf(req);
}

// The control interface, for users outside the process (the demo and
// shell-driven tests). Paths are relative to /_control.
void Panel::Impl::registerControlRoutes() {
  Router& r = control;
  r.add("GET", "/requests", [this](Ctx&) {
    Json out = Json::array();
    // Taken while dispatch() holds storeMu, in the order the other control handlers follow as
    // well.
    std::lock_guard lock(logMu);
    for (const auto& req : recorded) out.push(requestToJson(req));
    return dataResponse(std::move(out));
  });
  r.add("DELETE", "/requests", [this](Ctx&) {
    std::lock_guard lock(logMu);
    recorded.clear();
    return noContent();
  });
  r.add("GET", "/faults", [this](Ctx&) {
    Json out = Json::array();
    std::lock_guard lock(logMu);
    for (const auto& f : faults) out.push(faultToJson(f));
    return dataResponse(std::move(out));
  });
  r.add("POST", "/faults", [this](Ctx& c) {
    Validator v(c);
    Fault f;
    // The pattern is matched against the full path, so it has to include "/api/v1". With only a
    // path given, every matching request is answered with a 500 until the fault is cleared.
    f.path = v.requiredString("path").value_or("");
    f.method = v.optionalString("method").value_or("*");
    // As a missing status means 500, a fault meant only to delay must send 0 explicitly.
    f.status = static_cast<int>(v.optionalInt("status").value_or(500));
    f.body = v.optionalString("body").value_or("");
    f.contentType = v.optionalString("contentType").value_or("application/json");
    f.delayMs = static_cast<int>(v.optionalInt("delayMs").value_or(0));
    f.times = static_cast<int>(v.optionalInt("times").value_or(-1));
    f.drop = v.optionalBool("drop").value_or(false);
    f.closeAfterWork = v.optionalBool("closeAfterWork").value_or(false);
    f.location = v.optionalString("location").value_or("");
    f.retryAfter = v.optionalString("retryAfter").value_or("");
    if (f.status != 0 && (f.status < 100 || f.status > 599))
      v.fail("status", "The status field must be 0 or an HTTP status code.");
    if (f.times == 0 || f.times < -1) v.fail("times", "The times field must be -1 or at least 1.");
    if (f.delayMs < 0) v.fail("delayMs", "The delayMs field must be at least 0.");
    // Checked after all the fields, and before the fault is stored, so an invalid one never takes
    // effect.
    if (!v.ok()) return v.response();
    std::lock_guard lock(logMu);
    faults.push_back(f);
    return dataResponse(faultToJson(f), 201);
  });
  r.add("DELETE", "/faults", [this](Ctx&) {
    std::lock_guard lock(logMu);
    faults.clear();
    return noContent();
  });
  r.add("GET", "/latency", [this](Ctx&) { return dataResponse(latencyToJson(latencyMs)); });
  r.add("PUT", "/latency", [this](Ctx& c) {
    Validator v(c);
    auto ms = v.requiredInt("ms");
    if (ms && (*ms < 0 || *ms > kMaxLatencyMs))
      v.fail("ms", "The ms field must be between 0 and " + std::to_string(kMaxLatencyMs) + ".");
    if (!v.ok()) return v.response();
    latencyMs = clampLatency(*ms);
    return dataResponse(latencyToJson(latencyMs));
  });
  r.add("GET", "/connections", [this](Ctx&) { return dataResponse(countsToJson(counts())); });
  r.add("DELETE", "/connections", [this](Ctx&) {
    clearCounts();
    return noContent();
  });
  // An empty body restores the starting seed; a body is a seed of its own.
  // Runs under the store lock, so it swaps the store directly.
  r.add("POST", "/reset", [this](Ctx& c) {
    // A body of nothing but whitespace counts as empty.
    bool blank = c.request.body.find_first_not_of(" \t\r\n") == std::string::npos;
    std::string error;
    auto fresh = Store::fromSeed(blank ? std::string_view(initialSeed) : c.request.body, &error);
    if (!fresh) return messageResponse(400, error);
    // Reached only with a seed that parsed; a bad one has been answered with 400 and the store
    // left as it was.
    c.store = std::move(*fresh);
    return noContent();
  });
  r.add("GET", "/store/{collection}", [](Ctx& c) {
    Json out = Json::array();
    // A collection that does not exist gives an empty list, not a 404.
    if (auto* col = c.store.findCollection(c.param(0)))
      for (const auto& item : col->items) out.push(item);
    return dataResponse(std::move(out));
  });
  r.add("GET", "/store/{collection}/{id}", [](Ctx& c) {
    const Json* j = c.store.find(c.param(0), c.id(1));
    return j ? dataResponse(*j) : notFound("Object");
  });
  r.add("POST", "/store/{collection}", [](Ctx& c) {
    const auto& body = c.body();
    if (!body || !body->isObject()) return messageResponse(400, "The body must be a JSON object.");
    return dataResponse(c.store.insert(c.param(0), *body), 201);
  });
  // Merges the body's members into the stored object ("behind the
  // provider's back" changes such as a rename in the panel).
  r.add("PATCH", "/store/{collection}/{id}", [](Ctx& c) {
    const auto& body = c.body();
    if (!body || !body->isObject()) return messageResponse(400, "The body must be a JSON object.");
    Json* j = c.store.find(c.param(0), c.id(1));
    if (!j) return notFound("Object");
    // The id is skipped so that a record keeps its identity. The merge is one level deep: a nested
    // object replaces the stored one whole, and a null is stored as null without removing the key.
    for (const auto& m : body->members())
      if (m.key != "id") (*j)[m.key] = m.value;
    return dataResponse(*j);
  });
  r.add("DELETE", "/store/{collection}/{id}",
        [](Ctx& c) { return c.store.remove(c.param(0), c.id(1)) ? noContent() : notFound("Object"); });
  r.add("PUT", "/raw/{kind}/{userId}/{groupId}", [](Ctx& c) {
    // The body is passed on as plain text without being parsed, so it need not be valid JSON.
    c.store.setRaw(c.param(0), c.id(1), c.id(2), c.request.body);
    return noContent();
  });
}

}  // namespace mq::fake
