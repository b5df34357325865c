/*
 * Builds a timestamped log line that ends in a newline, and writes it to stderr past stdio's
 * buffer.
 */
#include "plugin/golog.h"

#include <unistd.h>

#include <cstdio>

#include "support/io.h"
#include "support/os_time.h"

namespace mq::plugin {

std::string GoLogLine(std::string_view text, std::time_t when) {
  std::tm local = LocalTime(when);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(stamp);
  line.append(text);
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  return line;
}

void LogToStderr(std::string_view text) {
  std::string line = GoLogLine(text, std::time(nullptr));
  // WriteAll bypasses stdio, so text still buffered there must go out first to keep its order.
  std::fflush(stderr);
  WriteAll(STDERR_FILENO, line);
}

}  // namespace mq::plugin
