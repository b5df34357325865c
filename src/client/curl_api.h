// libcurl, loaded on first use rather than at start-up.
//
// The CLI starts the provider several times per command, and many of those
// starts (validation, schema look-ups) never send a request; linking libcurl
// would make every one of them load it and its thirty-odd dependent
// libraries. The library is opened by its soname, so it is found exactly
// where the dynamic loader would find it for a linked executable.
#pragma once

#include <curl/curl.h>

#include "support/error.h"

namespace mq::client {

#define MQ_CURL_FUNCTIONS(X) \
  X(global_init)             \
  X(easy_init)               \
  X(easy_cleanup)            \
  X(easy_reset)              \
  X(easy_setopt)             \
  X(easy_perform)            \
  X(easy_getinfo)            \
  X(easy_strerror)           \
  X(share_init)              \
  X(share_setopt)            \
  X(share_cleanup)           \
  X(slist_append)            \
  X(slist_free_all)          \
  X(free)                    \
  X(url)                     \
  X(url_cleanup)             \
  X(url_dup)                 \
  X(url_get)                 \
  X(url_set)                 \
  X(url_strerror)

struct CurlAPI {
#define MQ_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
  MQ_CURL_FUNCTIONS(MQ_CURL_MEMBER)
#undef MQ_CURL_MEMBER
};

// The loaded library, globally initialised; the same object for the life of
// the process. Fails with "loading libcurl: ..." when it cannot be opened or
// lacks a function (the failure is remembered, not retried).
Result<const CurlAPI*> Curl();

}  // namespace mq::client
