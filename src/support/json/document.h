// The document tree: a parsed, read-only JSON text for code that walks
// values of unknown shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/json/kind.h"

namespace mq::json {

class Element;

// A parsed JSON text. Elements obtained from it are views that stay valid as
// long as the Document lives (moving the Document keeps them valid).
class Document {
 public:
  static Result<Document> Parse(std::string_view text);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  Element root() const;

 private:
  struct Impl;
  explicit Document(Impl* impl) : impl_(impl) {}
  Impl* impl_;
};

// A view of one value of a Document. Accessors of the wrong kind return a
// zero value; check kind() first.
class Element {
 public:
  class MemberIterator;
  class ArrayIterator;
  struct Member;

  Kind kind() const;
  bool isNull() const { return kind() == Kind::Null; }

  bool asBool() const;
  // Unescaped text of a string.
  std::string_view asString() const;
  // Numbers. isInt64 is true for integers that fit in int64, isUint64 for
  // non-negative integers that fit in uint64; asDouble works for any number.
  bool isInt64() const;
  bool isUint64() const;
  int64_t asInt64() const;
  uint64_t asUint64() const;
  double asDouble() const;

  // Number of members of an object or elements of an array, else 0.
  size_t size() const;
  // The member with exactly this key (the last one if repeated).
  std::optional<Element> get(std::string_view key) const;

  // Iteration over an object's members in document order, e.g.
  //   for (auto [key, value] : element.members()) ...
  // and over an array's elements:  for (Element e : element.elements()) ...
  // Iterating an element of another kind yields nothing.
  struct MemberRange {
    const Element* self;
    MemberIterator begin() const;
    MemberIterator end() const;
  };
  struct ArrayRange {
    const Element* self;
    ArrayIterator begin() const;
    ArrayIterator end() const;
  };
  MemberRange members() const { return {this}; }
  ArrayRange elements() const { return {this}; }

  // Compact JSON text of this value (not the original bytes).
  std::string ToJSON() const;

 private:
  friend class Document;
  alignas(8) unsigned char storage_[16]{};
};

struct Element::Member {
  std::string_view key;
  Element value;
};

class Element::MemberIterator {
 public:
  Member operator*() const;
  MemberIterator& operator++();
  bool operator==(const MemberIterator& o) const;
  bool operator!=(const MemberIterator& o) const { return !(*this == o); }

 private:
  friend struct Element::MemberRange;
  alignas(8) unsigned char storage_[16]{};
};

class Element::ArrayIterator {
 public:
  Element operator*() const;
  ArrayIterator& operator++();
  bool operator==(const ArrayIterator& o) const;
  bool operator!=(const ArrayIterator& o) const { return !(*this == o); }

 private:
  friend struct Element::ArrayRange;
  alignas(8) unsigned char storage_[16]{};
};

}  // namespace mq::json
