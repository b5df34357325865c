// Fatal start-up errors are written like Go's standard logger writes them, so
// the CLI's log shows them in the same shape as other providers' errors.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace mq::plugin {

// "YYYY/MM/DD HH:MM:SS <text>\n" in local time.
std::string GoLogLine(std::string_view text, std::time_t when);

// Writes GoLogLine(text, now) to stderr in one write.
void LogToStderr(std::string_view text);

}  // namespace mq::plugin
