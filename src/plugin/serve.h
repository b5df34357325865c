// Serving one provider the way Terraform and OpenTofu start plugins: the
// go-plugin handshake on stdout, a unix socket, automatic mutual TLS, the
// side services the CLI's plugin client expects, and a debug mode that a
// developer starts by hand and attaches the CLI to.
#pragma once

#include <grpcpp/grpcpp.h>

#include <functional>
#include <string>

#include "support/error.h"

namespace mq::plugin {

struct ServeOptions {
  std::string address;                // provider registry address: three non-empty parts joined by "/"
  bool debug = false;                 // managed debug (reattach) mode
  int protocolVersion = 0;            // 0 selects 6
  grpc::Service* provider = nullptr;  // the tfplugin6.Provider service, owned by the caller
  // Or: builds it once the handshake line is out (used when provider is null).
  std::function<std::unique_ptr<grpc::Service>()> makeProvider;
  std::function<void()> onStop;  // optional: called when serving is about to end
};

// Blocks until the CLI shuts the plugin down (controller Shutdown, SIGTERM,
// or the CLI going away) or, in debug mode, until SIGINT or SIGTERM; then
// returns OK. Errors: a bad address or protocol version, a missing or wrong
// magic cookie (nothing is listened on then), an unusable client
// certificate, or a socket that cannot be created.
//
// SIGINT and SIGTERM stay blocked after it returns, so a late signal cannot
// turn a clean exit into a killed process.
Status Serve(const ServeOptions& options);

// Blocks SIGINT and SIGTERM in the calling thread, so that every thread
// started afterwards (gRPC's among them) inherits the mask and the signals
// reach only Serve's wait. Serve calls it itself; an entry calls it first
// when it may start threads before Serve.
void BlockServeSignals();

// The program entry shared by the provider binary and its tests: parses the
// flags, builds the provider service and serves it. Returns the exit status:
// 0 after serving, 1 when serving failed (logged as one line on stderr), 2
// for bad flags, 0 for -h.
struct EntryOptions {
  std::string address;
  std::function<std::unique_ptr<grpc::Service>()> makeProvider;
  std::function<void()> onStop;  // passed on to Serve
};
int RunEntry(int argc, char** argv, const EntryOptions& options);

}  // namespace mq::plugin
