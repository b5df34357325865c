// A small mutable JSON value for the fake panel and its tests.
//
// The panel keeps its whole store in these values, edits them in place and
// dumps them as response bodies. Objects keep their members in insertion
// order so that a record comes out with its keys in the order it was built
// (or seeded) in, which keeps recorded bodies and answers easy to read.
// Integers and fractions are distinct kinds: the panel's validation tells a
// JSON 3 from a 3.0 the way a strict API would.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mq::fake {

class Json {
 public:
  enum class Kind { Null, Bool, Int, Double, String, Array, Object };
  struct Member;

  // Defined below Member: a constructor's body needs the complete type for
  // the members_ vector it may have to destroy (clang insists on it).
  Json() = default;
  Json(std::nullptr_t);
  Json(bool b);
  template <std::integral T>
  requires(!std::same_as<T, bool>) Json(T i);
  Json(double d);
  Json(const char* s);
  Json(std::string s);
  Json(std::string_view s);

  static Json array();
  static Json object();
  // Parses one JSON document; on failure returns nothing and, when `error`
  // is given, the parser's reason.
  static std::optional<Json> parse(std::string_view text, std::string* error = nullptr);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isBool() const { return kind_ == Kind::Bool; }
  bool isInt() const { return kind_ == Kind::Int; }
  bool isNumber() const { return kind_ == Kind::Int || kind_ == Kind::Double; }
  bool isString() const { return kind_ == Kind::String; }
  bool isArray() const { return kind_ == Kind::Array; }
  bool isObject() const { return kind_ == Kind::Object; }

  // Accessors give the zero value when the kind does not match.
  bool asBool() const { return kind_ == Kind::Bool && b_; }
  int64_t asInt() const;
  double asDouble() const;
  const std::string& asString() const;

  // Objects. operator[] turns a null value into an object and adds the key
  // when it is missing; find() never changes anything.
  Json& operator[](std::string_view key);
  const Json* find(std::string_view key) const;
  Json* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  bool erase(std::string_view key);
  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }

  // Convenience lookups with a fallback for a missing key or another kind.
  int64_t getInt(std::string_view key, int64_t fallback = 0) const;
  std::string getString(std::string_view key, const std::string& fallback = {}) const;
  bool getBool(std::string_view key, bool fallback = false) const;

  // Arrays. push() turns a null value into an array.
  Json& push(Json value);
  const std::vector<Json>& elements() const { return elements_; }
  std::vector<Json>& elements() { return elements_; }

  // Number of elements or members; 0 for scalars.
  size_t size() const;

  // Compact text, no blanks, keys in insertion order.
  std::string dump() const;

  friend bool operator==(const Json& a, const Json& b);

 private:
  void dumpTo(std::string& out) const;

  Kind kind_ = Kind::Null;
  bool b_ = false;
  int64_t i_ = 0;
  double d_ = 0;
  std::string s_;
  std::vector<Json> elements_;
  std::vector<Member> members_;
};

struct Json::Member {
  std::string key;
  Json value;
};

inline Json::Json(std::nullptr_t) {}
inline Json::Json(bool b) : kind_(Kind::Bool), b_(b) {}
template <std::integral T>
requires(!std::same_as<T, bool>) Json::Json(T i) : kind_(Kind::Int), i_(static_cast<int64_t>(i)) {}
inline Json::Json(double d) : kind_(Kind::Double), d_(d) {}
inline Json::Json(const char* s) : kind_(Kind::String), s_(s) {}
inline Json::Json(std::string s) : kind_(Kind::String), s_(std::move(s)) {}
inline Json::Json(std::string_view s) : kind_(Kind::String), s_(s) {}

// Writes `text` as a JSON string literal (quotes included) onto `out`.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace mq::fake
