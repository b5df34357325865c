/*
 * Fills the table of libcurl functions and runs the library's global initialisation, keeping the
 * outcome for later calls.
 */
#include "client/curl_api.h"

#include <string>

namespace mq::client {

namespace {

struct Loaded {
  CurlAPI api;
  std::string error;
};

Loaded Load() {
  Loaded out;
// For the listed name url this expands to out.api.url = &::curl_url.
#define MQ_CURL_BIND(name) out.api.name = &::curl_##name;
  MQ_CURL_FUNCTIONS(MQ_CURL_BIND)
#undef MQ_CURL_BIND
  if (CURLcode rc = out.api.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    out.error = std::string("initialising libcurl: ") + out.api.easy_strerror(rc);
  }
  return out;
}

}  // namespace

Result<const CurlAPI*> Curl() {
  static const Loaded loaded = Load();
  if (!loaded.error.empty()) return Error::New(loaded.error);
  return &loaded.api;
}

}  // namespace mq::client
