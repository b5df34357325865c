/*
 * Checks, repairs and quotes text on its way into JSON. Utf8SeqLen decides what counts as a valid
 * sequence, and AppendSeqOr uses it to advance by one sequence or one bad byte. ToValidUTF8 and
 * AppendQuoted build on that step: the first inserts U+FFFD as bytes, the second as an escape.
 */
#include "support/json/text.h"

#include <simdjson.h>

#include <charconv>

namespace mq::json {

namespace detail {

size_t Utf8SeqLen(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n = s.size() - i;
  auto cont = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
  if (c < 0x80) return 1;
  // C0 and C1 are left out because they could only start overlong forms. A stray continuation byte
  // falls through to 0.
  if (c >= 0xC2 && c <= 0xDF) return n >= 2 && cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (n < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (n < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    // Below F0 90 the form is overlong; from F4 90 on it lies past U+10FFFF.
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;
    if (c == 0xF4 && b(i + 1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

size_t AppendSeqOr(std::string& out, std::string_view s, size_t i, std::string_view replacement) {
  size_t n = Utf8SeqLen(s, i);
  if (n == 0) {
    // Consuming a single byte lets the next one start a valid sequence: E2 41 becomes the
    // replacement and then A.
    out += replacement;
    return 1;
  }
  out.append(s.data() + i, n);
  return n;
}

}  // namespace detail

bool IsValidUTF8(std::string_view s) { return simdjson::validate_utf8(s.data(), s.size()); }

bool IsNumberText(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
  // Digits on both sides of the point count together, so 5. and .5 pass while a lone point fails.
  size_t n = digits();
  if (i < s.size() && s[i] == '.') {
    i++;
    n += digits();
  }
  if (n == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    i++;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
    if (digits() == 0) return false;
  }
  return i == s.size();
}

std::string ToValidUTF8(std::string_view s) {
  if (IsValidUTF8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) i += detail::AppendSeqOr(out, s, i, "\xEF\xBF\xBD");
  return out;
}

void AppendQuoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  const bool valid = IsValidUTF8(s);
  out.reserve(out.size() + s.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // With the whole text known to be valid, its bytes can be copied one by one without
      // measuring sequences.
      if (valid) {
        out.push_back(static_cast<char>(c));
        i++;
      } else {
        i += detail::AppendSeqOr(out, s, i, "\\ufffd");
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 15]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    i++;
  }
  out.push_back('"');
}

bool AppendDouble(std::string& out, double d) {
  // Infinity minus infinity is NaN, which compares unequal to 0, while a finite d gives exactly 0.
  if (d != d || d - d != 0) return false;  // NaN or infinity
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof(buf), d);
  out.append(buf, r.ptr);
  return true;
}

}  // namespace mq::json
