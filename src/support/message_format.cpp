/*
 * Renders strings and maps of string lists in Go's notation, and reads decimal integers with Go's
 * error wording. Quote walks its input with DecodeRune, where a length of 0 marks a byte that is
 * not valid UTF-8; IsPrintNonASCII then decides between copying a rune and escaping it through
 * AppendHexEscape. ParseInt64 passes its input through Quote for error texts, so a stray newline
 * or broken byte cannot garble the message. MapOfLists stands alone and quotes nothing. The
 * functions share no state besides a constant digit table.
 */
#include "support/message_format.h"

#include <limits>

namespace mq::message_format {
namespace {

const char kHex[] = "0123456789abcdef";

// Decodes one UTF-8 rune at s[i]; returns its length, or 0 when invalid.
size_t DecodeRune(std::string_view s, size_t i, char32_t& r) {
  // The cast matters where char is signed: byte 0xC3 would read as a negative number and fail the
  // range tests below. The caller must pass i < s.size().
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  // The bound is tested before the read, so a sequence cut off by the end of the text counts as
  // invalid instead of reading past it.
  auto cont = [&](size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
  if (c < 0x80) {
    r = c;
    return 1;
  }
  // Leads 0xC0 and 0xC1 could only spell ASCII in two bytes, so they are left out and end in the
  // final return 0. Example: C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    r = ((c & 0x1F) << 6) | (b(1) & 0x3F);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    r = ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    // Refuses overlong forms and UTF-16 surrogates: ED A0 80 decodes to 0xD800 and is rejected. r
    // has been written by then, so callers must check the length before using it.
    if (r < 0x800 || (r >= 0xD800 && r <= 0xDFFF)) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    r = ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    if (r < 0x10000 || r > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

// An approximation of unicode.IsPrint for runes outside ASCII: the C1
// controls, separators and format characters Go escapes are escaped here too.
bool IsPrintNonASCII(char32_t r) {
  if (r >= 0x80 && r <= 0x9F) return false;
  if (r == 0xAD || r == 0x2028 || r == 0x2029 || r == 0xFEFF) return false;
  if (r >= 0x200B && r <= 0x200F) return false;
  if (r >= 0x202A && r <= 0x202E) return false;
  if (r >= 0x2060 && r <= 0x2064) return false;
  if (r >= 0xE000 && r <= 0xF8FF) return false;  // private use
  if (r >= 0xFFF9 && r <= 0xFFFB) return false;
  // The mask drops bit 0 and the plane bits, so this catches the last two code points of every
  // plane: U+FFFE and U+FFFF, U+1FFFE and U+1FFFF, and so on.
  if ((r & 0xFFFE) == 0xFFFE) return false;  // non-characters
  return true;
}

// Writes the lowest `digits` nibbles of v, high one first; 0x1b with two digits gives 1 then b. Go
// fixes the width by prefix: x takes 2, u takes 4, U takes 8.
void AppendHexEscape(std::string& out, char prefix, uint32_t v, int digits) {
  out += '\\';
  out += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 0xF];
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    char32_t r = 0;
    size_t n = DecodeRune(s, i, r);
    if (n == 0) {
      // Escapes one byte and resumes at the next, so a truncated E2 82 becomes \xe2\x82 and the
      // loop still advances.
      AppendHexEscape(out, 'x', static_cast<unsigned char>(s[i]), 2);
      ++i;
      continue;
    }
    if (n == 1) {
      switch (r) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r < 0x20 || r == 0x7F) AppendHexEscape(out, 'x', r, 2);
          else out += static_cast<char>(r);
      }
    } else if (IsPrintNonASCII(r)) {
      out.append(s.substr(i, n));
    } else if (r < 0x10000) {
      AppendHexEscape(out, 'u', r, 4);
    } else {
      AppendHexEscape(out, 'U', r, 8);
    }
    i += n;
  }
  out += '"';
  return out;
}

// Keys and items go in as they are, so an item holding a space looks like two; the text is for
// reading, not for parsing back. An empty map gives map[], an empty list a:[].
std::string MapOfLists(const std::map<std::string, std::vector<std::string>>& m) {
  std::string out = "map[";
  bool firstEntry = true;
  for (const auto& [key, list] : m) {
    if (!firstEntry) out += ' ';
    firstEntry = false;
    out += key;
    out += ":[";
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out += ' ';
      out += list[i];
    }
    out += ']';
  }
  out += ']';
  return out;
}

Result<int64_t> ParseInt64(std::string_view s) {
  auto fail = [&](const char* why) { return Error::New("strconv.ParseInt: parsing " + Quote(s) + ": " + why); };
  size_t i = 0;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return fail("invalid syntax");
  uint64_t magnitude = 0;
  bool overflow = false;
  // The negative side reaches one further: 9223372036854775808 against 9223372036854775807.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c < '0' || c > '9') return fail("invalid syntax");
    // Scanning goes on after an overflow because a bad character outranks the range error: twenty
    // nines followed by x is invalid syntax.
    if (overflow) continue;
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests magnitude * 10 + d > limit without computing a product that could wrap. With magnitude
    // 922337203685477580 and the positive limit, d = 7 passes and d = 8 overflows.
    if (magnitude > (limit - d) / 10) {
      overflow = true;
      continue;
    }
    magnitude = magnitude * 10 + d;
  }
  if (overflow) return fail("value out of range");
  // Negates while still unsigned, since 2^63 has no positive int64_t to negate; it maps onto the
  // smallest value.
  if (negative) return static_cast<int64_t>(0 - magnitude);
  return static_cast<int64_t>(magnitude);
}

}  // namespace mq::message_format
