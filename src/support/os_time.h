// The C library's calendar calls that POSIX and Windows name differently,
// behind one seam.
#pragma once

#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

namespace mq {

// The broken-down UTC (or local) time of `t`.
inline std::tm UtcTime(std::time_t t) {
  std::tm out{};
#ifdef _WIN32
  gmtime_s(&out, &t);
#else
  gmtime_r(&t, &out);
#endif
  return out;
}

inline std::tm LocalTime(std::time_t t) {
  std::tm out{};
#ifdef _WIN32
  localtime_s(&out, &t);
#else
  localtime_r(&t, &out);
#endif
  return out;
}

// The time a broken-down UTC time names.
inline std::time_t FromUtcTime(std::tm tm) {
#ifdef _WIN32
  return _mkgmtime(&tm);
#else
  return timegm(&tm);
#endif
}

// Parses all of `text` with the strptime `format` (English names, as HTTP
// dates have); false when it does not match the whole text.
inline bool ParseTime(const char* text, const char* format, std::tm& tm) {
#ifdef _WIN32
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  in >> std::get_time(&tm, format);
  return !in.fail() && in.peek() == std::char_traits<char>::eof();
#else
  const char* end = strptime(text, format, &tm);
  return end != nullptr && *end == '\0';
#endif
}

}  // namespace mq
