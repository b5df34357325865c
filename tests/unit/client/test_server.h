// A local HTTP server on 127.0.0.1 for client tests: records every request
// and answers through one replaceable handler.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mqtest {

struct SeenRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string body;
  httplib::Headers headers;
  int remotePort = 0;

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
  bool has(const std::string& name) const { return headers.count(name) > 0; }
};

class TestServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  TestServer() {
    srv_.set_keep_alive_max_count(100000);
    srv_.set_tcp_nodelay(true);
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
      Handler h;
      {
        std::lock_guard<std::mutex> lock(mu_);
        seen_.push_back({req.method, req.target, req.body, req.headers, req.remote_port});
        h = handler_;
      }
      if (h) h(req, res);
    };
    srv_.Get(".*", dispatch);
    srv_.Post(".*", dispatch);
    srv_.Put(".*", dispatch);
    srv_.Delete(".*", dispatch);
    port_ = srv_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TestServer() {
    srv_.stop();
    thread_.join();
  }

  void Handle(Handler h) {
    std::lock_guard<std::mutex> lock(mu_);
    handler_ = std::move(h);
  }
  // Answers every request with this status, body and content type.
  void Reply(int status, const std::string& body, const std::string& type = "application/json") {
    Handle([=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      if (!body.empty() || status != 204) res.set_content(body, type.c_str());
    });
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  std::vector<SeenRequest> seen() const {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }
  std::set<int> clientPorts() const {
    std::set<int> ports;
    for (const auto& r : seen()) ports.insert(r.remotePort);
    return ports;
  }

 private:
  httplib::Server srv_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::vector<SeenRequest> seen_;
  Handler handler_;
};

}  // namespace mqtest
