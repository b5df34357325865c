/*
 * Slices a JSON text into views of the caller's own bytes. RawArrayElements validates and then
 * shares the scan of RawArrayElementsOfValid, which hops from value to value with SkipValue and
 * SkipBlank. RawMember walks the object with the on-demand parser instead and maps what it finds
 * back with ToCaller. Both make their copies with kSameLength, since offsets must agree between
 * copy and original.
 */
#include "support/json/raw.h"

#include <string>

#include "support/json/input.h"

namespace mq::json {

using namespace detail;

namespace {

// Works by offset: a value 5 bytes into the copy is 5 bytes into text. inCopy must lie inside p's
// view.
std::string_view ToCaller(std::string_view inCopy, const PaddedCopy& p, std::string_view text) {
  return text.substr(static_cast<size_t>(inCopy.data() - p.data()), inCopy.size());
}

// Extent scanning over text that has already been validated: finds where a
// value ends without interpreting it. Cheaper than a second parse, and it
// sees the original bytes.
size_t SkipBlank(std::string_view s, size_t i) {
  while (i < s.size() && IsBlankChar(s[i])) i++;
  return i;
}

size_t SkipString(std::string_view s, size_t i) {  // s[i] == '"'
  for (i++; i < s.size(); i++) {
    // Steps over the escaped character, so that \" does not end the string.
    if (s[i] == '\\') i++;
    else if (s[i] == '"') return i + 1;
  }
  return s.size();
}

size_t SkipValue(std::string_view s, size_t i) {
  if (i >= s.size()) return i;
  char c = s[i];
  if (c == '"') return SkipString(s, i);
  if (c == '{' || c == '[') {
    // One counter serves both bracket kinds, which is enough because valid text nests them
    // properly.
    int depth = 0;
    for (; i < s.size(); i++) {
      char d = s[i];
      if (d == '"') {
        // Minus one because the loop's i++ follows. Brackets inside strings are thus not counted.
        i = SkipString(s, i) - 1;
      } else if (d == '{' || d == '[') {
        depth++;
      } else if (d == '}' || d == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return s.size();
  }
  while (i < s.size() && s[i] != ',' && s[i] != ']' && s[i] != '}' && !IsBlankChar(s[i])) i++;
  return i;
}

}  // namespace

Result<std::vector<std::string_view>> RawArrayElements(std::string_view text) {
  {
    PaddedCopy p(text, Mend::kSameLength);
    if (Status st = Validate(p); !st.ok()) return st.error();
  }
  size_t i = SkipBlank(text, 0);
  // Validate has refused blank text, so there is a character here, and it alone tells the kind.
  char c = text[i];
  if (c != 'n' && c != '[') {
    Kind k = c == '{' ? Kind::Object : c == '"' ? Kind::String : (c == 't' || c == 'f') ? Kind::Bool : Kind::Number;
    return Error::New("json: cannot decode " + std::string(KindName(k)) + " into value of type array");
  }
  return RawArrayElementsOfValid(text);
}

std::vector<std::string_view> RawArrayElementsOfValid(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = SkipBlank(text, 0);
  char c = text[i];
  if (c != '[') return out;
  i = SkipBlank(text, i + 1);
  // An empty array must return here, or SkipValue would stop at the bracket and yield one empty
  // element.
  if (text[i] == ']') return out;
  while (i < text.size()) {
    size_t end = SkipValue(text, i);
    out.push_back(text.substr(i, end - i));
    i = SkipBlank(text, end);
    if (i >= text.size() || text[i] != ',') break;
    i = SkipBlank(text, i + 1);
  }
  return out;
}

Result<std::optional<std::string_view>> RawMember(std::string_view text, std::string_view key) {
  OnDemandText in(text, Mend::kSameLength);
  if (Status st = in.Open(); !st.ok()) return st.error();
  std::optional<std::string_view> found;
  if (in.type != od::json_type::object) {
    return Error::New("json: cannot decode " + std::string(KindName(FromType(in.type))) +
                      " into value of type object");
  }
  od::object obj;
  if (auto e = in.doc.get_object().get(obj)) return SyntaxError(e);
  for (auto field : obj) {
    std::string_view k;
    if (auto e = field.unescaped_key().get(k)) return SyntaxError(e);
    if (!FoldEqual(k, key)) continue;
    od::value v;
    if (auto e = field.value().get(v)) return SyntaxError(e);
    std::string_view raw;
    if (auto e = RawText(v, raw)) return SyntaxError(e);
    // The loop goes on after a match, so a later one overwrites it: {"a":1,"a":2} gives 2 for a.
    found = ToCaller(raw, in.copy, text);
  }
  return found;
}

}  // namespace mq::json
