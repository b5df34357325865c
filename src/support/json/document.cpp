/*
 * Parses text into a simdjson DOM tree and lets callers walk it through small copyable handles.
 * Document::Parse fills a heap-allocated Impl that the Document owns; root() and the iterators
 * then copy library handles into raw byte storage, and each access loads them back out. Elements,
 * iterators and string views point into that Impl, so they are valid only while it lives. Reading
 * a value as the wrong kind gives a zero or empty result, not an error.
 */
#include "support/json/document.h"

#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "support/json/input.h"

namespace mq::json {

using namespace detail;

// Handles hold the address of `doc`. Keeping it on the heap means that moving a Document leaves
// existing Elements valid.
struct Document::Impl {
  dom::document doc;
};

namespace {

// Elements and iterators keep the library's own (trivially copyable) handles
// in a fixed-size buffer, so that the header stays free of the library.
static_assert(sizeof(dom::element) <= 16 && std::is_trivially_copyable_v<dom::element>);
static_assert(sizeof(dom::object::iterator) <= 16 && std::is_trivially_copyable_v<dom::object::iterator>);
static_assert(sizeof(dom::array::iterator) <= 16 && std::is_trivially_copyable_v<dom::array::iterator>);

// Copies the bytes into aligned space first, so `storage` itself needs no particular alignment. It
// must already hold a T.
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

// Stores into `iterator` the begin or end (`bound`) of the element in
// `element` seen as a Container (dom::object or dom::array); an element of
// another kind leaves the zero iterator, which equals only itself.
template <class Container, class Bound>
void StoreBound(unsigned char* iterator, const unsigned char* element, dom::element_type type, Bound bound) {
  dom::element e = Load<dom::element>(element);
  // The type is checked first because converting an element to the wrong container throws.
  if (e.type() == type) Store(iterator, bound(Container(e)));
}

template <class Iterator>
void Advance(unsigned char* storage) {
  auto it = Load<Iterator>(storage);
  ++it;
  Store(storage, it);
}

constexpr auto kBegin = [](auto container) { return container.begin(); };
constexpr auto kEnd = [](auto container) { return container.end(); };

}  // namespace

Result<Document> Document::Parse(std::string_view text) {
  if (IsBlank(text)) return SyntaxError(simdjson::EMPTY);
  PaddedCopy p(text, Mend::kReplace);
  auto impl = std::make_unique<Impl>();
  std::optional<dom::parser> local;
  // The tree is written into impl->doc, not into the parser, so it outlives both `local` and the
  // padded copy. The final false tells the library that the input is already padded and needs no
  // second copy.
  auto res = ParserFor(p.size(), local).parse_into_document(impl->doc, p.data(), p.size(), false);
  if (res.error()) return SyntaxError(res.error());
  return Document(impl.release());
}

Document::Document(Document&& o) noexcept : impl_(o.impl_) { o.impl_ = nullptr; }
Document& Document::operator=(Document&& o) noexcept {
  if (this != &o) {
    // Frees the old tree, which ends the life of every Element and string view taken from it.
    delete impl_;
    impl_ = o.impl_;
    o.impl_ = nullptr;
  }
  return *this;
}
Document::~Document() { delete impl_; }

// Needs a Document that has not been moved from, since a move leaves impl_ null.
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

// A failed get leaves the default in place, so any other kind reads as false. The accessors below
// rely on the same rule.
bool Element::asBool() const {
  bool b = false;
  if (MQ_ELEM.get_bool().get(b)) {
  }
  return b;
}
// The view points into the document's own string storage, with escapes already resolved.
std::string_view Element::asString() const {
  std::string_view s;
  if (MQ_ELEM.get_string().get(s)) {
  }
  return s;
}
// These ask whether the value fits, not how it is stored: 5 passes both tests, -1 only isInt64,
// and 1.5 neither.
bool Element::isInt64() const { return MQ_ELEM.is_int64(); }
bool Element::isUint64() const { return MQ_ELEM.is_uint64(); }
// 9223372036854775808 is one above the int64 maximum and gives 0, as does 1.5. Check isInt64()
// first where a real 0 matters.
int64_t Element::asInt64() const {
  int64_t n = 0;
  if (MQ_ELEM.get_int64().get(n)) {
  }
  return n;
}
uint64_t Element::asUint64() const {
  uint64_t n = 0;
  if (MQ_ELEM.get_uint64().get(n)) {
  }
  return n;
}
// Integers are converted too, so 3 gives 3.0, and those beyond 2^53 may be rounded.
double Element::asDouble() const {
  double d = 0;
  if (MQ_ELEM.get_double().get(d)) {
  }
  return d;
}

size_t Element::size() const {
  dom::element e = MQ_ELEM;
  if (e.type() == dom::element_type::ARRAY) {
    // Counted by walking, because the count the library stores for an array saturates at 16777215.
    // The cost grows with the length.
    size_t n = 0;
    for ([[maybe_unused]] auto x : dom::array(e)) n++;
    return n;
  }
  if (e.type() == dom::element_type::OBJECT) return dom::object(e).size();
  return 0;
}

std::optional<Element> Element::get(std::string_view key) const {
  std::optional<Element> found;
  // There is no early exit, so the last duplicate wins: {"a":1,"a":2} gives 2 for "a". A member
  // that is null is still found, while a non-object has no members and gives nullopt.
  for (auto [k, v] : members()) {
    if (k == key) found = v;
  }
  return found;
}

std::string Element::ToJSON() const { return simdjson::to_string(MQ_ELEM); }

#undef MQ_ELEM

// The range reaches its Element through `self`, so that Element must outlive the loop.
Element::MemberIterator Element::MemberRange::begin() const {
  MemberIterator it;
  StoreBound<dom::object>(it.storage_, self->storage_, dom::element_type::OBJECT, kBegin);
  return it;
}
Element::MemberIterator Element::MemberRange::end() const {
  MemberIterator it;
  StoreBound<dom::object>(it.storage_, self->storage_, dom::element_type::OBJECT, kEnd);
  return it;
}
// Builds the member by value, so it stays usable after the iterator moves on. The end iterator
// must not be dereferenced.
Element::Member Element::MemberIterator::operator*() const {
  auto it = Load<dom::object::iterator>(storage_);
  Member m;
  m.key = it.key();
  Store(m.value.storage_, it.value());
  return m;
}
Element::MemberIterator& Element::MemberIterator::operator++() {
  Advance<dom::object::iterator>(storage_);
  return *this;
}
// Comparing bytes also works for the zero iterators of a non-object, which hold no library handle:
// begin equals end and the loop body never runs.
bool Element::MemberIterator::operator==(const MemberIterator& o) const {
  return std::memcmp(storage_, o.storage_, sizeof(storage_)) == 0;
}

Element::ArrayIterator Element::ArrayRange::begin() const {
  ArrayIterator it;
  StoreBound<dom::array>(it.storage_, self->storage_, dom::element_type::ARRAY, kBegin);
  return it;
}
Element::ArrayIterator Element::ArrayRange::end() const {
  ArrayIterator it;
  StoreBound<dom::array>(it.storage_, self->storage_, dom::element_type::ARRAY, kEnd);
  return it;
}
Element Element::ArrayIterator::operator*() const {
  Element e;
  // The library iterator yields an element handle by value, so only the handle is copied, not the
  // subtree.
  Store(e.storage_, *Load<dom::array::iterator>(storage_));
  return e;
}
Element::ArrayIterator& Element::ArrayIterator::operator++() {
  Advance<dom::array::iterator>(storage_);
  return *this;
}
bool Element::ArrayIterator::operator==(const ArrayIterator& o) const {
  return std::memcmp(storage_, o.storage_, sizeof(storage_)) == 0;
}

}  // namespace mq::json
