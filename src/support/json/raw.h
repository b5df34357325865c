// Raw-text helpers: the members and array elements of a JSON text handed out
// exactly as they were sent, byte for byte, as views into the caller's text.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace mq::json {

// The elements of a JSON array, each exactly as it appears in `text`
// (views into `text`). JSON null gives an empty list; anything else that is
// not an array is an error.
Result<std::vector<std::string_view>> RawArrayElements(std::string_view text);

// The same for text already validated as a whole, such as a raw field of a
// successful Decode: skips the second validation.
std::vector<std::string_view> RawArrayElementsOfValid(std::string_view validText);

// The exact text of the member `key` of the object `text` (matched exactly,
// else ignoring ASCII case; the last match wins), or nullopt when the object
// has no such member. A `text` that is not an object is an error.
Result<std::optional<std::string_view>> RawMember(std::string_view text, std::string_view key);

}  // namespace mq::json
