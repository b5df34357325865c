/*
 * Runs an httplib server on a thread of its own and translates between httplib's types and the
 * plain ones the tests use. Each GET, POST, PUT or DELETE goes through one dispatcher, which
 * records the request, lets the current handler fill in an answer and copies that into httplib's
 * response. The record and the handler are shared between the server's threads and the test, under
 * one mutex. A test sets its handler before it makes a call; with none set, the answer is a 200
 * without a body.
 */
#include "test_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace mqtest {

// The bytes are taken as unsigned char because tolower is undefined for negative values other than
// EOF.
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) < std::tolower(y);
  });
}

namespace {

Headers HeadersOf(const httplib::Headers& from) {
  Headers to;
  for (const auto& [name, value] : from) to.emplace(name, value);
  return to;
}

HttpRequest RequestOf(const httplib::Request& req) {
  HttpRequest r;
  r.method = req.method;
  r.path = req.path;
  r.target = req.target;
  r.body = req.body;
  r.headers = HeadersOf(req.headers);
  r.params.insert(req.params.begin(), req.params.end());
  return r;
}

void Answer(const HttpResponse& from, httplib::Response& to) {
  to.status = from.status;
  Headers headers = from.headers;
  std::string type;
  if (from.dropAfterHeaders) {
    // The content provider sets the Content-Type itself.
    auto it = headers.find("Content-Type");
    if (it != headers.end()) type = it->second;
    headers.erase("Content-Type");
  }
  for (const auto& [name, value] : headers) to.set_header(name, value);
  if (from.dropAfterHeaders) {
    to.set_chunked_content_provider(type, [](size_t, httplib::DataSink&) { return false; });
  } else {
    to.body = from.body;
  }
}

}  // namespace

struct TestServer::Impl {
  httplib::Server srv;
  std::thread thread;
  int port = 0;
  std::mutex mu;
  std::vector<SeenRequest> seen;
  Handler handler;
};

TestServer::TestServer() : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.srv.set_keep_alive_max_count(100000);
  s.srv.set_tcp_nodelay(true);
  auto dispatch = [&s](const httplib::Request& req, httplib::Response& res) {
    // Copied under the lock and called after it is released, so a handler may itself call seen()
    // or Handle() without a deadlock.
    Handler h;
    {
      std::lock_guard<std::mutex> lock(s.mu);
      s.seen.push_back({req.method, req.target, req.body, HeadersOf(req.headers), req.remote_port});
      h = s.handler;
    }
    HttpResponse answer;
    if (h) h(RequestOf(req), answer);
    Answer(answer, res);
  };
  s.srv.Get(".*", dispatch);
  s.srv.Post(".*", dispatch);
  s.srv.Put(".*", dispatch);
  s.srv.Delete(".*", dispatch);
  // Bound before the thread starts, so port() is valid once the constructor returns.
  s.port = s.srv.bind_to_any_port("127.0.0.1");
  s.thread = std::thread([&s] { s.srv.listen_after_bind(); });
  while (!s.srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer() {
  // Ends the listening loop; the thread must be joined before Impl goes, as it still uses the
  // server.
  impl_->srv.stop();
  impl_->thread.join();
}

void TestServer::Handle(Handler h) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->handler = std::move(h);
}

void TestServer::Reply(int status, const std::string& body, const std::string& type) {
  Handle([=](const HttpRequest&, HttpResponse& res) {
    res.status = status;
    if (!body.empty() || status != 204) res.SetContent(body, type);
  });
}

int TestServer::port() const { return impl_->port; }

std::vector<SeenRequest> TestServer::seen() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->seen;
}

std::set<int> TestServer::clientPorts() const {
  std::set<int> ports;
  // seen() takes the lock itself; holding it here as well would deadlock.
  for (const auto& r : seen()) ports.insert(r.remotePort);
  return ports;
}

}  // namespace mqtest
