#include "client/curl_api.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace mq::client {

namespace {

struct Loaded {
  CurlAPI api;
  std::string error;
};

Loaded Load() {
  Loaded out;
  // Never closed: handles and callbacks live until the process ends.
  void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = ::dlerror();
    out.error = why != nullptr ? why : "libcurl.so.4 could not be opened";
    return out;
  }
#define MQ_CURL_RESOLVE(name)                                                        \
  out.api.name = reinterpret_cast<decltype(out.api.name)>(::dlsym(lib, "curl_" #name)); \
  if (out.api.name == nullptr) {                                                      \
    out.error = "libcurl.so.4 has no curl_" #name " (libcurl 7.85 or later is needed)"; \
    return out;                                                                       \
  }
  MQ_CURL_FUNCTIONS(MQ_CURL_RESOLVE)
#undef MQ_CURL_RESOLVE
  if (CURLcode rc = out.api.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    out.error = std::string("initialising libcurl: ") + out.api.easy_strerror(rc);
  }
  return out;
}

}  // namespace

Result<const CurlAPI*> Curl() {
  static const Loaded loaded = Load();
  if (!loaded.error.empty()) return Error::New("loading libcurl: " + loaded.error);
  return &loaded.api;
}

}  // namespace mq::client
