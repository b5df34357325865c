// A local HTTP server on 127.0.0.1 for client tests: records every request
// and answers through one replaceable handler. The HTTP server itself lives
// in test_server.cpp, so that the tests that start one do not compile it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace mqtest {

// Orders header names without regard to case, as HTTP compares them.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;

struct SeenRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string body;
  Headers headers;
  int remotePort = 0;

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
  bool has(const std::string& name) const { return headers.count(name) > 0; }
};

// A request as a handler sees it.
struct HttpRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // path and query as sent
  std::string body;
  Headers headers;
  std::multimap<std::string, std::string> params;  // the query's, decoded

  bool HasParam(const std::string& name) const { return params.count(name) > 0; }
  // The first value of the query parameter `name`; "" where there is none.
  std::string Param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? "" : it->second;
  }
};

// The answer a handler fills in: 200 with no body unless told otherwise.
struct HttpResponse {
  int status = 200;
  std::string body;
  Headers headers;
  bool dropAfterHeaders = false;

  // The body and its Content-Type (replacing any set before).
  void SetContent(const std::string& content, const std::string& type) {
    body = content;
    headers.erase("Content-Type");
    headers.emplace("Content-Type", type);
  }
  // Adds a header (one more value where the name is already set).
  void SetHeader(const std::string& name, const std::string& value) { headers.emplace(name, value); }
  // A 302 to `location`.
  void SetRedirect(const std::string& location) {
    SetHeader("Location", location);
    status = 302;
  }
  // Sends the status and headers of a chunked answer of this type, then
  // drops the connection before the first byte of its body.
  void DropAfterHeaders(const std::string& type) {
    body.clear();
    headers.erase("Content-Type");
    headers.emplace("Content-Type", type);
    dropAfterHeaders = true;
  }
};

class TestServer {
 public:
  using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;

  // Listens on 127.0.0.1, on a free port, until destroyed.
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  void Handle(Handler h);
  // Answers every request with this status, body and content type.
  void Reply(int status, const std::string& body, const std::string& type = "application/json");

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port()); }
  int port() const;

  std::vector<SeenRequest> seen() const;
  std::set<int> clientPorts() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mqtest
