// Go-style text formats used in diagnostics and error messages, so that
// messages read the same as those of providers written in Go.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace mq::message_format {

// %q of a string: double-quoted, with Go's escapes for quotes, backslashes,
// control characters, non-printable runes and invalid UTF-8 bytes.
std::string Quote(std::string_view s);

// %v of a map of string lists: map[a:[x y] b:[z]] with keys in byte order.
std::string MapOfLists(const std::map<std::string, std::vector<std::string>>& m);

// Parses a base-10 signed 64-bit integer the way strconv.ParseInt(s, 10, 64)
// does, with the same error texts, e.g.
//   strconv.ParseInt: parsing "abc": invalid syntax
//   strconv.ParseInt: parsing "99999999999999999999": value out of range
Result<int64_t> ParseInt64(std::string_view s);

}  // namespace mq::message_format
