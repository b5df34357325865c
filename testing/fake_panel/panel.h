// An in-memory stand-in for the Marquellon panel's REST API.
//
// Tests run it in-process (the constructor starts it on its own threads),
// the demo and shell-driven tests run the marquellon-fake-panel executable.
// It listens on a loopback address unless told otherwise (allowRemote).
// Everything under /api/v1 needs
// "Authorization: Bearer <token>"; so does the control interface under
// /_control (see control routes in panel.cpp and the README).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/fake_panel/json_value.h"
#include "testing/fake_panel/router.h"
#include "testing/fake_panel/store.h"

namespace mq::fake {

struct PanelOptions {
  std::string host = "127.0.0.1";  // a loopback address unless allowRemote
  int port = 0;                    // 0 = pick a free port
  std::string token = "test-token";
  std::string seedFile;  // empty = the compiled-in default seed
  // Workers; each open connection holds one for as long as it stays open,
  // so this bounds the connections served at once (clients at a CLI
  // parallelism of 50, several provider processes, idle keep-alives).
  int threads = 128;
  // PEM files of a certificate (chain) and its key: the panel speaks HTTPS.
  std::string tlsCertFile;
  std::string tlsKeyFile;
  // Accept a host that is not a loopback address (every interface, a LAN
  // address). Off by default: the panel keeps no secrets, but its control
  // interface rewrites everything it answers.
  bool allowRemote = false;
  // A fixed delay before each API request is answered, taken after the
  // request has been read (the panel's own latency); the control interface
  // is never delayed.
  int latencyMs = 0;
};

// A canned answer for requests that match, given before the panel would
// handle them. The path pattern is matched against the path as sent (escapes
// kept, "/api/v1" included): "*" stands for any run of characters within one
// segment, "**" for any run including "/". A pattern holding a "?" is matched
// against the whole target, query included.
struct Fault {
  std::string method = "*";  // "*" = any method
  std::string path;
  int status = 500;  // 0 = only delay, then answer normally
  std::string body;  // empty: {"message":"Injected fault."} for 400 and above
  std::string contentType = "application/json";
  int delayMs = 0;
  int times = -1;          // how many requests it answers; -1 = all (then the
                           // panel answers normally: "fail N times, then succeed")
  std::string retryAfter;  // sent as the Retry-After header when not empty
  // Close the connection after the headers instead of answering (after
  // delayMs): the client sees a transfer cut off mid-answer. The panel does
  // not act on the request.
  bool drop = false;
  // Act on the request as usual, then close the connection without a byte
  // of answer: a panel (or a proxy) that did the work and lost the line.
  // A client that sends the request again makes the work happen twice.
  bool closeAfterWork = false;
  // Sent as the Location header (redirects).
  std::string location;
};

// What the panel accepted since it started (or since the counts were last
// cleared): TCP connections, and TLS handshakes completed on them, of which
// `tlsResumed` resumed an earlier session.
struct ConnectionCounts {
  int64_t connections = 0;
  int64_t tlsHandshakes = 0;
  int64_t tlsResumed = 0;
};

class Panel {
 public:
  // Loads the seed and starts listening; throws std::runtime_error when the
  // seed cannot be loaded, the host is not a loopback address (and
  // allowRemote is off) or the port cannot be bound.
  explicit Panel(PanelOptions options = {});
  ~Panel();
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  void stop();
  int port() const;
  // "http://127.0.0.1:<port>" ("https://" with a certificate): the provider
  // appends /api/v1 itself.
  std::string baseURL() const;
  const std::string& token() const;

  // Requests to /api/v1 (authenticated or not), oldest first. The control
  // interface is not recorded.
  std::vector<RecordedRequest> requests() const;
  void clearRequests();

  void injectFault(Fault fault);
  void clearFaults();

  void setLatency(int ms);  // clamped to 0..60000
  int latency() const;
  ConnectionCounts connectionCounts() const;
  void clearConnectionCounts();

  // The store, for test set-up and checks. Each call takes the panel's lock,
  // so a test may use these while the panel serves.
  void reset();  // back to the seed the panel started with
  bool resetTo(std::string_view seedText, std::string* error = nullptr);
  int64_t insert(std::string_view collection, Json record);  // returns the new id
  std::optional<Json> get(std::string_view collection, int64_t id) const;
  std::vector<Json> list(std::string_view collection) const;
  bool update(std::string_view collection, int64_t id, const std::function<void(Json&)>& change);
  bool remove(std::string_view collection, int64_t id);
  void setRaw(std::string_view kind, int64_t userId, int64_t groupId, std::string text);
  void withStore(const std::function<void(Store&)>& use);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackHost(std::string_view host);

// Does `pattern` (Fault syntax) match `text`?
bool faultPatternMatches(std::string_view pattern, std::string_view text);

}  // namespace mq::fake
