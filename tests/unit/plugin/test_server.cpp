// A provider binary in miniature: the real entry and plugin server around a
// stand-in provider service that echoes its input (large messages included).
#include <cstdlib>

#include "plugin/serve.h"
#include "probe.grpc.pb.h"

namespace {

class EchoProvider final : public mqtest::Probe::Service {
  grpc::Status Echo(grpc::ServerContext*, const mqtest::Blob* in, mqtest::Blob* out) override {
    *out = *in;
    return grpc::Status::OK;
  }
};

}  // namespace

int main(int argc, char** argv) {
  mq::plugin::EntryOptions entry;
  const char* address = std::getenv("MQ_TEST_PROVIDER_ADDRESS");
  entry.address = address != nullptr ? address : "registry.terraform.io/marquellon/marquellon";
  entry.makeProvider = [] { return std::make_unique<EchoProvider>(); };
  return mq::plugin::RunEntry(argc, argv, entry);
}
