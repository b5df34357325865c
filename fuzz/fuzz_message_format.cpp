// The %q formatter and the integer parser used in diagnostics. A quoted
// string is one line of printable, valid UTF-8 between double quotes; a
// parsed integer prints back as the same number.
#include <cstdint>
#include <string>

#include "fuzz_common.h"
#include "support/message_format.h"

using namespace mq;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string q = message_format::Quote(in);
  MQ_FUZZ_CHECK(q.size() >= 2 && q.front() == '"' && q.back() == '"');
  MQ_FUZZ_CHECK(json::IsValidUTF8(q));
  for (unsigned char c : q) MQ_FUZZ_CHECK(c >= 0x20 && c != 0x7f);
  // Inside the quotes every quote and backslash is escaped.
  for (size_t i = 1; i + 1 < q.size(); i++) {
    if (q[i] == '\\') {
      i++;
      MQ_FUZZ_CHECK(i + 1 < q.size());
    } else {
      MQ_FUZZ_CHECK(q[i] != '"');
    }
  }
  // An input without escapes or non-ASCII bytes is quoted as it is.
  bool plain = true;
  for (unsigned char c : in) plain = plain && c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  if (plain) MQ_FUZZ_CHECK(q == "\"" + std::string(in) + "\"");

  auto n = message_format::ParseInt64(in);
  if (n.ok()) {
    auto back = message_format::ParseInt64(std::to_string(*n));
    MQ_FUZZ_CHECK(back.ok() && *back == *n);
  } else {
    MQ_FUZZ_CHECK(json::IsValidUTF8(n.error().message()));
  }
  return 0;
}
