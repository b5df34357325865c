/*
 * Implements the type descriptions, numbers and dynamic values that configurations, plans and
 * states are made of. Types are handles on shared nodes and compare by structure. Numbers are
 * brought to the narrowest of three forms when they are made (integer, double, or the original
 * text), and equality and printing build on that choice. Values nest through collections and
 * mappings, so comparing, searching for unknowns and printing all recurse.
 */
#include "framework/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ostream>

#include "support/json/text.h"

namespace mq::tf {

// ------------------------------------------------------------------- Type

Type Type::String() { return Type(std::make_shared<Node>(Node{TypeKind::String, {}})); }
Type Type::Number() { return Type(std::make_shared<Node>(Node{TypeKind::Number, {}})); }
Type Type::Bool() { return Type(std::make_shared<Node>(Node{TypeKind::Bool, {}})); }
Type Type::List(Type e) { return Type(std::make_shared<Node>(Node{TypeKind::List, {{"", std::move(e)}}})); }
Type Type::Set(Type e) { return Type(std::make_shared<Node>(Node{TypeKind::Set, {{"", std::move(e)}}})); }
Type Type::Map(Type e) { return Type(std::make_shared<Node>(Node{TypeKind::Map, {{"", std::move(e)}}})); }
Type Type::Object(Attributes a) {
  // Sorting by name makes declaration order irrelevant: equality compares children position by
  // position, so an object declared as b, a equals one declared as a, b, and both give the same
  // JSON.
  std::sort(a.begin(), a.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  return Type(std::make_shared<Node>(Node{TypeKind::Object, std::move(a)}));
}

// The pointer leads into the shared node, so it is valid only while some Type still holds that
// node. An unknown name gives nullptr.
const Type* Type::attribute(std::string_view name) const {
  auto [it, found] = detail::LocateByName(node_->children, name);
  return found ? &it->second : nullptr;
}

std::string Type::json() const {
  switch (kind()) {
    case TypeKind::String: return "\"string\"";
    case TypeKind::Number: return "\"number\"";
    case TypeKind::Bool: return "\"bool\"";
    case TypeKind::List: return "[\"list\"," + element().json() + "]";
    case TypeKind::Set: return "[\"set\"," + element().json() + "]";
    case TypeKind::Map: return "[\"map\"," + element().json() + "]";
    case TypeKind::Object: {
      std::string out = "[\"object\",{";
      bool first = true;
      for (const auto& [name, t] : attributes()) {
        if (!first) out += ',';
        first = false;
        json::AppendQuoted(out, name);
        out += ':';
        out += t.json();
      }
      return out + "}]";
    }
  }
  return "\"string\"";
}

bool Type::operator==(const Type& o) const {
  if (node_ == o.node_) return true;
  if (kind() != o.kind()) return false;
  const auto& a = node_->children;
  const auto& b = o.node_->children;
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].first != b[i].first || !(a[i].second == b[i].second)) return false;
  }
  return true;
}

// ----------------------------------------------------------------- Number

Number Number::Float(double v) {
  // Integral doubles become integers, so 3.0 is stored as 3 while 2.5 stays a double. The upper
  // bound is exclusive because 9223372036854775808 is one more than int64 can hold, and casting it
  // would be undefined.
  if (std::isfinite(v) && std::trunc(v) == v && v >= -9223372036854775808.0 && v < 9223372036854775808.0) {
    return Number(static_cast<int64_t>(v));
  }
  Number n;
  n.v_ = v;
  return n;
}

// Tries the forms in order: "12" becomes an integer, "1.5" a double, and "1e3" an integer by way
// of Float. "9223372036854775808" fits no int64 and stays text.
Number Number::Decimal(std::string text) {
  int64_t i = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
  if (ec == std::errc() && p == text.data() + text.size()) return Number(i);
  char* end = nullptr;
  double d = std::strtod(text.c_str(), &end);
  // Text that strtod does not consume to its end, or that overflows to infinity such as "1e999",
  // fails this test and is also kept as written.
  if (end == text.c_str() + text.size() && end != text.c_str() && std::isfinite(d)) {
    // Integral values beyond int64 keep their text, so no digit is lost.
    if (std::trunc(d) != d || (d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return Float(d);
  }
  Number n;
  n.v_ = std::move(text);
  return n;
}

double Number::asDouble() const {
  switch (v_.index()) {
    case 0: return static_cast<double>(std::get<0>(v_));
    case 1: return std::get<1>(v_);
    default: return std::strtod(std::get<2>(v_).c_str(), nullptr);
  }
}

std::string Number::text() const {
  switch (v_.index()) {
    case 0: return std::to_string(std::get<0>(v_));
    case 1: {
      char buf[64];
      // Writes the shortest digits that read back as the same double. The buffer is not
      // terminated, hence the explicit length.
      auto r = std::to_chars(buf, buf + sizeof buf, std::get<1>(v_));
      return std::string(buf, r.ptr - buf);
    }
    default: return std::get<2>(v_);
  }
}

bool Number::operator==(const Number& o) const {
  // Two numbers kept as text are equal only if spelled alike: "1e30" differs from the same value
  // written out in digits. An integer and a double are compared as doubles.
  if (v_.index() == o.v_.index()) return v_ == o.v_;
  if (isDecimal() || o.isDecimal()) return text() == o.text();
  return asDouble() == o.asDouble();
}

// ------------------------------------------------------------------ Value

Value Value::NullObject(const Type& objectType) {
  Members m;
  m.Reserve(objectType.attributes().size());
  for (const auto& [name, t] : objectType.attributes()) m.Emplace(name, Value());
  return Object(std::move(m));
}

const Value& Value::at(std::string_view name) const {
  // One shared null gives missing names something to refer to, so a caller cannot tell an absent
  // attribute from a null one here.
  static const Value kNull;
  if (kind_ != Kind::Mapping) return kNull;
  const auto& m = members();
  auto it = m.find(name);
  return it == m.end() ? kNull : it->second;
}

void Value::set(std::string_view name, Value v) { members()[name] = std::move(v); }

bool Value::operator==(const Value& o) const {
  if (kind_ != o.kind_) return false;
  switch (kind_) {
    // Two unknowns count as equal in structure; this says nothing about the values they will turn
    // out to have.
    case Kind::Null:
    case Kind::Unknown: return true;
    case Kind::Bool: return asBool() == o.asBool();
    case Kind::Number: return asNumber() == o.asNumber();
    case Kind::String: return asString() == o.asString();
    case Kind::Collection: return elements() == o.elements();
    case Kind::Mapping: return members() == o.members();
  }
  return false;
}

bool Value::containsUnknown() const {
  switch (kind_) {
    case Kind::Unknown: return true;
    case Kind::Collection:
      return std::any_of(elements().begin(), elements().end(), [](const Value& v) { return v.containsUnknown(); });
    case Kind::Mapping:
      return std::any_of(members().begin(), members().end(),
                         [](const auto& p) { return p.second.containsUnknown(); });
    default: return false;
  }
}

std::string Value::debugString() const {
  switch (kind_) {
    case Kind::Null: return "null";
    case Kind::Unknown: return "(unknown)";
    case Kind::Bool: return asBool() ? "true" : "false";
    case Kind::Number: return asNumber().text();
    // Quoting keeps the string "null" apart from a null value in the output.
    case Kind::String: {
      std::string out;
      json::AppendQuoted(out, asString());
      return out;
    }
    case Kind::Collection: {
      std::string out = "[";
      for (size_t i = 0; i < elements().size(); ++i) out += (i ? "," : "") + elements()[i].debugString();
      return out + "]";
    }
    case Kind::Mapping: {
      std::string out = "{";
      bool first = true;
      for (const auto& [k, v] : members()) {
        if (!first) out += ",";
        first = false;
        json::AppendQuoted(out, k);
        out += ":" + v.debugString();
      }
      return out + "}";
    }
  }
  return "?";
}

void PrintTo(const Value& v, std::ostream* os) { *os << v.debugString(); }

}  // namespace mq::tf
