// UTF-8 and number text: checking and mending strings of outside origin,
// quoting them as JSON string literals, and the shortest text of a double.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mq::json {

// Whether `s` is valid UTF-8; and `s` with each byte that is not part of a
// valid sequence replaced by U+FFFD, as Go's decoder reads such strings.
// Protocol strings must be valid UTF-8, so text of outside origin passes
// through the second before it goes to the CLI.
bool IsValidUTF8(std::string_view s);
std::string ToValidUTF8(std::string_view s);

// Whether `s` is a decimal number as the CLI writes numbers too large for a
// double into strings: an optional sign, digits with at most one point (at
// least one digit), an optional exponent.
bool IsNumberText(std::string_view s);

// Appends `s` as a JSON string literal. Invalid UTF-8 bytes are written as
// U+FFFD so that the output is always valid JSON.
void AppendQuoted(std::string& out, std::string_view s);

// Shortest text of a finite double that reads back as the same value;
// false for NaN and infinities, which JSON cannot carry.
bool AppendDouble(std::string& out, double d);

namespace detail {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
size_t Utf8SeqLen(std::string_view s, size_t i);

// Appends the UTF-8 sequence at s[i], or `replacement` when the byte there
// does not start a valid one; returns the number of bytes of `s` consumed.
size_t AppendSeqOr(std::string& out, std::string_view s, size_t i, std::string_view replacement);

}  // namespace detail
}  // namespace mq::json
