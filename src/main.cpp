// terraform-provider-marquellon: started by Terraform or OpenTofu as a plugin,
// or by hand with -debug to run under a debugger.
#include <absl/synchronization/mutex.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <string>

#include "framework/server.h"
#include "plugin/serve.h"
#include "provider/provider.h"

// A variable, not a constant, so a release build can stamp another version.
std::string version = "1.0.0";

int main(int argc, char** argv) {
  // The system's Abseil is built with mutex cycle detection on: a debugging
  // aid that tracks every lock gRPC takes, a tenth of the provider's CPU on
  // each call. The provider's own locks are plain standard mutexes.
  absl::SetMutexDeadlockDetectionMode(absl::OnDeadlockCycle::kIgnore);
#ifdef __GLIBC__
  // Two heaps for all threads: glibc gives each new thread an arena of its
  // own (a 64 MiB reservation, trimmed, and pages of its own that are never
  // shared), up to eight per core. The provider's threads are gRPC's and
  // the calls in flight; their small blocks come from each thread's cache,
  // and one heap alone made them wait on its lock.
  mallopt(M_ARENA_MAX, 2);
#endif
  mq::plugin::EntryOptions entry;
  entry.address = "registry.terraform.io/marquellon/marquellon";
  entry.makeProvider = [] {
    return mq::tf::NewProviderService(mq::provider::New(version), mq::tf::Preparation::kInBackground);
  };
  return mq::plugin::RunEntry(argc, argv, entry);
}
