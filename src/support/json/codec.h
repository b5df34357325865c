// The record codec: plain structs bound once to their JSON keys by a field
// table (MQ_JSON_RECORD), decoded with Decode<T> and encoded with Encode(),
// following the decoding rules every record shares (exact key match first,
// then ignoring ASCII case; unknown keys ignored; missing or null gives the
// zero value; a wrong JSON type fails the whole decode with a message naming
// the field and the expected type). The text is validated as a whole before
// anything is read from it, also in members a record does not use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/error.h"
#include "support/json/kind.h"
#include "support/json/writer.h"

namespace mq::json {

// Options of one field in a field table.
enum FieldFlags : unsigned {
  kNone = 0,
  // Left out of the encoding when zero, empty or false.
  kOmitEmpty = 1,
  // The member's exact text is kept in a std::string (or optional string):
  // any JSON value is accepted. A non-optional raw field keeps "null" as text.
  kRaw = 2,
  // An optional field whose absence is encoded as null instead of omitted.
  kNullWhenAbsent = 4,
};

// A field of this type keeps an array's elements, each as its exact
// text, joined by commas without the brackets; any other value is kept as
// its exact text. Cheaper than a raw array split afterwards: the elements
// are found by the same pass that reads the record.
struct RawElements {
  bool present = false;  // false until decoded: the member was absent
  Kind kind = Kind::Null;
  size_t count = 0;  // elements, for an array
  std::string text;
};

template <class C, class M>
struct Field {
  std::string_view key;
  M C::*member;
  unsigned flags = kNone;
};
template <class C, class M>
constexpr Field<C, M> MakeField(std::string_view key, M C::*member, unsigned flags = kNone) {
  return Field<C, M>{key, member, flags};
}

template <class C, class Tuple>
struct RecordTable {
  std::string_view name;
  Tuple fields;
};
template <class C, class Tuple>
constexpr RecordTable<C, Tuple> MakeRecordTable(std::string_view name, Tuple fields) {
  return RecordTable<C, Tuple>{name, fields};
}

// Binds a struct to its JSON keys; write it in the struct's namespace, after
// the struct:
//   MQ_JSON_RECORD(ServerCPU, MQ_JSON_FIELD("cores", Cores));
//   MQ_JSON_RECORD(UserModifyRequest,
//                  MQ_JSON_FIELD("name", Name, ::mq::json::kOmitEmpty), ...);
#define MQ_JSON_RECORD(Type, ...)                                                  \
  [[maybe_unused]] inline constexpr auto mqJsonRecordTable(const Type*) {          \
    using MqJsonSelf = Type;                                                       \
    return ::mq::json::MakeRecordTable<Type>(#Type, std::make_tuple(__VA_ARGS__)); \
  }
// The same for a record whose decoding messages name it `name`, not its C++
// type: a name users already see in those messages stays as it is.
#define MQ_JSON_RECORD_NAMED(Type, name, ...)                                     \
  [[maybe_unused]] inline constexpr auto mqJsonRecordTable(const Type*) {         \
    using MqJsonSelf = Type;                                                      \
    return ::mq::json::MakeRecordTable<Type>(name, std::make_tuple(__VA_ARGS__)); \
  }
#define MQ_JSON_FIELD(key, member, ...) ::mq::json::MakeField(key, &MqJsonSelf::member __VA_OPT__(, ) __VA_ARGS__)

template <class T>
concept JsonRecord = requires {
  mqJsonRecordTable(static_cast<const T*>(nullptr));
};

template <JsonRecord T>
constexpr auto RecordTableOf() {
  return mqJsonRecordTable(static_cast<const T*>(nullptr));
}

// The name of a decodable type in error messages: int64, string, []int64,
// ServerCPU, map[string][]string, ...
template <class T>
std::string TypeName() {
  if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_same_v<T, int64_t>) return "int64";
  else if constexpr (std::is_same_v<T, int32_t>) return "int32";
  else if constexpr (std::is_same_v<T, double>) return "float64";
  else if constexpr (std::is_same_v<T, std::string>) return "string";
  else if constexpr (JsonRecord<T>) return std::string(RecordTableOf<T>().name);
  else return T::mqJsonTypeNameUnsupported;
}

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using Elem = T;
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Elem = T;
};
template <class T>
struct IsStringListMap : std::false_type {};
template <>
struct IsStringListMap<std::map<std::string, std::vector<std::string>>> : std::true_type {};

template <class T>
std::string ContainerTypeName() {
  if constexpr (IsVector<T>::value) return "[]" + ContainerTypeName<typename IsVector<T>::Elem>();
  else if constexpr (IsOptional<T>::value) return ContainerTypeName<typename IsOptional<T>::Elem>();
  else if constexpr (IsStringListMap<T>::value) return "map[string][]string";
  else return TypeName<T>();
}

// Minimal non-owning callable reference, so that the decoding machinery in
// the .cpp stays free of templates.
template <class Sig>
class FnRef;
template <class R, class... A>
class FnRef<R(A...)> {
 public:
  template <class F>
  FnRef(F& f)
      : obj_(static_cast<void*>(&f)), call_([](void* o, A... a) -> R {  // NOLINT
          return (*static_cast<F*>(o))(std::forward<A>(a)...);
        }) {}
  R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

 private:
  void* obj_;
  R (*call_)(void*, A...);
};
}  // namespace detail

// One value during a decode. Created only by Decode; records walk it through
// the generic code below.
class ValueReader {
 public:
  Kind kind() const;
  Status ReadBool(bool& out);
  Status ReadInt64(int64_t& out);
  Status ReadInt32(int32_t& out);
  Status ReadDouble(double& out);
  Status ReadString(std::string& out);
  // The exact text of the value.
  Status ReadRaw(std::string& out);
  Status ReadRawElements(RawElements& out);
  // Calls `fn` for each element or member; other kinds fail with a type
  // error naming `typeName`.
  Status ForEachElement(const std::string& typeName, detail::FnRef<Status(ValueReader&)> fn);
  Status ForEachMember(const std::string& typeName, detail::FnRef<Status(std::string_view, ValueReader&)> fn);
  // "cannot decode <kind> into field <path> of type <typeName>".
  Error TypeError(std::string_view typeName, std::string_view literal = {}) const;

  void PushPath(std::string_view key);
  void PopPath();

  struct State;
  ValueReader(void* value, State* state) : value_(value), state_(state) {}

 private:
  void* value_;
  State* state_;
};

namespace detail {

// Index of the field matching `key`: exact first, then ignoring ASCII case.
int MatchKey(const std::string_view* keys, size_t n, std::string_view key);

// `readableAfter`: how many bytes after the text the caller's buffer holds
// (at least the parser's padding: the text is read in place).
Status DecodeText(std::string_view text, std::string_view rootName, FnRef<Status(ValueReader&)> fn,
                  size_t readableAfter = 0);

template <class T>
Status DecodeValue(ValueReader& r, T& out);

// Null leaves an optional empty; any other value is read into it by `read`.
template <class T, class Read>
Status DecodeOptional(ValueReader& r, std::optional<T>& out, Read read) {
  if (r.kind() == Kind::Null) {
    out.reset();
    return {};
  }
  return read(out.emplace());
}

template <class T>
Status DecodeField(ValueReader& r, T& out, unsigned flags) {
  if (flags & kRaw) {
    if constexpr (std::is_same_v<T, std::string>) {
      return r.ReadRaw(out);
    } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      return DecodeOptional(r, out, [&](std::string& text) { return r.ReadRaw(text); });
    }
  }
  return DecodeValue(r, out);
}

template <JsonRecord T>
Status DecodeRecord(ValueReader& r, T& out) {
  static constexpr auto kTable = RecordTableOf<T>();
  constexpr size_t kCount = std::tuple_size_v<decltype(kTable.fields)>;
  static constexpr auto kKeys = std::apply(
      [](const auto&... f) { return std::array<std::string_view, kCount>{f.key...}; }, kTable.fields);
  if (r.kind() == Kind::Null) return {};
  auto onMember = [&](std::string_view key, ValueReader& v) -> Status {
    int idx = MatchKey(kKeys.data(), kCount, key);
    if (idx < 0) return {};
    Status st;
    [&]<size_t... I>(std::index_sequence<I...>) {
      ((idx == static_cast<int>(I)
            ? (v.PushPath(std::get<I>(kTable.fields).key),
               st = DecodeField(v, out.*(std::get<I>(kTable.fields).member), std::get<I>(kTable.fields).flags),
               v.PopPath(), 0)
            : 0),
       ...);
    }
    (std::make_index_sequence<kCount>{});
    return st;
  };
  return r.ForEachMember(std::string(kTable.name), onMember);
}

template <class T>
Status DecodeValue(ValueReader& r, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    return r.ReadBool(out);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return r.ReadInt64(out);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return r.ReadInt32(out);
  } else if constexpr (std::is_same_v<T, double>) {
    return r.ReadDouble(out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return r.ReadString(out);
  } else if constexpr (std::is_same_v<T, RawElements>) {
    return r.ReadRawElements(out);
  } else if constexpr (IsOptional<T>::value) {
    return DecodeOptional(r, out, [&](auto& value) { return DecodeValue(r, value); });
  } else if constexpr (IsVector<T>::value) {
    out.clear();
    if (r.kind() == Kind::Null) return {};
    auto onElem = [&](ValueReader& e) -> Status { return DecodeValue(e, out.emplace_back()); };
    return r.ForEachElement(ContainerTypeName<T>(), onElem);
  } else if constexpr (IsStringListMap<T>::value) {
    out.clear();
    if (r.kind() == Kind::Null) return {};
    auto onMember = [&](std::string_view key, ValueReader& v) -> Status {
      return DecodeValue(v, out[std::string(key)]);
    };
    return r.ForEachMember(ContainerTypeName<T>(), onMember);
  } else {
    return DecodeRecord(r, out);
  }
}

// ---- encoding

template <class T>
bool IsEmptyValue(const T& v) {
  if constexpr (std::is_same_v<T, bool>) return !v;
  else if constexpr (std::is_arithmetic_v<T>) return v == 0;
  else if constexpr (std::is_same_v<T, std::string> || IsVector<T>::value || IsStringListMap<T>::value)
    return v.empty();
  else if constexpr (IsOptional<T>::value) return !v.has_value();
  else return false;  // records are never empty
}

template <class T>
void EncodeValue(Writer& w, const T& v);

template <JsonRecord T>
void EncodeRecord(Writer& w, const T& v) {
  static constexpr auto kTable = RecordTableOf<T>();
  w.BeginObject();
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& field) {
          const auto& value = v.*(field.member);
          using M = std::remove_cvref_t<decltype(value)>;
          if ((field.flags & kOmitEmpty) && IsEmptyValue(value)) return;
          if constexpr (IsOptional<M>::value) {
            if (!value.has_value()) {
              if (field.flags & kNullWhenAbsent) w.Key(field.key).Null();
              return;
            }
          }
          w.Key(field.key);
          if (field.flags & kRaw) {
            if constexpr (std::is_same_v<M, std::string>) {
              w.Raw(value.empty() ? std::string_view("null") : std::string_view(value));
            } else if constexpr (std::is_same_v<M, std::optional<std::string>>) {
              w.Raw(*value);
            }
            return;
          }
          EncodeValue(w, value);
        };
        (one(f), ...);
      },
      kTable.fields);
  w.EndObject();
}

template <class T>
void EncodeValue(Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int64_t> || std::is_same_v<T, int32_t> ||
                std::is_same_v<T, double> || std::is_same_v<T, std::string>) {
    w.Value(v);
  } else if constexpr (IsOptional<T>::value) {
    if (v) EncodeValue(w, *v);
    else w.Null();
  } else if constexpr (IsVector<T>::value) {
    w.BeginArray();
    for (const auto& e : v) EncodeValue(w, e);
    w.EndArray();
  } else if constexpr (IsStringListMap<T>::value) {
    w.BeginObject();
    for (const auto& [k, list] : v) {
      w.Key(k);
      EncodeValue(w, list);
    }
    w.EndObject();
  } else {
    EncodeRecord(w, v);
  }
}

}  // namespace detail

// Decodes `text` into a record (or a list or map of them). The result is
// all or nothing: on error nothing of a partly decoded value is returned.
template <class T>
Result<T> Decode(std::string_view text) {
  T out{};
  auto fn = [&](ValueReader& r) -> Status { return detail::DecodeValue(r, out); };
  Status st = detail::DecodeText(text, detail::ContainerTypeName<T>(), fn);
  if (!st.ok()) return st.error();
  return out;
}

// Spare capacity after a string's text that lets Decode read it in place.
inline constexpr size_t kDecodePadding = 64;

// The same for a whole string: with kDecodePadding bytes of spare capacity
// or more, it is read in place rather than copied.
template <class T, class S>
requires std::is_same_v<S, std::string> Result<T> Decode(const S& text) {
  T out{};
  auto fn = [&](ValueReader& r) -> Status { return detail::DecodeValue(r, out); };
  Status st = detail::DecodeText(text, detail::ContainerTypeName<T>(), fn, text.capacity() - text.size());
  if (!st.ok()) return st.error();
  return out;
}

// Encodes a record as compact JSON, keys in field-table order. Fails only for
// values JSON cannot carry (NaN, infinities).
template <class T>
Result<std::string> Encode(const T& value) {
  Writer w;
  detail::EncodeValue(w, value);
  if (!w.ok()) return Error::New(w.errorText());
  return std::move(w).str();
}

}  // namespace mq::json
