// The go-plugin services that sit beside the provider on the same server.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <grpcpp/support/server_interceptor.h>

#include "grpc_broker.grpc.pb.h"
#include "grpc_controller.grpc.pb.h"
#include "grpc_health.grpc.pb.h"
#include "grpc_stdio.grpc.pb.h"

namespace mq::plugin {

// The stdio and broker streams live as long as the connection. When serving
// ends they are cancelled here, so the server's shutdown need not wait out
// its deadline for them.
class LongStreams {
 public:
  // Ends every tracked stream and makes later ones end at once.
  void StopAll();
  bool stopped();

  // Blocks until StopAll or until the client cancels the call.
  void WaitWhileOpen(grpc::ServerContext* ctx);

  void Track(grpc::ServerContext* ctx);
  void Untrack(grpc::ServerContext* ctx);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopped_ = false;
  std::set<grpc::ServerContext*> open_;
};

// Counts the calls in progress, leaving out the connection-long streams, so
// that shutdown can wait for real work and nothing else.
class CallTracker {
 public:
  static std::vector<std::unique_ptr<grpc::experimental::ServerInterceptorFactoryInterface>> Interceptors(
      std::shared_ptr<CallTracker> tracker);

  void Begin();
  void End();
  // False when calls are still running at the deadline.
  bool WaitIdle(std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int active_ = 0;
};

// The health check the plugin clients make: SERVING for the whole server
// ("") and for "plugin", NOT_FOUND for any other name. On the sync API like
// the rest: gRPC's own health service is callback-based, and a callback
// method makes gRPC start a queue with threads of its own that take part in
// polling every connection.
class HealthService final : public ::grpc::health::v1::Health::Service {
 public:
  grpc::Status Check(grpc::ServerContext*, const ::grpc::health::v1::HealthCheckRequest* req,
                     ::grpc::health::v1::HealthCheckResponse* resp) override;
};

class ControllerService final : public ::plugin::GRPCController::Service {
 public:
  explicit ControllerService(std::function<void()> requestStop) : requestStop_(std::move(requestStop)) {}
  grpc::Status Shutdown(grpc::ServerContext*, const ::plugin::Empty*, ::plugin::Empty*) override;

 private:
  std::function<void()> requestStop_;
};

class StdioService final : public ::plugin::GRPCStdio::Service {
 public:
  explicit StdioService(LongStreams& streams) : streams_(streams) {}
  grpc::Status StreamStdio(grpc::ServerContext* ctx, const ::plugin::Empty*,
                           grpc::ServerWriter<::plugin::StdioData>*) override;

 private:
  LongStreams& streams_;
};

class BrokerService final : public ::plugin::GRPCBroker::Service {
 public:
  explicit BrokerService(LongStreams& streams) : streams_(streams) {}
  grpc::Status StartStream(grpc::ServerContext* ctx,
                           grpc::ServerReaderWriter<::plugin::ConnInfo, ::plugin::ConnInfo>* stream) override;

 private:
  LongStreams& streams_;
};

}  // namespace mq::plugin
