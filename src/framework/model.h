// Models: plain structs whose fields are Terraform values, each declared
// once in the model's table (member, attribute name, description, flags),
// from which come the schema (SchemaOf), reading a plan into a model and
// writing a model back as state.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/diagnostics.h"
#include "framework/schema.h"
#include "framework/value.h"

namespace mq::tf {

// A value that may be null, unknown or known.
template <class T>
class Basic {
 public:
  Basic() = default;  // null
  static Basic Null() { return Basic(); }
  static Basic Unknown() {
    Basic b;
    b.state_ = State::Unknown;
    return b;
  }
  static Basic Known(T v) {
    Basic b;
    b.state_ = State::Known;
    b.v_ = std::move(v);
    return b;
  }

  bool IsNull() const { return state_ == State::Null; }
  bool IsUnknown() const { return state_ == State::Unknown; }
  // Neither null nor unknown.
  bool IsKnown() const { return state_ == State::Known; }
  // The value, or the zero value when null or unknown.
  const T& Get() const { return v_; }
  T& Mutable() { return v_; }

  // Equal when both are null, both unknown, or both known with equal values.
  bool operator==(const Basic& o) const { return state_ == o.state_ && (state_ != State::Known || v_ == o.v_); }
  bool operator!=(const Basic& o) const { return !(*this == o); }

 private:
  enum class State : uint8_t { Null, Unknown, Known };
  State state_ = State::Null;
  T v_{};
};

using String = Basic<std::string>;
using Int64 = Basic<int64_t>;
using Float64 = Basic<double>;
using Bool = Basic<bool>;
// A list of String, Int64, ... or of nested models.
template <class T>
using List = Basic<std::vector<T>>;
// A map of String, Int64, ...
template <class T>
using Map = Basic<std::map<std::string, T>>;

// One attribute of a model: the member it binds and its whole schema
// declaration. The attribute's kind follows from the member's type (String,
// Int64, Float64, Bool, a List of those or of a nested model, a Map of
// String); the flags chain as on Attr.
template <class M, class F>
struct FieldDef {
  F M::*member;
  Attr attr;

  FieldDef&& Required() && {
    attr.Required();
    return std::move(*this);
  }
  FieldDef&& Optional() && {
    attr.Optional();
    return std::move(*this);
  }
  FieldDef&& Computed() && {
    attr.Computed();
    return std::move(*this);
  }
  FieldDef&& Sensitive() && {
    attr.Sensitive();
    return std::move(*this);
  }
  FieldDef&& Default(Value v) && {
    attr.Default(std::move(v));
    return std::move(*this);
  }
  FieldDef&& UseStateForUnknown() && {
    attr.UseStateForUnknown();
    return std::move(*this);
  }
  FieldDef&& RequiresReplace() && {
    attr.RequiresReplace();
    return std::move(*this);
  }
  FieldDef&& NotEmpty() && {
    attr.NotEmpty();
    return std::move(*this);
  }
  FieldDef&& Positive(std::string summary) && {
    attr.Positive(std::move(summary));
    return std::move(*this);
  }
  FieldDef&& OneOf(std::vector<std::string> words, std::string summary) && {
    attr.OneOf(std::move(words), std::move(summary));
    return std::move(*this);
  }
};

// A model is a struct of Terraform values with a static Fields() that
// returns its table, one Field per member. The table is built once per
// process; marked cold, the code that builds it (and GetSchema) sits apart
// from the code every call runs, so that a short run of the provider, such
// as a validate, touches fewer pages of the executable:
//
//   [[gnu::cold]] static const auto& Fields() {
//     using M = SSHKeyResourceModel;
//     static const auto fields = tf::Fields(
//         tf::Field("id", &M::ID, "The ID of the SSH key.").Computed().UseStateForUnknown(),
//         tf::Field("name", &M::Name, "The name of the SSH key.").Required());
//     return fields;
//   }
template <class M>
concept Model = requires {
  M::Fields();
};

template <class... Defs>
auto Fields(Defs&&... defs) {
  return std::make_tuple(std::forward<Defs>(defs)...);
}

namespace detail {

template <class F>
struct AttrOf;
template <>
struct AttrOf<Basic<std::string>> {
  static Attr Make(std::string n, std::string d) { return Attr::String(std::move(n), std::move(d)); }
  static Type Element() { return Type::String(); }
};
template <>
struct AttrOf<Basic<int64_t>> {
  static Attr Make(std::string n, std::string d) { return Attr::Int64(std::move(n), std::move(d)); }
  static Type Element() { return Type::Number(); }
};
template <>
struct AttrOf<Basic<double>> {
  static Attr Make(std::string n, std::string d) { return Attr::Float64(std::move(n), std::move(d)); }
  static Type Element() { return Type::Number(); }
};
template <>
struct AttrOf<Basic<bool>> {
  static Attr Make(std::string n, std::string d) { return Attr::Bool(std::move(n), std::move(d)); }
  static Type Element() { return Type::Bool(); }
};
template <>
struct AttrOf<Basic<std::map<std::string, Basic<std::string>>>> {
  static Attr Make(std::string n, std::string d) { return Attr::StringMap(std::move(n), std::move(d)); }
};

template <Model M>
std::vector<Attr> AttributesOf();

template <class T>
struct AttrOf<Basic<std::vector<T>>> {
  // NOLINTNEXTLINE(performance-unnecessary-value-param): both are moved, in whichever branch is compiled
  static Attr Make(std::string n, std::string d) {
    if constexpr (Model<T>) {
      return Attr::NestedList(std::move(n), std::move(d), AttributesOf<T>());
    } else {
      return Attr::List(std::move(n), std::move(d), AttrOf<T>::Element());
    }
  }
};

// Stands in for any member when counting the members of an aggregate.
struct AnyMember {
  template <class T>
  operator T() const;  // NOLINT: implicit on purpose, never defined
};

template <class M, class... A>
constexpr size_t MemberCount() {
  if constexpr (requires { M{A{}..., AnyMember{}}; }) {
    return MemberCount<M, A..., AnyMember>();
  } else {
    return sizeof...(A);
  }
}

// Every member of a model has its row in Fields(), and every row a member:
// a model that disagrees with its schema does not build.
template <Model M>
constexpr void CheckFields() {
  static_assert(MemberCount<M>() == std::tuple_size_v<std::remove_cvref_t<decltype(M::Fields())>>,
                "every member of a model needs its row in Fields(), and every row its own member");
}

// The attributes of a list that only the provider fills cannot be set
// either, whatever the element's own table says.
inline void ComputedOnly(std::vector<Attr>& attrs) {
  for (auto& a : attrs) {
    a.required = false;
    a.optional = false;
    a.computed = true;
    ComputedOnly(a.nested);
  }
}

// Out of line, so that the copy is not written out again for every row.
void AppendAttr(std::vector<Attr>& out, const Attr& a);

template <Model M>
std::vector<Attr> AttributesOf() {
  CheckFields<M>();
  std::vector<Attr> out;
  std::apply([&](const auto&... f) { (AppendAttr(out, f.attr), ...); }, M::Fields());
  for (auto& a : out) {
    if (a.kind == AttrKind::NestedList && a.computed && !a.optional && !a.required) ComputedOnly(a.nested);
  }
  return out;
}

}  // namespace detail

template <class M, class F>
FieldDef<M, F> Field(std::string name, F M::*member, std::string description) {
  return {member, detail::AttrOf<F>::Make(std::move(name), std::move(description))};
}

// The schema of a type whose attributes are exactly its model's table.
template <Model M>
Schema SchemaOf(std::string description) {
  return Schema(std::move(description), detail::AttributesOf<M>(), Schema::FromModel{});
}

// The identity of a resource whose schema is its model's table, named by
// rows of that table:
//
//   tf::IdentityOf<ServerResourceModel>(0, {"id"})
//   tf::IdentityOf<M>(0, {{"server_id", "The ID of the server."}, "id"})
//
// (a description given beside a name is the identity's own, where the row's
// says more than the identity needs).
template <Model M>
IdentitySchema IdentityOf(int64_t version, std::initializer_list<IdentitySchema::Row> rows) {
  return IdentitySchema::FromRows(version, detail::AttributesOf<M>(), rows);
}

// The attributes of a model's table, for schemas that share an element.
template <Model M>
std::vector<Attr> AttributesOf() {
  return detail::AttributesOf<M>();
}

namespace detail {

// Where a conversion is: a chain of steps on the stack, made into a Path
// only for an error, so that a conversion that succeeds builds none.
struct PathTo {
  const PathTo* parent = nullptr;  // none: the root, no step
  Path::Step::Kind kind = Path::Step::Attribute;
  std::string_view name;  // attribute name or map key, alive while the step is
  int64_t index = 0;

  PathTo Attr(std::string_view n) const { return {this, Path::Step::Attribute, n, 0}; }
  PathTo Index(int64_t i) const { return {this, Path::Step::Index, {}, i}; }
  PathTo Key(std::string_view k) const { return {this, Path::Step::Key, k, 0}; }
  Path Make() const {
    if (parent == nullptr) return Path();
    Path p = parent->Make();
    switch (kind) {
      case Path::Step::Attribute: return p.Attr(std::string(name));
      case Path::Step::Index: return p.Index(index);
      case Path::Step::Key: return p.Key(std::string(name));
    }
    return p;
  }
};

inline void ConversionError(Diagnostics& d, const PathTo& at, const std::string& what) {
  const Path p = at.Make();
  d.AddAttributeError(p, "Value Conversion Error",
                      "An unexpected error was encountered converting the value at " + p.String() + ": " + what +
                          ". This is always a bug in the provider; please report it.");
}

template <class T>
struct Conv;

template <>
struct Conv<std::string> {
  static bool From(const Value& v, std::string& out, const PathTo& p, Diagnostics& d) {
    if (v.kind() != Value::Kind::String) {
      ConversionError(d, p, "expected a string");
      return false;
    }
    out = v.asString();
    return true;
  }
  static Value To(const std::string& s) { return Value::String(s); }
};

template <>
struct Conv<int64_t> {
  static bool From(const Value& v, int64_t& out, const PathTo& p, Diagnostics& d) {
    if (v.kind() != Value::Kind::Number) {
      ConversionError(d, p, "expected a number");
      return false;
    }
    if (!v.asNumber().fitsInt64()) {
      ConversionError(d, p, "the number " + v.asNumber().text() + " is not a 64-bit integer");
      return false;
    }
    out = v.asNumber().asInt();
    return true;
  }
  static Value To(int64_t i) { return Value::Int(i); }
};

template <>
struct Conv<double> {
  static bool From(const Value& v, double& out, const PathTo& p, Diagnostics& d) {
    if (v.kind() != Value::Kind::Number) {
      ConversionError(d, p, "expected a number");
      return false;
    }
    out = v.asNumber().asDouble();
    return true;
  }
  static Value To(double f) { return Value::Float(f); }
};

template <>
struct Conv<bool> {
  static bool From(const Value& v, bool& out, const PathTo& p, Diagnostics& d) {
    if (v.kind() != Value::Kind::Bool) {
      ConversionError(d, p, "expected a bool");
      return false;
    }
    out = v.asBool();
    return true;
  }
  static Value To(bool b) { return Value::Bool(b); }
};

// A raw value field: copied as it is.
template <>
struct Conv<Value> {
  static bool From(const Value& v, Value& out, const PathTo&, Diagnostics&) {
    out = v;
    return true;
  }
  static Value To(const Value& v) { return v; }
};

template <class T>
struct Conv<Basic<T>> {
  static bool From(const Value& v, Basic<T>& out, const PathTo& p, Diagnostics& d) {
    if (v.isNull()) {
      out = Basic<T>::Null();
      return true;
    }
    if (v.isUnknown()) {
      out = Basic<T>::Unknown();
      return true;
    }
    T t{};
    if (!Conv<T>::From(v, t, p, d)) return false;
    out = Basic<T>::Known(std::move(t));
    return true;
  }
  static Value To(const Basic<T>& b) {
    if (b.IsNull()) return Value::Null();
    if (b.IsUnknown()) return Value::Unknown();
    return Conv<T>::To(b.Get());
  }
};

template <class T>
struct Conv<std::vector<T>> {
  static bool From(const Value& v, std::vector<T>& out, const PathTo& p, Diagnostics& d) {
    if (v.kind() != Value::Kind::Collection) {
      ConversionError(d, p, "expected a list");
      return false;
    }
    out.clear();
    out.reserve(v.elements().size());
    int64_t i = 0;
    for (const auto& e : v.elements()) {
      T t{};
      if (!Conv<T>::From(e, t, p.Index(i++), d)) return false;
      out.push_back(std::move(t));
    }
    return true;
  }
  static Value To(const std::vector<T>& list) {
    Value::Elements els;
    els.reserve(list.size());
    for (const auto& e : list) els.push_back(Conv<T>::To(e));
    return Value::List(std::move(els));
  }
};

template <class T>
struct Conv<std::map<std::string, T>> {
  static bool From(const Value& v, std::map<std::string, T>& out, const PathTo& p, Diagnostics& d) {
    if (v.kind() != Value::Kind::Mapping) {
      ConversionError(d, p, "expected a map");
      return false;
    }
    out.clear();
    for (const auto& [k, e] : v.members()) {
      T t{};
      if (!Conv<T>::From(e, t, p.Key(k), d)) return false;
      out.emplace(k, std::move(t));
    }
    return true;
  }
  static Value To(const std::map<std::string, T>& m) {
    Value::Members members;
    members.Reserve(m.size());
    for (const auto& [k, e] : m) members.Emplace(k, Conv<T>::To(e));
    return Value::Object(std::move(members));
  }
};

template <Model M>
struct Conv<M> {
  static bool From(const Value& v, M& out, const PathTo& p, Diagnostics& d) {
    CheckFields<M>();
    if (v.kind() != Value::Kind::Mapping) {
      ConversionError(d, p, "expected an object");
      return false;
    }
    bool ok = true;
    std::apply(
        [&](const auto&... f) {
          ((ok = ok && Conv<std::remove_cvref_t<decltype(out.*(f.member))>>::From(v.at(f.attr.name), out.*(f.member),
                                                                                  p.Attr(f.attr.name), d)),
           ...);
        },
        M::Fields());
    return ok;
  }
  static Value To(const M& m) {
    Value::Members members;
    members.Reserve(std::tuple_size_v<std::remove_cvref_t<decltype(M::Fields())>>);
    std::apply(
        [&](const auto&... f) {
          (members.Emplace(f.attr.name, Conv<std::remove_cvref_t<decltype(m.*(f.member))>>::To(m.*(f.member))), ...);
        },
        M::Fields());
    return Value::Object(std::move(members));
  }
};

}  // namespace detail

// Reads an object value into a model.
template <Model M>
Diagnostics ValueToModel(const Value& v, M& out) {
  Diagnostics d;
  detail::Conv<M>::From(v, out, detail::PathTo(), d);
  return d;
}

// Writes a model as an object value.
template <Model M>
Value ModelToValue(const M& m) {
  return detail::Conv<M>::To(m);
}

// Configuration, plan or state of one resource or data source, with its schema.
class Data {
 public:
  Data() = default;
  Data(const Schema* schema, Value v) : schema_(schema), value_(std::move(v)) {}

  // Reads the whole object into a model.
  template <Model M>
  Diagnostics Get(M& out) const {
    return ValueToModel(value_, out);
  }
  // Replaces the whole object with a model's values.
  template <Model M>
  Diagnostics Set(const M& m) {
    return SetValue(ModelToValue(m));
  }
  // Reads one top-level attribute.
  template <class T>
  Diagnostics GetAttribute(const std::string& name, T& out) const {
    Diagnostics d;
    detail::Conv<T>::From(value_.at(name), out, detail::PathTo().Attr(name), d);
    return d;
  }
  // Sets one top-level attribute; a null object becomes an object of nulls first.
  template <class T>
  Diagnostics SetAttribute(const std::string& name, const T& v) {
    return SetAttributeValue(name, detail::Conv<T>::To(v));
  }

  // Removes the resource: the state becomes null.
  void RemoveResource() { value_ = Value::Null(); }

  bool IsNull() const { return value_.isNull(); }
  const Value& raw() const { return value_; }
  Value& raw() { return value_; }
  const Schema* schema() const { return schema_; }

  // Replaces the value after checking that it has exactly the schema's
  // attributes (a model that does not match its schema is a provider bug).
  Diagnostics SetValue(Value v);
  Diagnostics SetAttributeValue(const std::string& name, Value v);

 private:
  const Schema* schema_ = nullptr;
  Value value_;
};

}  // namespace mq::tf
