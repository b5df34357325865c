/*
 * Turns JSON text into the panel's own value tree and back, and implements lookup, editing and
 * comparison on that tree. Parsing walks simdjson's document recursively and copies everything
 * out, so a finished value depends on neither the parser nor the input text. Dumping walks the
 * tree the same way and appends to a single string. Objects are plain vectors searched from the
 * front, which keeps insertion order at the price of linear lookups.
 */
#include "testing/fake_panel/json_value.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace mq::fake {

namespace {

// asString() returns a reference, so a value of another kind needs a string that outlives the
// call.
const std::string kEmptyString;

Json fromElement(simdjson::dom::element e) {
  using T = simdjson::dom::element_type;
  switch (e.type()) {
    case T::NULL_VALUE: return Json();
    case T::BOOL: return Json(bool(e.get_bool().value()));
    case T::INT64: return Json(int64_t(e.get_int64().value()));
    case T::UINT64:
      // Beyond int64: no record of the panel holds such a number, so keep it
      // as a fraction rather than wrapping it around.
      return Json(double(e.get_uint64().value()));
    case T::DOUBLE: return Json(double(e.get_double().value()));
    case T::STRING: return Json(std::string(e.get_string().value()));
    case T::ARRAY: {
      Json out = Json::array();
      simdjson::dom::array arr;
      // The type was checked by the switch, so this only unwraps the result without exceptions.
      if (e.get_array().get(arr) != simdjson::SUCCESS) return out;
      for (simdjson::dom::element child : arr) out.push(fromElement(child));
      return out;
    }
    case T::OBJECT: {
      Json out = Json::object();
      // Duplicate keys: the last one wins, as most decoders do.
      simdjson::dom::object obj;
      if (e.get_object().get(obj) != simdjson::SUCCESS) return out;
      for (simdjson::dom::key_value_pair field : obj) {
        Json value = fromElement(field.value);
        // A repeated key overwrites the value in the slot of its first occurrence:
        // {"a":1,"b":2,"a":3} is kept as a=3, b=2.
        out[field.key] = std::move(value);
      }
      return out;
    }
  }
  return Json();
}

}  // namespace

Json Json::array() {
  Json j;
  j.kind_ = Kind::Array;
  return j;
}

Json Json::object() {
  Json j;
  j.kind_ = Kind::Object;
  return j;
}

std::optional<Json> Json::parse(std::string_view text, std::string* error) {
  // One parser per call: the panel parses from many worker threads.
  simdjson::dom::parser parser;
  // simdjson may read a little past the end of its input, so the text is copied into a buffer with
  // the padding it needs.
  simdjson::padded_string padded(text);
  simdjson::dom::element root;
  auto code = parser.parse(padded).get(root);
  if (code != simdjson::SUCCESS) {
    if (error) *error = simdjson::error_message(code);
    return std::nullopt;
  }
  return fromElement(root);
}

// Fractions are cut towards zero, so 3.7 gives 3 and -3.7 gives -3.
int64_t Json::asInt() const {
  if (kind_ == Kind::Int) return i_;
  if (kind_ == Kind::Double) return static_cast<int64_t>(d_);
  return 0;
}

double Json::asDouble() const {
  if (kind_ == Kind::Double) return d_;
  if (kind_ == Kind::Int) return static_cast<double>(i_);
  return 0;
}

const std::string& Json::asString() const { return kind_ == Kind::String ? s_ : kEmptyString; }

Json& Json::operator[](std::string_view key) {
  // Whatever a value of another kind held is discarded here, scalars and arrays included.
  if (kind_ != Kind::Object) *this = object();
  for (auto& m : members_)
    if (m.key == key) return m.value;
  // Adding a member may move the others, so a reference returned earlier for this object must not
  // be used after a new key is added.
  members_.push_back(Member{std::string(key), Json()});
  return members_.back().value;
}

const Json* Json::find(std::string_view key) const {
  if (kind_ != Kind::Object) return nullptr;
  for (const auto& m : members_)
    if (m.key == key) return &m.value;
  return nullptr;
}

// Casting const away is sound because this overload is only called on a non-const object.
Json* Json::find(std::string_view key) { return const_cast<Json*>(static_cast<const Json*>(this)->find(key)); }

bool Json::erase(std::string_view key) {
  if (kind_ != Kind::Object) return false;
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    if (it->key == key) {
      // Erasing shifts the later members down, so the remaining keys keep their order.
      members_.erase(it);
      return true;
    }
  }
  return false;
}

// Accepts both number kinds, so a stored 3.7 gives 3, while the string "3" gives the fallback.
int64_t Json::getInt(std::string_view key, int64_t fallback) const {
  const Json* v = find(key);
  return v && v->isNumber() ? v->asInt() : fallback;
}

std::string Json::getString(std::string_view key, const std::string& fallback) const {
  const Json* v = find(key);
  return v && v->isString() ? v->asString() : fallback;
}

bool Json::getBool(std::string_view key, bool fallback) const {
  const Json* v = find(key);
  return v && v->isBool() ? v->asBool() : fallback;
}

Json& Json::push(Json value) {
  // As with operator[], a value of another kind loses its content and starts again as an empty
  // array.
  if (kind_ != Kind::Array) *this = array();
  elements_.push_back(std::move(value));
  return elements_.back();
}

size_t Json::size() const {
  if (kind_ == Kind::Array) return elements_.size();
  if (kind_ == Kind::Object) return members_.size();
  return 0;
}

std::string Json::dump() const {
  std::string out;
  dumpTo(out);
  return out;
}

void appendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  // Iterating as unsigned char matters: with a signed char, UTF-8 bytes from 0x80 up would be
  // negative, pass the test for control characters and be escaped instead of copied through.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out.push_back('"');
}

void Json::dumpTo(std::string& out) const {
  switch (kind_) {
    case Kind::Null: out += "null"; break;
    case Kind::Bool: out += b_ ? "true" : "false"; break;
    case Kind::Int: out += std::to_string(i_); break;
    case Kind::Double: {
      if (!std::isfinite(d_)) {  // JSON has no text for these
        out += "null";
        break;
      }
      char buf[32];
      // Writes the shortest text that reads back as the same double: 0.1 stays "0.1", 1e30 gives
      // "1e+30", and 3.0 gives "3", which the check below extends to "3.0".
      auto res = std::to_chars(buf, buf + sizeof buf, d_);
      std::string_view text(buf, res.ptr - buf);
      out += text;
      // Keep a fraction recognisable as one after a round trip.
      if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
      break;
    }
    case Kind::String: appendJsonString(out, s_); break;
    case Kind::Array: {
      out.push_back('[');
      for (size_t i = 0; i < elements_.size(); ++i) {
        if (i) out.push_back(',');
        elements_[i].dumpTo(out);
      }
      out.push_back(']');
      break;
    }
    case Kind::Object: {
      out.push_back('{');
      for (size_t i = 0; i < members_.size(); ++i) {
        if (i) out.push_back(',');
        appendJsonString(out, members_[i].key);
        out.push_back(':');
        members_[i].value.dumpTo(out);
      }
      out.push_back('}');
      break;
    }
  }
}

bool operator==(const Json& a, const Json& b) {
  // An Int and a Double compare by value, so 3 equals 3.0 although their kinds differ; two Ints
  // skip this and are compared exactly below.
  if (a.isNumber() && b.isNumber() && a.kind_ != b.kind_) return a.asDouble() == b.asDouble();
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Json::Kind::Null: return true;
    case Json::Kind::Bool: return a.b_ == b.b_;
    case Json::Kind::Int: return a.i_ == b.i_;
    case Json::Kind::Double: return a.d_ == b.d_;
    case Json::Kind::String: return a.s_ == b.s_;
    case Json::Kind::Array: return a.elements_ == b.elements_;
    // Member order does not count. With equal sizes and distinct keys, finding each member of a in
    // b is enough to prove the two sets are the same.
    case Json::Kind::Object: {
      if (a.members_.size() != b.members_.size()) return false;
      for (const auto& m : a.members_) {
        const Json* other = b.find(m.key);
        if (!other || !(*other == m.value)) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace mq::fake
