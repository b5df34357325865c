/*
 * Reads and writes JSON over simdjson while accepting broken strings that a Go decoder accepts.
 * Input is checked as a whole on a padded, mended copy, and then goes one of three ways: into a
 * Document tree walked through Element, into views of the caller's own bytes, or through
 * ValueReader callbacks that fill records. Small inputs share thread-local buffers and parsers, so
 * whatever still points into those must be used up before the same thread parses again. Writer is
 * independent of all this and places commas with a single flag.
 */
#include "support/json.h"

#include <simdjson.h>

#include <charconv>
#include <new>

namespace mq::json {

namespace dom = simdjson::dom;
namespace od = simdjson::ondemand;

std::string_view KindName(Kind k) {
  switch (k) {
    case Kind::Null: return "null";
    case Kind::Bool: return "bool";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  return "value";
}

namespace {

// Parsers keep their buffers between calls, which is what makes parsing a
// page cheap; past this size a one-off parser is used instead so that one big
// document does not pin its memory for the rest of the process.
constexpr size_t kKeepParserBelow = 8u << 20;

// Declared ahead because MendInto needs it, while the definition sits with the writer's helpers
// further down.
size_t Utf8SeqLen(std::string_view s, size_t i);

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
  // An index at or past the end is fine, since the length test comes before the first read.
  // MendInto relies on this when it looks for a low half behind the last escape of the text.
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int v = 0;
  for (size_t k = i + 2; k < i + 6; k++) {
    int h = HexValue(s[k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// Copies the text while tracking whether it is inside a string, because backslash escapes have a
// meaning only there. Syntax errors are copied along for the parser to report.
void MendInto(std::string& out, std::string_view text, Mend mode) {
  out.clear();
  out.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  bool inString = false;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t n = Utf8SeqLen(text, i);
      if (n == 0) {
        // In kReplace mode one byte grows to three, so later offsets shift by two; in kSameLength
        // mode they stay where they were.
        out += mode == Mend::kReplace ? "\xEF\xBF\xBD" : "?";
        i++;
      } else {
        out.append(text.data() + i, n);
        i += n;
      }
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

// The library needs readable padding after the text; input comes from
// wherever (string_views into HTTP bodies), so it is copied once into a
// reusable padded buffer.
struct PaddedCopy {
  // Points at the thread's shared buffer or at this object's own local, so a PaddedCopy must not
  // be copied or moved: buf would still refer to the old object.
  std::string* buf;
  std::string local;
  simdjson::padded_string_view view;

  // Texts below 8 MiB all land in one buffer per thread. A second small PaddedCopy overwrites the
  // text of the first, so the first must be finished with by then, along with the views into it.
  explicit PaddedCopy(std::string_view text, Mend mode) {
    thread_local std::string shared;
    buf = text.size() < kKeepParserBelow ? &shared : &local;
    if (simdjson::validate_utf8(text.data(), text.size()) && !HasSurrogateEscape(text)) {
      buf->assign(text.data(), text.size());
    } else {
      MendInto(*buf, text, mode);
    }
    // Taken before the padding is appended, so that view covers the text alone while its capacity
    // includes the padding.
    size_t length = buf->size();
    buf->append(simdjson::SIMDJSON_PADDING, ' ');
    view = simdjson::padded_string_view(buf->data(), length, buf->size());
  }
  const char* data() const { return buf->data(); }
  size_t size() const { return view.length(); }
};

Error SyntaxError(simdjson::error_code code) {
  if (code == simdjson::EMPTY) return Error::New("unexpected end of JSON input");
  return Error::New(std::string("invalid JSON: ") + simdjson::error_message(code));
}

bool IsBlank(std::string_view s) {
  for (char c : s) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

// Validates the whole text with the DOM parser: the on-demand parser used to
// read records does not look inside values it skips.
Status Validate(const PaddedCopy& p) {
  // Blank input is settled here so that it gets the end-of-input error without a parser run.
  if (IsBlank(std::string_view(p.data(), p.size()))) return SyntaxError(simdjson::EMPTY);
  thread_local dom::parser shared;
  dom::parser local;
  dom::parser& parser = p.size() < kKeepParserBelow ? shared : local;
  // The false tells simdjson not to make its own padded copy, which is valid because PaddedCopy
  // has already added the padding. The parsed tree is dropped; just the error code matters here.
  auto res = parser.parse(p.data(), p.size(), false);
  if (res.error()) return SyntaxError(res.error());
  return {};
}

// Big inputs get a parser built in the caller's optional, which must therefore outlive the
// document read from it. The shared parser serves one document at a time: iterating it again ends
// the use of the previous one.
od::parser& OnDemandParser(size_t size, std::optional<od::parser>& local) {
  thread_local od::parser shared;
  if (size < kKeepParserBelow) return shared;
  local.emplace();
  return *local;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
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

// The exact text of an on-demand value (consumes it).
template <class V>
simdjson::error_code RawText(V& v, std::string_view& out) {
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
    raw = v.raw_json_token();
    e = simdjson::SUCCESS;
  }
  if (e) return e;
  // The raw token of a scalar runs up to the next token, blanks included: for "12 ," the trailing
  // blank is cut and "12" remains.
  out = TrimRight(raw);
  return simdjson::SUCCESS;
}

// Folds ASCII letters only: "ID" equals "id", while letters outside ASCII must match byte for
// byte.
bool FoldEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// Maps a view of the copy to the same offsets in the caller's text, so the result does not depend
// on the shared buffer. This is right just for a kSameLength copy, where both texts line up byte
// for byte.
std::string_view ToCaller(std::string_view inCopy, const PaddedCopy& p, std::string_view text) {
  return text.substr(static_cast<size_t>(inCopy.data() - p.data()), inCopy.size());
}

// Extent scanning over text that has already been validated: finds where a
// value ends without interpreting it. Cheaper than a second parse, and it
// sees the original bytes.
size_t SkipBlank(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) i++;
  return i;
}

// Returns the index after the closing quote, or the text's size if there is none. A backslash
// skips the character behind it, so "a\"b" scanned from 0 ends at 6 and not at the inner quote.
size_t SkipString(std::string_view s, size_t i) {  // s[i] == '"'
  for (i++; i < s.size(); i++) {
    if (s[i] == '\\') i++;
    else if (s[i] == '"') return i + 1;
  }
  return s.size();
}

// Returns the index just past the value at i. Braces and brackets share one depth counter, which
// is enough because validated text has them properly matched. For [1,[2]],3 from index 0 the depth
// goes 1, 2, 1, 0 and the result is 7.
size_t SkipValue(std::string_view s, size_t i) {
  if (i >= s.size()) return i;
  char c = s[i];
  if (c == '"') return SkipString(s, i);
  if (c == '{' || c == '[') {
    int depth = 0;
    for (; i < s.size(); i++) {
      char d = s[i];
      if (d == '"') {
        // Steps back onto the closing quote because the loop's own i++ moves past it. Without the
        // minus one, a bracket right after a string would be skipped and the depth would be wrong.
        i = SkipString(s, i) - 1;
      } else if (d == '{' || d == '[') {
        depth++;
      } else if (d == '}' || d == ']') {
        if (--depth == 0) return i + 1;
      }
    }
    return s.size();
  }
  // A number, true, false or null has no end mark of its own, so it ends at the first separator,
  // closing bracket or blank.
  while (i < s.size() && s[i] != ',' && s[i] != ']' && s[i] != '}' && s[i] != ' ' &&
         s[i] != '\t' && s[i] != '\n' && s[i] != '\r') {
    i++;
  }
  return i;
}

}  // namespace

// ------------------------------------------------------------ Document tree

struct Document::Impl {
  dom::document doc;
};

namespace {
// Elements and iterators are kept as plain bytes, so each library type has to fit into 16 of them
// and survive a memcpy. A simdjson version that changes either stops the build here.
static_assert(sizeof(dom::element) <= 16 && std::is_trivially_copyable_v<dom::element>);
static_assert(sizeof(dom::object::iterator) <= 16 &&
              std::is_trivially_copyable_v<dom::object::iterator>);
static_assert(sizeof(dom::array::iterator) <= 16 &&
              std::is_trivially_copyable_v<dom::array::iterator>);

// Goes through an aligned local, so storage itself needs no particular alignment, but it must hold
// a T put there by Store. The result is a copy: an advanced iterator has to be stored back, as the
// ++ operators do.
template <class T>
T Load(const unsigned char* storage) {
  alignas(T) unsigned char tmp[sizeof(T)];
  std::memcpy(tmp, storage, sizeof(T));
  return *std::launder(reinterpret_cast<T*>(tmp));
}
template <class T>
void Store(unsigned char* storage, const T& v) {
  std::memcpy(storage, &v, sizeof(T));
}
}  // namespace

Result<Document> Document::Parse(std::string_view text) {
  if (IsBlank(text)) return SyntaxError(simdjson::EMPTY);
  // The tree keeps its own copy of the strings, so the mended text may change length here and its
  // buffer can be reused after the parse.
  PaddedCopy p(text, Mend::kReplace);
  auto impl = std::make_unique<Impl>();
  thread_local dom::parser shared;
  dom::parser local;
  dom::parser& parser = p.size() < kKeepParserBelow ? shared : local;
  // Parses into the document owned by impl rather than the one inside the parser. The next parse
  // on this thread would otherwise overwrite a tree that is still in use.
  auto res = parser.parse_into_document(impl->doc, p.data(), p.size(), false);
  if (res.error()) return SyntaxError(res.error());
  return Document(impl.release());
}

// The heap object keeps its address and just the pointer changes hands, so elements taken before a
// move remain valid. The moved-from Document has no tree left, and root() must not be called on
// it.
Document::Document(Document&& o) noexcept : impl_(o.impl_) { o.impl_ = nullptr; }
Document& Document::operator=(Document&& o) noexcept {
  if (this != &o) {
    delete impl_;
    impl_ = o.impl_;
    o.impl_ = nullptr;
  }
  return *this;
}
Document::~Document() { delete impl_; }

// The element is a handle into the tree and owns nothing, so it must not be used after the
// Document is destroyed or assigned to.
Element Document::root() const {
  Element e;
  Store(e.storage_, impl_->doc.root());
  return e;
}

#define MQ_ELEM Load<dom::element>(storage_)

Kind Element::kind() const {
  switch (MQ_ELEM.type()) {
    case dom::element_type::ARRAY: return Kind::Array;
    case dom::element_type::OBJECT: return Kind::Object;
    case dom::element_type::INT64:
    case dom::element_type::UINT64:
    case dom::element_type::DOUBLE: return Kind::Number;
    case dom::element_type::STRING: return Kind::String;
    case dom::element_type::BOOL: return Kind::Bool;
    case dom::element_type::NULL_VALUE: return Kind::Null;
  }
  return Kind::Null;
}

// A value of another kind gives the initial value instead of an error: false here, and empty or 0
// in the accessors below. Callers that need to tell the cases apart check kind() first.
bool Element::asBool() const {
  bool b = false;
  if (MQ_ELEM.get_bool().get(b)) {}
  return b;
}
std::string_view Element::asString() const {
  std::string_view s;
  if (MQ_ELEM.get_string().get(s)) {}
  return s;
}
// The two integer tests overlap: 5 passes both, -1 just this one, and 18446744073709551615 just
// isUint64.
bool Element::isInt64() const { return MQ_ELEM.is_int64(); }
bool Element::isUint64() const { return MQ_ELEM.is_uint64(); }
int64_t Element::asInt64() const {
  int64_t n = 0;
  if (MQ_ELEM.get_int64().get(n)) {}
  return n;
}
uint64_t Element::asUint64() const {
  uint64_t n = 0;
  if (MQ_ELEM.get_uint64().get(n)) {}
  return n;
}
// Integers are converted too, so 3 gives 3.0; beyond 2^53 the result may be rounded.
double Element::asDouble() const {
  double d = 0;
  if (MQ_ELEM.get_double().get(d)) {}
  return d;
}

size_t Element::size() const {
  dom::element e = MQ_ELEM;
  if (e.type() == dom::element_type::ARRAY) {
    // Arrays are counted by walking them, so the cost grows with the length; keep the result
    // rather than calling this in a loop condition.
    size_t n = 0;
    for ([[maybe_unused]] auto x : dom::array(e)) n++;
    return n;
  }
  if (e.type() == dom::element_type::OBJECT) return dom::object(e).size();
  return 0;
}

// Does not stop at a match, so the last duplicate wins: in {"a":1,"a":2} the key "a" gives 2. A
// value that is no object has no members and gives nullopt, whereas a member holding null is
// found.
std::optional<Element> Element::get(std::string_view key) const {
  std::optional<Element> found;
  for (auto [k, v] : members()) {
    if (k == key) found = v;
  }
  return found;
}

std::string Element::toJSON() const { return simdjson::to_string(MQ_ELEM); }

Element::MemberIterator Element::MemberRange::begin() const {
  MemberIterator it;
  dom::element e = Load<dom::element>(self->storage_);
  // For another kind nothing is stored, here and in end(), which leaves both iterators with their
  // initial bytes and the range empty.
  if (e.type() == dom::element_type::OBJECT) Store(it.storage_, dom::object(e).begin());
  return it;
}
Element::MemberIterator Element::MemberRange::end() const {
  MemberIterator it;
  dom::element e = Load<dom::element>(self->storage_);
  if (e.type() == dom::element_type::OBJECT) Store(it.storage_, dom::object(e).end());
  return it;
}
Element::Member Element::MemberIterator::operator*() const {
  auto it = Load<dom::object::iterator>(storage_);
  Member m;
  m.key = it.key();
  Store(m.value.storage_, it.value());
  return m;
}
Element::MemberIterator& Element::MemberIterator::operator++() {
  auto it = Load<dom::object::iterator>(storage_);
  ++it;
  Store(storage_, it);
  return *this;
}
// Compares the whole storage, including bytes that Store did not fill. New iterators must
// therefore start out with the same bytes, or an empty range would not compare equal at its ends.
bool Element::MemberIterator::operator==(const MemberIterator& o) const {
  return std::memcmp(storage_, o.storage_, sizeof(storage_)) == 0;
}

Element::ArrayIterator Element::ArrayRange::begin() const {
  ArrayIterator it;
  dom::element e = Load<dom::element>(self->storage_);
  if (e.type() == dom::element_type::ARRAY) Store(it.storage_, dom::array(e).begin());
  return it;
}
Element::ArrayIterator Element::ArrayRange::end() const {
  ArrayIterator it;
  dom::element e = Load<dom::element>(self->storage_);
  if (e.type() == dom::element_type::ARRAY) Store(it.storage_, dom::array(e).end());
  return it;
}
Element Element::ArrayIterator::operator*() const {
  Element e;
  Store(e.storage_, *Load<dom::array::iterator>(storage_));
  return e;
}
Element::ArrayIterator& Element::ArrayIterator::operator++() {
  auto it = Load<dom::array::iterator>(storage_);
  ++it;
  Store(storage_, it);
  return *this;
}
bool Element::ArrayIterator::operator==(const ArrayIterator& o) const {
  return std::memcmp(storage_, o.storage_, sizeof(storage_)) == 0;
}

#undef MQ_ELEM

// --------------------------------------------------------------- raw text

Result<std::vector<std::string_view>> RawArrayElements(std::string_view text) {
  {
    // The copy serves the check alone and is gone after this block. The scan below runs on the
    // caller's bytes, so the returned views live as long as text does.
    PaddedCopy p(text, Mend::kSameLength);
    if (Status st = Validate(p); !st.ok()) return st.error();
  }
  size_t i = SkipBlank(text, 0);
  // In range, because Validate has already turned down blank input.
  char c = text[i];
  // A null passes and comes out as an empty list. For other kinds the first character is enough to
  // name the kind, since the text is known to be valid.
  if (c != 'n' && c != '[') {
    Kind k = c == '{' ? Kind::Object : c == '"' ? Kind::String : (c == 't' || c == 'f') ? Kind::Bool : Kind::Number;
    return Error::New("json: cannot decode " + std::string(KindName(k)) + " into value of type array");
  }
  return RawArrayElementsOfValid(text);
}

// The text must be one valid JSON value; this is not checked, and blank text would be read past
// its end. From [1, {"a":2} ] come the views 1 and {"a":2}, without the blanks around them.
std::vector<std::string_view> RawArrayElementsOfValid(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = SkipBlank(text, 0);
  char c = text[i];
  if (c != '[') return out;
  i = SkipBlank(text, i + 1);
  if (text[i] == ']') return out;
  while (i < text.size()) {
    size_t end = SkipValue(text, i);
    out.push_back(text.substr(i, end - i));
    i = SkipBlank(text, end);
    // After an element comes a comma or the closing bracket, and the bracket ends the list.
    if (i >= text.size() || text[i] != ',') break;
    i = SkipBlank(text, i + 1);
  }
  return out;
}

Result<std::optional<std::string_view>> RawMember(std::string_view text, std::string_view key) {
  PaddedCopy p(text, Mend::kSameLength);
  if (Status st = Validate(p); !st.ok()) return st.error();
  std::optional<od::parser> local;
  od::parser& parser = OnDemandParser(p.size(), local);
  od::document doc;
  if (auto e = parser.iterate(p.view).get(doc)) return SyntaxError(e);
  od::json_type t;
  if (auto e = doc.type().get(t)) return SyntaxError(e);
  std::optional<std::string_view> found;
  // Unlike in DecodeText, a top-level null is an error here and not an empty result.
  if (t != od::json_type::object) {
    return Error::New("json: cannot decode " + std::string(KindName(FromType(t))) +
                      " into value of type object");
  }
  od::object obj;
  if (auto e = doc.get_object().get(obj)) return SyntaxError(e);
  for (auto field : obj) {
    std::string_view k;
    if (auto e = field.unescaped_key().get(k)) return SyntaxError(e);
    // Member names match without regard to ASCII case, and the loop runs on after a match. Asked
    // for "id", {"id":1,"ID":2} therefore gives 2: the last match wins, even over an exact one.
    if (!FoldEqual(k, key)) continue;
    od::value v;
    if (auto e = field.value().get(v)) return SyntaxError(e);
    std::string_view raw;
    if (auto e = RawText(v, raw)) return SyntaxError(e);
    found = ToCaller(raw, p, text);
  }
  return found;
}

// ------------------------------------------------------------------ writer

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
size_t Utf8SeqLen(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n = s.size() - i;
  auto cont = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
  if (c < 0x80) return 1;
  // Lead bytes C0 and C1 could only begin overlong forms of ASCII, so two-byte sequences start at
  // C2.
  if (c >= 0xC2 && c <= 0xDF) return n >= 2 && cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    // The length test must come first: a sequence cut off by the end of the text then gives 0
    // before a missing byte is read.
    if (n < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
    if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (n < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    // After F0, a byte below 90 would be an overlong form of a code point under U+10000; after F4,
    // 90 and above would lie beyond U+10FFFF.
    if (c == 0xF0 && b(i + 1) < 0x90) return 0;
    if (c == 0xF4 && b(i + 1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

}  // namespace

bool IsValidUTF8(std::string_view s) { return simdjson::validate_utf8(s.data(), s.size()); }

// Accepts more than JSON's own number grammar: "+.5", "007", "1." and "2e-3" pass, while "", "."
// and "1e" do not. Passing this test alone does not make a text fit for Writer::raw.
bool IsNumberText(std::string_view s) {
  size_t i = 0;
  auto digits = [&] {
    size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') i++;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) i++;
  size_t n = digits();
  if (i < s.size() && s[i] == '.') {
    i++;
    // Digits on both sides of the point are added up, so one side may be empty but not both.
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
  for (size_t i = 0; i < s.size();) {
    size_t n = Utf8SeqLen(s, i);
    if (n == 0) {
      // One U+FFFD is written for each invalid byte, not for each run, so two bad bytes in a row
      // give two of them.
      out += "\xEF\xBF\xBD";
      i++;
    } else {
      out.append(s.data() + i, n);
      i += n;
    }
  }
  return out;
}

void AppendQuoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Checked once for the whole text, which spares valid input the sequence check at each non-ASCII
  // character.
  const bool valid = simdjson::validate_utf8(s.data(), s.size());
  out.reserve(out.size() + s.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      // In valid text the bytes of a sequence are copied one per round. Each of them is 0x80 or
      // above and comes back to this branch, so the sequence arrives unbroken.
      size_t n = valid ? 1 : Utf8SeqLen(s, i);
      if (n == 0) {
        out += "\\ufffd";
        i++;
      } else {
        out.append(s.data() + i, n);
        i += n;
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
  // Only NaN differs from itself. Infinity minus infinity is NaN and so differs from 0, while a
  // finite number minus itself is 0. On false, out is unchanged.
  if (d != d || d - d != 0) return false;  // NaN or infinity
  char buf[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same double, so
  // 0.1 is written as 0.1.
  auto r = std::to_chars(buf, buf + sizeof(buf), d);
  out.append(buf, r.ptr);
  return true;
}

// The flag is set after a finished value and cleared after an opening bracket or a key. In an
// array, 1 then 2 thus becomes 1,2 with no comma in front. Nesting is not checked: callers must
// pair begin and end, and write a key before each value of an object.
void Writer::separate() {
  if (needComma_) out_.push_back(',');
}
Writer& Writer::beginObject() {
  separate();
  out_.push_back('{');
  needComma_ = false;
  return *this;
}
Writer& Writer::endObject() {
  out_.push_back('}');
  // The closed object is itself a finished value for its parent, so a sibling after it needs a
  // comma.
  needComma_ = true;
  return *this;
}
Writer& Writer::beginArray() {
  separate();
  out_.push_back('[');
  needComma_ = false;
  return *this;
}
Writer& Writer::endArray() {
  out_.push_back(']');
  needComma_ = true;
  return *this;
}
Writer& Writer::key(std::string_view k) {
  separate();
  AppendQuoted(out_, k);
  out_.push_back(':');
  // The value follows the colon directly, so its separate() must not add a comma.
  needComma_ = false;
  return *this;
}
Writer& Writer::null() { return raw("null"); }
Writer& Writer::value(bool b) { return raw(b ? "true" : "false"); }
Writer& Writer::value(int64_t n) {
  // The longest int64, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room and its error code needs no check.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof(buf), n);
  return raw(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}
Writer& Writer::value(uint64_t n) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof(buf), n);
  return raw(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}
Writer& Writer::value(double d) {
  separate();
  // A failed AppendDouble has written nothing, so null takes the number's place and the output
  // stays well formed. The first such error is kept and later ones do not replace it.
  if (!AppendDouble(out_, d)) {
    if (error_.empty()) {
      error_ = std::string("json: unsupported value: ") +
               (d != d ? "NaN" : (d > 0 ? "+Inf" : "-Inf"));
    }
    out_ += "null";
  }
  needComma_ = true;
  return *this;
}
Writer& Writer::value(std::string_view s) {
  separate();
  AppendQuoted(out_, s);
  needComma_ = true;
  return *this;
}
// The text is inserted unchecked and must be exactly one complete JSON value. An empty text would
// still set the flag and leave a comma with nothing before it.
Writer& Writer::raw(std::string_view json) {
  separate();
  out_.append(json);
  needComma_ = true;
  return *this;
}

// ------------------------------------------------------------ record codec

struct ValueReader::State {
  // One State is shared by a reader and its children. It holds views, so the root name and the
  // pushed keys must outlive their use here.
  std::string_view rootName;
  std::vector<std::string_view> path;
};

#define MQ_VALUE (*static_cast<od::value*>(value_))

Kind ValueReader::kind() const {
  od::json_type t;
  if (MQ_VALUE.type().get(t)) return Kind::Null;
  return FromType(t);
}

void ValueReader::pushPath(std::string_view key) { state_->path.push_back(key); }
void ValueReader::popPath() { state_->path.pop_back(); }

// Names the place by the path pushed so far. With root Server and path id, a string gives "json:
// cannot decode string into field Server.id of type int64"; with the literal 1.5 it reads "number
// 1.5" instead of "string".
Error ValueReader::typeError(std::string_view typeName, std::string_view literal) const {
  std::string msg = "json: cannot decode ";
  if (!literal.empty()) {
    msg += "number ";
    msg += literal;
  } else {
    msg += KindName(kind());
  }
  if (state_->path.empty()) {
    msg += " into value of type ";
  } else {
    msg += " into field ";
    msg += state_->rootName;
    for (auto p : state_->path) {
      msg += '.';
      msg += p;
    }
    msg += " of type ";
  }
  msg += typeName;
  return Error::New(std::move(msg));
}

Status ValueReader::readBool(bool& out) {
  Kind k = kind();
  if (k == Kind::Null) {
    // A null overwrites out, so a default the caller had put there is lost; a wrong kind leaves it
    // alone.
    out = false;
    return {};
  }
  if (k != Kind::Bool || MQ_VALUE.get_bool().get(out)) return typeError("bool");
  return {};
}

namespace {

// A number that `get` turns into `out` (false when it cannot hold it); null
// reads as zero, any other kind or a number that does not fit fails naming
// `typeName` (and the number's literal).
template <class T, class Get>
Status ReadNumber(const ValueReader& r, od::value& v, T& out, std::string_view typeName, Get get) {
  Kind k = r.kind();
  if (k == Kind::Null) {
    out = T{};
    return {};
  }
  if (k != Kind::Number) return r.typeError(typeName);
  // Holds the number as it was written, so the error can quote a value that does not fit out.
  std::string_view token = v.raw_json_token();
  if (!get(v, out)) return r.typeError(typeName, TrimRight(token));
  return {};
}

}  // namespace

// The number has to be written as an integer: 5 is read, while 5.0 and 5e0 fail although their
// value is whole.
Status ValueReader::readInt64(int64_t& out) {
  return ReadNumber(*this, MQ_VALUE, out, "int64", [](od::value& v, int64_t& o) { return !v.get_int64().get(o); });
}

Status ValueReader::readInt32(int32_t& out) {
  return ReadNumber(*this, MQ_VALUE, out, "int32", [](od::value& v, int32_t& o) {
    int64_t n;
    // The range is tested before the cast, so 2147483648 is refused instead of wrapping round to a
    // negative number.
    if (v.get_int64().get(n) || n < INT32_MIN || n > INT32_MAX) return false;
    o = static_cast<int32_t>(n);
    return true;
  });
}

Status ValueReader::readDouble(double& out) {
  return ReadNumber(*this, MQ_VALUE, out, "float64", [](od::value& v, double& o) { return !v.get_double().get(o); });
}

Status ValueReader::readString(std::string& out) {
  Kind k = kind();
  if (k == Kind::Null) {
    out.clear();
    return {};
  }
  std::string_view s;
  if (k != Kind::String || MQ_VALUE.get_string().get(s)) return typeError("string");
  // Copied at once, because the view points into the parser's buffer, which the next parse reuses.
  out.assign(s);
  return {};
}

Status ValueReader::readRaw(std::string& out) {
  std::string_view raw;
  if (auto e = RawText(MQ_VALUE, raw)) return SyntaxError(e);
  out.assign(raw);
  return {};
}

// Joins the elements with commas but leaves out the brackets: [1, [2,3]] gives the text 1,[2,3]
// and count 2. Another kind keeps its whole raw text with count 0, so kind must be looked at
// before text is interpreted.
Status ValueReader::readRawElements(RawElements& out) {
  out.present = true;
  out.kind = kind();
  out.count = 0;
  out.text.clear();
  if (out.kind != Kind::Array) return readRaw(out.text);
  od::array arr;
  if (auto e = MQ_VALUE.get_array().get(arr)) return SyntaxError(e);
  for (auto item : arr) {
    od::value v;
    if (auto e = item.get(v)) return SyntaxError(e);
    std::string_view raw;
    if (auto e = RawText(v, raw)) return SyntaxError(e);
    // The test sees the count before it is raised, so the first element gets no comma.
    if (out.count++ > 0) out.text += ',';
    out.text.append(raw);
  }
  return {};
}

Status ValueReader::forEachElement(const std::string& typeName,
                                   detail::FnRef<Status(ValueReader&)> fn) {
  // A null is a type error here too, so a caller that accepts null must check kind() beforehand.
  if (kind() != Kind::Array) return typeError(typeName);
  od::array arr;
  if (auto e = MQ_VALUE.get_array().get(arr)) return SyntaxError(e);
  for (auto item : arr) {
    od::value v;
    if (auto e = item.get(v)) return SyntaxError(e);
    // The child points at v, which lives for this round only, so fn must not keep it. It shares
    // state_, and errors inside the element therefore carry the path pushed by the caller.
    ValueReader child(&v, state_);
    if (Status st = fn(child); !st.ok()) return st;
  }
  return {};
}

Status ValueReader::forEachMember(const std::string& typeName,
                                  detail::FnRef<Status(std::string_view, ValueReader&)> fn) {
  if (kind() != Kind::Object) return typeError(typeName);
  od::object obj;
  if (auto e = MQ_VALUE.get_object().get(obj)) return SyntaxError(e);
  // Members arrive in text order and duplicates are passed on each time, so fn decides which one
  // counts. The first failing status ends the walk.
  for (auto field : obj) {
    std::string_view key;
    if (auto e = field.unescaped_key().get(key)) return SyntaxError(e);
    od::value v;
    if (auto e = field.value().get(v)) return SyntaxError(e);
    ValueReader child(&v, state_);
    if (Status st = fn(key, child); !st.ok()) return st;
  }
  return {};
}

#undef MQ_VALUE

namespace detail {

// Two passes let an exact name win over an earlier one that differs in case: with the keys "ID"
// and "id", looking up "id" gives 1 and not 0.
int MatchKey(const std::string_view* keys, size_t n, std::string_view key) {
  for (size_t i = 0; i < n; i++) {
    if (keys[i] == key) return static_cast<int>(i);
  }
  for (size_t i = 0; i < n; i++) {
    if (FoldEqual(keys[i], key)) return static_cast<int>(i);
  }
  return -1;
}

Status DecodeText(std::string_view text, std::string_view rootName,
                  FnRef<Status(ValueReader&)> fn) {
  PaddedCopy p(text, Mend::kReplace);
  if (Status st = Validate(p); !st.ok()) return st;
  std::optional<od::parser> local;
  od::parser& parser = OnDemandParser(p.size(), local);
  od::document doc;
  if (auto e = parser.iterate(p.view).get(doc)) return SyntaxError(e);
  od::json_type t;
  if (auto e = doc.type().get(t)) return SyntaxError(e);
  // A top-level null succeeds without calling fn, so the target keeps what it held.
  if (t == od::json_type::null) return {};
  // Scalars are turned away before get_value, since simdjson does not hand out a scalar root as a
  // value.
  if (t != od::json_type::object && t != od::json_type::array) {
    return Error::New("json: cannot decode " + std::string(KindName(FromType(t))) +
                      " into value of type " + std::string(rootName));
  }
  od::value root;
  if (auto e = doc.get_value().get(root)) return SyntaxError(e);
  // State, root and reader live in this frame, and the text may sit in the shared buffer. The
  // callback must finish with the reader before it returns, and must not decode another small text
  // on this thread while still reading.
  ValueReader::State state{rootName, {}};
  ValueReader r(&root, &state);
  return fn(r);
}

}  // namespace detail
}  // namespace mq::json
