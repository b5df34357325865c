// The record decoders every panel answer goes through. A record that
// decodes encodes as valid JSON and valid UTF-8, and reads back to the same
// encoding; a failure is a message the CLI can show.
#include <cstdint>
#include <string>

#include "client/account.h"
#include "client/catalogue.h"
#include "client/networking.h"
#include "client/records.h"
#include "client/server.h"
#include "fuzz_common.h"

using namespace mq;

namespace {

template <class T>
void RoundTrip(std::string_view in) {
  auto r = json::Decode<T>(in);
  if (!r.ok()) {
    MQ_FUZZ_CHECK(json::IsValidUTF8(r.error().message()));
    return;
  }
  auto text = json::Encode(*r);
  MQ_FUZZ_CHECK(text.ok());
  MQ_FUZZ_CHECK(json::IsValidUTF8(*text));
  auto back = json::Decode<T>(*text);
  MQ_FUZZ_CHECK(back.ok());
  auto again = json::Encode(*back);
  MQ_FUZZ_CHECK(again.ok() && *again == *text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.empty()) return 0;
  uint8_t pick = static_cast<uint8_t>(in[0]);
  in.remove_prefix(1);
  switch (pick % 8) {
    case 0: RoundTrip<client::ServerResponse>(in); break;
    case 1: RoundTrip<client::ServerListResponse>(in); break;
    case 2: RoundTrip<client::UserResponse>(in); break;
    case 3: RoundTrip<client::FirewallResponse>(in); break;
    case 4: RoundTrip<client::PackageListResponse>(in); break;
    case 5: RoundTrip<client::HypervisorGroupResourcesResponse>(in); break;
    case 6: RoundTrip<client::IPBlockListResponse>(in); break;
    case 7: RoundTrip<client::ErrorBody>(in); break;
  }
  return 0;
}
