/*
 * Brings input text into a form the JSON library can read, and turns its failures into errors.
 * PaddedCopy comes first: it reads the caller's bytes in place or builds a padded, possibly mended
 * copy. Validate runs the DOM parser over that view, and OnDemandText::Open then starts the
 * on-demand parser on the same bytes. Below kKeepParserBelow the buffer and parsers belong to the
 * thread, so a second small text takes over what the first one was using.
 */
#include "support/json/input.h"

#include "support/json/text.h"

namespace mq::json::detail {

namespace {

bool HasSurrogateEscape(std::string_view text) {
  for (size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i + 1)) {
    if (i + 2 < text.size() && text[i + 1] == 'u' && (text[i + 2] == 'd' || text[i + 2] == 'D')) {
      return true;
    }
  }
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a \uXXXX escape at s[i], or -1.
int EscapedUnit(std::string_view s, size_t i) {
  // i may lie past the end, as when MendInto looks for a second escape after the last one, so the
  // length test comes first.
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = i + 2; k < i + 6; k++) {
    int h = HexValue(s[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

void MendInto(std::string& out, std::string_view text, Mend mode) {
  out.clear();
  out.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  const std::string_view invalidByte = mode == Mend::kReplace ? "\xEF\xBF\xBD" : "?";
  bool inString = false;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      i += AppendSeqOr(out, text, i, invalidByte);
      continue;
    }
    if (c == '"') {
      inString = !inString;
    } else if (c == '\\' && inString) {
      int unit = EscapedUnit(text, i);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        int low = EscapedUnit(text, i + 6);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          out.append(text.data() + i, 12);
          i += 12;
        } else {
          out += "\\ufffd";
          i += 6;
        }
        continue;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        out += "\\ufffd";
        i += 6;
        continue;
      }
      out += '\\';
      i++;
      // The escaped character itself, unless it is a byte of a multi-byte
      // sequence (an invalid escape the parser reports anyway).
      if (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) out += text[i++];
      continue;
    }
    out += static_cast<char>(c);
    i++;
  }
}

}  // namespace

PaddedCopy::PaddedCopy(std::string_view text, Mend mode, size_t readableAfter) {
  const bool clean = simdjson::validate_utf8(text.data(), text.size()) && !HasSurrogateEscape(text);
  if (clean && readableAfter >= simdjson::SIMDJSON_PADDING) {
    view = simdjson::padded_string_view(text.data(), text.size(), text.size() + readableAfter);
    return;
  }
  struct SharedBuffer {};
  // For a big text the view points into local, so the object must stay where it was built.
  buf = text.size() < kKeepParserBelow ? &ThreadValue<std::string, SharedBuffer>() : &local;
  if (clean) {
    // Room for the padding first: appending it to an exact copy would
    // move the whole text once more.
    buf->clear();
    buf->reserve(text.size() + simdjson::SIMDJSON_PADDING);
    buf->append(text.data(), text.size());
  } else {
    MendInto(*buf, text, mode);
  }
  // Taken before the padding goes in, so that the view's length covers the text alone.
  size_t length = buf->size();
  buf->append(simdjson::SIMDJSON_PADDING, ' ');
  view = simdjson::padded_string_view(buf->data(), length, buf->size());
}

Error SyntaxError(simdjson::error_code code) {
  if (code == simdjson::EMPTY) return Error::New("unexpected end of JSON input");
  return Error::New(std::string("invalid JSON: ") + simdjson::error_message(code));
}

bool IsBlank(std::string_view s) {
  for (char c : s) {
    if (!IsBlankChar(c)) return false;
  }
  return true;
}

Status Validate(const PaddedCopy& p) {
  if (IsBlank(std::string_view(p.data(), p.size()))) return SyntaxError(simdjson::EMPTY);
  std::optional<dom::parser> local;
  // false tells the parser not to make a padded copy of its own; the view already has the padding.
  auto res = ParserFor(p.size(), local).parse(p.data(), p.size(), false);
  if (res.error()) return SyntaxError(res.error());
  return {};
}

Status OnDemandText::Open() {
  if (Status st = Validate(copy); !st.ok()) return st;
  if (auto e = ParserFor(copy.size(), local).iterate(copy.view).get(doc)) return SyntaxError(e);
  if (auto e = doc.type().get(type)) return SyntaxError(e);
  return {};
}

Kind FromType(od::json_type t) {
  switch (t) {
    case od::json_type::array: return Kind::Array;
    case od::json_type::object: return Kind::Object;
    case od::json_type::number: return Kind::Number;
    case od::json_type::string: return Kind::String;
    case od::json_type::boolean: return Kind::Bool;
    case od::json_type::null: return Kind::Null;
  }
  return Kind::Null;
}

simdjson::error_code RawText(od::value& v, std::string_view& out) {
  od::json_type t;
  if (auto e = v.type().get(t)) return e;
  std::string_view raw;
  simdjson::error_code e;
  if (t == od::json_type::object) {
    od::object o;
    e = v.get_object().get(o);
    if (!e) e = o.raw_json().get(raw);
  } else if (t == od::json_type::array) {
    od::array a;
    e = v.get_array().get(a);
    if (!e) e = a.raw_json().get(raw);
  } else {
    // The token of a scalar can carry the blanks that follow it, hence the TrimRight below.
    raw = v.raw_json_token();
    e = simdjson::SUCCESS;
  }
  if (e) return e;
  out = TrimRight(raw);
  return simdjson::SUCCESS;
}

}  // namespace mq::json::detail
