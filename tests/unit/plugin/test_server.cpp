// A provider binary in miniature: the real entry and plugin server around a
// stand-in provider service that echoes its input (large messages included).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "plugin/serve.h"
#include "probe.grpc.pb.h"

namespace {

class EchoProvider final : public mqtest::Probe::Service {
  grpc::Status Echo(grpc::ServerContext*, const mqtest::Blob* in, mqtest::Blob* out) override {
    // "sleep" stands for a slow provider call such as an apply.
    if (in->data() == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(300));
    *out = *in;
    return grpc::Status::OK;
  }
};

}  // namespace

int main(int argc, char** argv) {
  mq::plugin::EntryOptions entry;
  const char* address = std::getenv("MQ_TEST_PROVIDER_ADDRESS");
  entry.address = address != nullptr ? address : "registry.terraform.io/marquellon/marquellon";
  // MQ_TEST_SLOW_START_MS stands for a provider whose set-up takes that long.
  const char* slow = std::getenv("MQ_TEST_SLOW_START_MS");
  // NOLINTNEXTLINE(bugprone-unchecked-string-to-number-conversion): a test knob; junk means 0
  int slowMs = slow != nullptr ? std::atoi(slow) : 0;
  entry.makeProvider = [slowMs] {
    if (slowMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
    return std::make_unique<EchoProvider>();
  };
  entry.onStop = [] { std::fputs("[DEBUG] test provider: stopping\n", stderr); };
  return mq::plugin::RunEntry(argc, argv, entry);
}
