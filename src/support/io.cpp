/*
 * Writes a text to a descriptor by looping over write until nothing is left or the call fails.
 */
#include "support/io.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace mq {

void WriteAll(int fd, std::string_view text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    // Nothing was written before the interruption, so the same call is repeated with p and left
    // unchanged.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace mq
