// What serving a plugin needs from the operating system, behind one seam:
// where the CLI connects, how the end of serving arrives (signals or console
// events, the controller's Shutdown, the CLI going away), the process id and
// the descriptors the handshake is written to.
//
// transport_posix.cpp: a unix socket in a private directory, accepted by our
// own thread; SIGINT and SIGTERM through a signalfd (Linux) or a sigwait
// thread (macOS).
// transport_windows.cpp: TCP on 127.0.0.1, gRPC's own listener; console
// control events; the CLI's process handle.
#pragma once

#include <grpcpp/grpcpp.h>

#include <memory>
#include <string>

#include "plugin/handshake.h"
#include "support/error.h"

namespace mq::plugin {

class Listener {
 public:
  virtual ~Listener() = default;

  // Listens, before gRPC is started where the platform allows it (unix
  // sockets): the handshake can go out at once.
  static Result<std::unique_ptr<Listener>> Open();

  // Hands the connections to gRPC; called before the server is built.
  virtual void Attach(grpc::ServerBuilder& builder, const std::shared_ptr<grpc::ServerCredentials>& credentials) = 0;
  // After the server is built and started.
  virtual Status Start() = 0;
  // Where the CLI connects: known after Open for a unix socket, after Start
  // for TCP (gRPC picks the port).
  virtual ListenAddress Address() const = 0;
  // No connection is handed on after this returns.
  virtual void Stop() = 0;
};

enum class StopReason { kSignal, kShutdownCall, kClientGone, kError };

class StopWatch {
 public:
  virtual ~StopWatch() = default;

  // Debug mode stops on an interrupt (Ctrl-C); otherwise interrupts are
  // ignored (the CLI turns Ctrl-C into a StopProvider call and ends us
  // itself) and only a termination request stops.
  static Result<std::unique_ptr<StopWatch>> Open(bool debug);

  // The controller's Shutdown: wakes Wait. Safe from any thread.
  virtual void Notify() = 0;
  // Blocks until a stop arrives. With watchClient, the CLI going away (our
  // stdout's reader closing, or its process ending) stops too.
  virtual StopReason Wait(bool watchClient) = 0;
};

// Keeps the signals Serve waits for from every thread started afterwards
// (POSIX); nothing to do on Windows.
void BlockStopSignals();

// Whether stdout is the pipe the CLI reads the handshake from (not a
// terminal or a file: debug mode, a test).
bool StdoutIsPipe();

long ProcessId();

// Writes the handshake or the debug instructions to stdout, unbuffered.
void WriteStdout(std::string_view text);

}  // namespace mq::plugin
