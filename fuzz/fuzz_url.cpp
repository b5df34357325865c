// Endpoint normalisation and the joining of request paths onto it. Input:
// the endpoint, a newline, the path. A joined URL must parse, keep the
// endpoint's scheme, host and query, and carry a clean path.
#include <cstdint>
#include <string>

#include "client/client.h"
#include "client/url.h"
#include "fuzz_common.h"

using namespace mq;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t nl = in.find('\n');
  std::string_view endpoint = in.substr(0, nl);
  std::string_view path = nl == std::string_view::npos ? std::string_view() : in.substr(nl + 1);

  (void)client::RedactURL(in);
  std::string clean = client::urlpath::Clean(path);
  MQ_FUZZ_CHECK(client::urlpath::Clean(clean) == clean);
  if (!clean.empty() && clean[0] == '/') {
    MQ_FUZZ_CHECK(clean.find("//") == std::string::npos);
    MQ_FUZZ_CHECK(clean.find("/../") == std::string::npos && !clean.ends_with("/.."));
    MQ_FUZZ_CHECK(clean.find("/./") == std::string::npos);
  }

  std::string base = client::NormalizeEndpoint(endpoint);
  auto parsed = client::ParsedURL::Parse(base);
  if (!parsed.ok()) return 0;
  MQ_FUZZ_CHECK(parsed->path().ends_with("/api/v1"));

  // Only the part before the first "?" is a path; the rest is sent as it is.
  std::string_view proper = path.substr(0, path.find('?'));
  auto joined = parsed->JoinPath(proper);
  if (!joined.ok()) return 0;
  auto again = client::ParsedURL::Parse(*joined);
  MQ_FUZZ_CHECK(again.ok());
  MQ_FUZZ_CHECK(again->WithPath("/") == parsed->WithPath("/"));
  return 0;
}
