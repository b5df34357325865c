// How input text reaches the JSON library, for the readers in this folder
// (the document tree, the raw-text helpers and the record codec); not for
// use elsewhere. The text is copied once into a padded buffer (mended where
// the library would reject what a Go decoder reads), validated as a whole,
// then read with parsers kept per thread.
#pragma once

#include <simdjson.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/json/kind.h"
#include "support/thread_value.h"

namespace mq::json::detail {

namespace dom = simdjson::dom;
namespace od = simdjson::ondemand;

// Parsers keep their buffers between calls, which is what makes parsing a
// page cheap; past this size a one-off parser is used instead so that one big
// document does not pin its memory for the rest of the process.
constexpr size_t kKeepParserBelow = 8u << 20;

// The parser of type P for a text of `size` bytes: the thread's own, or for
// a big text one made in `local`.
template <class P>
P& ParserFor(size_t size, std::optional<P>& local) {
  if (size < kKeepParserBelow) return ThreadValue<P>();
  local.emplace();
  return *local;
}

// How a copy of the input mends what the library would reject but a Go
// decoder reads: invalid UTF-8 bytes and unpaired surrogate escapes (\ud800)
// in strings, both of which Go turns into U+FFFD.
enum class Mend {
  // Each invalid byte becomes U+FFFD: the copy is what gets decoded.
  kReplace,
  // Each invalid byte becomes '?', so that offsets into the copy are offsets
  // into the original text: used where only the structure is checked and
  // the caller gets views of its own bytes.
  kSameLength,
};

// The library needs readable padding after the text; input comes from
// wherever (string_views into HTTP bodies), so it is copied once into a
// reusable padded buffer. A caller whose text is followed by at least
// kPadding readable bytes of its own (`readableAfter`: a string's spare
// capacity) has it read in place instead, unless it needs mending: a text
// of many megabytes is then not held twice.
struct PaddedCopy {
  std::string* buf = nullptr;
  std::string local;
  simdjson::padded_string_view view;

  PaddedCopy(std::string_view text, Mend mode, size_t readableAfter = 0);
  const char* data() const { return view.data(); }
  size_t size() const { return view.length(); }
};

Error SyntaxError(simdjson::error_code code);

inline bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsBlank(std::string_view s);

inline std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlankChar(s.back())) s.remove_suffix(1);
  return s;
}

// Validates the whole text with the DOM parser: the on-demand parser used to
// read records does not look inside values it skips.
Status Validate(const PaddedCopy& p);

// A text validated as a whole, then opened with the on-demand parser.
struct OnDemandText {
  PaddedCopy copy;
  std::optional<od::parser> local;
  od::document doc;
  od::json_type type{};  // NOLINT(bugprone-invalid-enum-default-initialization): set by Start before any read

  OnDemandText(std::string_view text, Mend mode, size_t readableAfter = 0) : copy(text, mode, readableAfter) {}
  // Validates, starts the document and reads the root's type.
  Status Open();
};

Kind FromType(od::json_type t);

// The exact text of an on-demand value (consumes it).
simdjson::error_code RawText(od::value& v, std::string_view& out);

// Equal ignoring ASCII case.
inline bool FoldEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

}  // namespace mq::json::detail
