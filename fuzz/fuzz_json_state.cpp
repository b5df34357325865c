// Stored state as JSON (the raw state of UpgradeResourceState). A value read
// from it must travel to the CLI as msgpack intact.
#include <cstdint>
#include <string>

#include "framework/json_state.h"
#include "framework/msgpack.h"
#include "fuzz_common.h"

using namespace mq;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const tf::Type& type = fuzz::RichType();
  auto v = tf::ValueFromJSON(in, type);
  if (!v.ok()) {
    MQ_FUZZ_CHECK(json::IsValidUTF8(v.error().message()));
    return 0;
  }
  MQ_FUZZ_CHECK(fuzz::AllStringsValid(*v));
  std::string wire = tf::msgpack::Encode(*v);
  auto back = tf::msgpack::Decode(wire, type);
  MQ_FUZZ_CHECK(back.ok());
  MQ_FUZZ_CHECK(tf::msgpack::Encode(*back) == wire);
  return 0;
}
