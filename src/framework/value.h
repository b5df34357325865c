// Terraform values and their types.
//
// A Value is null, unknown or known; known values are strings, numbers,
// bools, collections (lists and sets) or mappings (maps and objects). Values
// carry no type of their own: the schema's Type guides decoding, and the
// wire encoding does not need it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace mq::tf {

namespace detail {
// In pairs sorted by name: where `name` is or would go, and whether it is
// there. A name after the last, as names added in order are, takes one
// comparison.
template <class Pairs>
auto LocateByName(Pairs& pairs, std::string_view name) {
  auto it = pairs.empty() || pairs.back().first.compare(name) < 0
                ? pairs.end()
                : std::lower_bound(pairs.begin(), pairs.end(), name,
                                   [](const auto& p, std::string_view n) { return p.first.compare(n) < 0; });
  return std::pair{it, it != pairs.end() && it->first == name};
}
}  // namespace detail

enum class TypeKind { String, Number, Bool, List, Set, Map, Object };

class Type {
 public:
  using Attributes = std::vector<std::pair<std::string, Type>>;  // sorted by name

  static Type String();
  static Type Number();
  static Type Bool();
  static Type List(Type element);
  static Type Set(Type element);
  static Type Map(Type element);
  static Type Object(Attributes attributes);

  TypeKind kind() const { return node_->kind; }
  bool isPrimitive() const { return kind() <= TypeKind::Bool; }
  // Element type of a list, set or map.
  const Type& element() const { return node_->children.front().second; }
  // Attribute types of an object, sorted by name.
  const Attributes& attributes() const { return node_->children; }
  const Type* attribute(std::string_view name) const;

  // The type in the CLI's JSON notation, e.g. ["list","string"].
  std::string json() const;

  bool operator==(const Type& other) const;

 private:
  struct Node {
    TypeKind kind;
    Attributes children;
  };
  explicit Type(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// A number of Terraform's arbitrary-precision number type, as far as this
// provider needs it: exact 64-bit integers, doubles, and the decimal text of
// anything else.
class Number {
 public:
  Number() : v_(int64_t{0}) {}
  static Number Int(int64_t v) { return Number(v); }
  static Number Float(double v);            // integral values within int64 become Int
  static Number Decimal(std::string text);  // parsed to Int or Float when exact

  bool isInt() const { return v_.index() == 0; }
  bool isFloat() const { return v_.index() == 1; }
  bool isDecimal() const { return v_.index() == 2; }
  int64_t asInt() const { return std::get<0>(v_); }
  double asDouble() const;
  const std::string& decimal() const { return std::get<2>(v_); }
  // True when the number is an integer representable as int64.
  bool fitsInt64() const { return isInt(); }
  std::string text() const;

  bool operator==(const Number& o) const;

 private:
  explicit Number(int64_t v) : v_(v) {}
  std::variant<int64_t, double, std::string> v_;
};

class Value {
 public:
  enum class Kind : uint8_t { Null, Unknown, Bool, Number, String, Collection, Mapping };
  using Elements = std::vector<Value>;

  // The attributes of an object or the elements of a map, sorted by name in
  // one array. Values are made, copied and dropped in every call; a node per
  // attribute would make each copy an allocation per attribute.
  class Members {
   public:
    using Member = std::pair<std::string, Value>;
    using Iterator = std::vector<Member>::iterator;
    using ConstIterator = std::vector<Member>::const_iterator;

    Members() = default;
    // As a map's: a name given twice keeps its first value.
    Members(std::initializer_list<Member> items) {
      items_.reserve(items.size());
      for (const auto& [name, v] : items) Emplace(name, v);
    }

    Iterator begin() { return items_.begin(); }
    Iterator end() { return items_.end(); }
    ConstIterator begin() const { return items_.begin(); }
    ConstIterator end() const { return items_.end(); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void Reserve(size_t n) { items_.reserve(n); }

    Iterator find(std::string_view name) {
      auto [it, found] = detail::LocateByName(items_, name);
      return found ? it : items_.end();
    }
    ConstIterator find(std::string_view name) const {
      auto [it, found] = detail::LocateByName(items_, name);
      return found ? it : items_.end();
    }
    bool contains(std::string_view name) const { return find(name) != end(); }

    // Adds `name` unless it is there; the existing member wins.
    std::pair<Iterator, bool> Emplace(std::string name, Value v) {
      auto [it, found] = detail::LocateByName(items_, name);
      if (found) return {it, false};
      return {items_.emplace(it, std::move(name), std::move(v)), true};
    }
    // Adds or replaces `name`. Names that come in order go in at the end.
    Iterator InsertOrAssign(std::string name, Value v) {
      auto [it, found] = detail::LocateByName(items_, name);
      if (!found) return items_.emplace(it, std::move(name), std::move(v));
      it->second = std::move(v);
      return it;
    }
    // Adds `name`, which the caller knows sorts after every member there.
    void AppendLast(std::string name, Value v) { items_.emplace_back(std::move(name), std::move(v)); }
    // The member `name`, added as null when absent.
    Value& operator[](std::string_view name) {
      auto [it, found] = detail::LocateByName(items_, name);
      return found ? it->second : items_.emplace(it, std::string(name), Value())->second;
    }
    size_t Erase(std::string_view name) {
      auto it = find(name);
      if (it == items_.end()) return 0;
      items_.erase(it);
      return 1;
    }

    bool operator==(const Members& o) const { return items_ == o.items_; }

   private:
    std::vector<Member> items_;
  };

  Value() = default;  // null
  static Value Null() { return Value(); }
  static Value Unknown() {
    Value v;
    v.kind_ = Kind::Unknown;
    return v;
  }
  static Value Bool(bool b) {
    Value v;
    v.kind_ = Kind::Bool;
    v.data_ = b;
    return v;
  }
  static Value Num(Number n) {
    Value v;
    v.kind_ = Kind::Number;
    v.data_ = std::move(n);
    return v;
  }
  static Value Int(int64_t i) { return Num(Number::Int(i)); }
  static Value Float(double d) { return Num(Number::Float(d)); }
  static Value String(std::string s) {
    Value v;
    v.kind_ = Kind::String;
    v.data_ = std::move(s);
    return v;
  }
  // A list, set or tuple.
  static Value List(Elements e) {
    Value v;
    v.kind_ = Kind::Collection;
    v.data_ = std::move(e);
    return v;
  }
  // A map or object.
  static Value Object(Members m) {
    Value v;
    v.kind_ = Kind::Mapping;
    v.data_ = std::move(m);
    return v;
  }
  // An object of the given type whose attributes are all null.
  static Value NullObject(const Type& objectType);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isUnknown() const { return kind_ == Kind::Unknown; }
  bool isKnown() const { return kind_ != Kind::Null && kind_ != Kind::Unknown; }

  bool asBool() const { return std::get<bool>(data_); }
  const Number& asNumber() const { return std::get<Number>(data_); }
  const std::string& asString() const { return std::get<std::string>(data_); }
  const Elements& elements() const { return std::get<Elements>(data_); }
  Elements& elements() { return std::get<Elements>(data_); }
  const Members& members() const { return std::get<Members>(data_); }
  Members& members() { return std::get<Members>(data_); }

  // Attribute of an object value; a null value when absent.
  const Value& at(std::string_view name) const;
  // Sets an attribute of an object value.
  void set(std::string_view name, Value v);

  // Deep equality; unknown equals unknown, null equals null.
  bool operator==(const Value& o) const;
  bool operator!=(const Value& o) const { return !(*this == o); }

  // Whether any part of the value is unknown.
  bool containsUnknown() const;

  // A readable rendering for tests and messages, e.g. {"id":5,"name":null}.
  std::string debugString() const;

 private:
  Kind kind_ = Kind::Null;
  std::variant<std::monostate, bool, Number, std::string, Elements, Members> data_;
};

// Lets test frameworks print values.
void PrintTo(const Value& v, std::ostream* os);

}  // namespace mq::tf
