// The msgpack decoder of values the CLI sends (config, plan, prior state).
// Whatever decodes must encode to bytes that decode to the same value, and
// encoding must be stable from then on.
#include <cstdint>
#include <string>

#include "framework/msgpack.h"
#include "fuzz_common.h"

using namespace mq;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The first byte picks the type, so that scalars at the top level are
  // reached too.
  static const tf::Type types[] = {fuzz::RichType(), tf::Type::String(), tf::Type::Number(),
                                   tf::Type::Map(tf::Type::List(tf::Type::Number()))};
  if (in.empty()) return 0;
  const tf::Type& type = types[static_cast<uint8_t>(in[0]) % 4];
  in.remove_prefix(1);

  auto v = tf::msgpack::Decode(in, type);
  if (!v.ok()) return 0;
  std::string once = tf::msgpack::Encode(*v);
  auto back = tf::msgpack::Decode(once, type);
  MQ_FUZZ_CHECK(back.ok());
  MQ_FUZZ_CHECK(fuzz::AllStringsValid(*back));
  MQ_FUZZ_CHECK(tf::msgpack::Encode(*back) == once);
  return 0;
}
