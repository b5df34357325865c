/*
 * Writes the debug line of an answered call, both for Guard and for the handlers that time
 * themselves.
 */
#include "framework/service/handler.h"

namespace mq::tf::service {

void LogServed(const Rpc& rpc, std::chrono::steady_clock::time_point started, int errors) {
  // The cast drops fractions: a call of 1.9 ms is logged as 1.
  const int64_t ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // Calls that name no type, such as GetMetadata, leave the key null, and their line omits that
  // field.
  if (rpc.key != nullptr) {
    log::Write(log::Level::Debug, "provider", "Served RPC",
               {log::Field::Str("tf_rpc", rpc.name), log::Field::Str(rpc.key, rpc.value),
                log::Field::Int("duration_ms", ms), log::Field::Int("diagnostic_errors", errors)});
  } else {
    log::Write(log::Level::Debug, "provider", "Served RPC",
               {log::Field::Str("tf_rpc", rpc.name), log::Field::Int("duration_ms", ms),
                log::Field::Int("diagnostic_errors", errors)});
  }
}

}  // namespace mq::tf::service
