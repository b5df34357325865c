// Writing whole texts to a file descriptor, for the few places that write
// to stdout or stderr directly (the handshake line, log lines).
#pragma once

#include <string_view>

namespace mq {

// Writes all of `text` to `fd`, continuing after short writes and
// interruptions; gives up quietly when the descriptor is closed or broken
// (there is nowhere left to report that).
void WriteAll(int fd, std::string_view text);

}  // namespace mq
