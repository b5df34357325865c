// libcurl, linked in, behind one table of its functions that the client
// calls through. The library is initialised globally on the first use, so
// that starts which never send a request (validation, schema look-ups) do
// not pay for it.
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
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument is the member's name, which cannot be parenthesized
#define MQ_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
  MQ_CURL_FUNCTIONS(MQ_CURL_MEMBER)  // NOLINT(readability-identifier-naming): named as libcurl names them
#undef MQ_CURL_MEMBER
};

// The library's functions, globally initialised; the same object for the
// life of the process. Fails with "initialising libcurl: ..." when the
// initialisation fails (the failure is remembered, not retried).
Result<const CurlAPI*> Curl();

}  // namespace mq::client
