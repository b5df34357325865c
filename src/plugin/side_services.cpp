#include "plugin/side_services.h"

#include <chrono>

namespace mq::plugin {

void LongStreams::StopAll() {
  std::lock_guard lock(mu_);
  stopped_ = true;
  for (grpc::ServerContext* ctx : open_) ctx->TryCancel();
  cv_.notify_all();
}

bool LongStreams::stopped() {
  std::lock_guard lock(mu_);
  return stopped_;
}

void LongStreams::Track(grpc::ServerContext* ctx) {
  std::lock_guard lock(mu_);
  open_.insert(ctx);
  if (stopped_) ctx->TryCancel();
}

void LongStreams::Untrack(grpc::ServerContext* ctx) {
  std::lock_guard lock(mu_);
  open_.erase(ctx);
}

void LongStreams::WaitWhileOpen(grpc::ServerContext* ctx) {
  std::unique_lock lock(mu_);
  // The sync API has no wake-up for a client that goes away, so a dropped
  // connection is noticed by polling; a stop wakes the wait at once.
  while (!stopped_ && !ctx->IsCancelled()) {
    cv_.wait_for(lock, std::chrono::milliseconds(250));
  }
}

grpc::Status HealthService::Check(grpc::ServerContext*, const ::grpc::health::v1::HealthCheckRequest* req,
                                  ::grpc::health::v1::HealthCheckResponse* resp) {
  if (!req->service().empty() && req->service() != "plugin") {
    return grpc::Status(grpc::StatusCode::NOT_FOUND, "unknown service " + req->service());
  }
  resp->set_status(::grpc::health::v1::HealthCheckResponse::SERVING);
  return grpc::Status::OK;
}

namespace {

class CountingInterceptor final : public grpc::experimental::Interceptor {
 public:
  explicit CountingInterceptor(std::shared_ptr<CallTracker> tracker) : tracker_(std::move(tracker)) {
    tracker_->Begin();
  }
  ~CountingInterceptor() override { tracker_->End(); }
  void Intercept(grpc::experimental::InterceptorBatchMethods* methods) override { methods->Proceed(); }

 private:
  std::shared_ptr<CallTracker> tracker_;
};

class CountingFactory final : public grpc::experimental::ServerInterceptorFactoryInterface {
 public:
  explicit CountingFactory(std::shared_ptr<CallTracker> tracker) : tracker_(std::move(tracker)) {}
  grpc::experimental::Interceptor* CreateServerInterceptor(grpc::experimental::ServerRpcInfo* info) override {
    std::string_view method = info->method() != nullptr ? info->method() : "";
    if (method == "/plugin.GRPCStdio/StreamStdio" || method == "/plugin.GRPCBroker/StartStream") {
      return nullptr;
    }
    return new CountingInterceptor(tracker_);
  }

 private:
  std::shared_ptr<CallTracker> tracker_;
};

}  // namespace

std::vector<std::unique_ptr<grpc::experimental::ServerInterceptorFactoryInterface>> CallTracker::Interceptors(
    std::shared_ptr<CallTracker> tracker) {
  std::vector<std::unique_ptr<grpc::experimental::ServerInterceptorFactoryInterface>> out;
  out.push_back(std::make_unique<CountingFactory>(std::move(tracker)));
  return out;
}

void CallTracker::Begin() {
  std::lock_guard lock(mu_);
  ++active_;
}

void CallTracker::End() {
  std::lock_guard lock(mu_);
  if (--active_ == 0) cv_.notify_all();
}

bool CallTracker::WaitIdle(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mu_);
  return cv_.wait_until(lock, deadline, [this] { return active_ == 0; });
}

grpc::Status ControllerService::Shutdown(grpc::ServerContext*, const ::plugin::Empty*, ::plugin::Empty*) {
  requestStop_();
  return grpc::Status::OK;
}

grpc::Status StdioService::StreamStdio(grpc::ServerContext* ctx, const ::plugin::Empty*,
                                       grpc::ServerWriter<::plugin::StdioData>*) {
  // Our output goes straight to the stderr the CLI already reads, so there
  // is nothing to forward; the stream only has to stay open.
  streams_.WaitWhileOpen(ctx);
  return grpc::Status::OK;
}

grpc::Status BrokerService::StartStream(grpc::ServerContext* ctx,
                                        grpc::ServerReaderWriter<::plugin::ConnInfo, ::plugin::ConnInfo>* stream) {
  // Providers never broker extra connections; the CLI's messages are read
  // and dropped until it or we close the stream.
  streams_.Track(ctx);
  ::plugin::ConnInfo info;
  while (stream->Read(&info)) {
  }
  streams_.Untrack(ctx);
  return grpc::Status::OK;
}

}  // namespace mq::plugin
