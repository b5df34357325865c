/*
 * Decodes JSON text with simdjson's on-demand parser while keeping the library's types out of the
 * header. DecodeText opens the text, wraps its root in a ValueReader and passes that to a
 * callback, which descends through ForEachElement and ForEachMember. The readers of one decode
 * share a State, so a type error deep inside can name the whole field path. The parser moves
 * forward only and child readers live on the loop's stack, so a value must be read inside its
 * callback.
 */
#include "support/json/codec.h"

#include "support/json/input.h"

namespace mq::json {

using namespace detail;

struct ValueReader::State {
  std::string_view rootName;
  std::vector<std::string_view> path;
};

#define MQ_VALUE (*static_cast<od::value*>(value_))

Kind ValueReader::kind() const {
  od::json_type t;
  if (MQ_VALUE.type().get(t)) return Kind::Null;
  return FromType(t);
}

// TypeError copies the path into its message at once, so DecodeRecord can pop after a failed read
// without losing it.
void ValueReader::PushPath(std::string_view key) { state_->path.push_back(key); }
void ValueReader::PopPath() { state_->path.pop_back(); }

// With rootName ServerCPU and path {cores}, literal 1.5 and typeName int64 give "json: cannot
// decode number 1.5 into field ServerCPU.cores of type int64". Array elements push nothing, so an
// error in one names the enclosing field.
Error ValueReader::TypeError(std::string_view typeName, std::string_view literal) const {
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

Status ValueReader::ReadBool(bool& out) {
  Kind k = kind();
  if (k == Kind::Null) {
    out = false;
    return {};
  }
  if (k != Kind::Bool || MQ_VALUE.get_bool().get(out)) return TypeError("bool");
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
  if (k != Kind::Number) return r.TypeError(typeName);
  // Taken before `get`, which may move the parser past the number. The token can include the
  // whitespace after it, hence the trim.
  std::string_view token = v.raw_json_token();
  if (!get(v, out)) return r.TypeError(typeName, TrimRight(token));
  return {};
}

}  // namespace

Status ValueReader::ReadInt64(int64_t& out) {
  return ReadNumber(*this, MQ_VALUE, out, "int64", [](od::value& v, int64_t& o) { return !v.get_int64().get(o); });
}

Status ValueReader::ReadInt32(int32_t& out) {
  return ReadNumber(*this, MQ_VALUE, out, "int32", [](od::value& v, int32_t& o) {
    // Read wide and then checked: 2147483648 fits n but exceeds INT32_MAX, so it is a type error
    // instead of wrapping to a negative number.
    int64_t n;
    if (v.get_int64().get(n) || n < INT32_MIN || n > INT32_MAX) return false;
    o = static_cast<int32_t>(n);
    return true;
  });
}

Status ValueReader::ReadDouble(double& out) {
  return ReadNumber(*this, MQ_VALUE, out, "float64", [](od::value& v, double& o) { return !v.get_double().get(o); });
}

Status ValueReader::ReadString(std::string& out) {
  Kind k = kind();
  if (k == Kind::Null) {
    out.clear();
    return {};
  }
  std::string_view s;
  if (k != Kind::String || MQ_VALUE.get_string().get(s)) return TypeError("string");
  out.assign(s);
  return {};
}

Status ValueReader::ReadRaw(std::string& out) {
  std::string_view raw;
  if (auto e = RawText(MQ_VALUE, raw)) return SyntaxError(e);
  out.assign(raw);
  return {};
}

// The array [1,"a"] gives count 2 and the text 1,"a". An empty array gives count 0 and empty text,
// and only `kind` tells it from a field never decoded.
Status ValueReader::ReadRawElements(RawElements& out) {
  out.present = true;
  out.kind = kind();
  out.count = 0;
  out.text.clear();
  if (out.kind != Kind::Array) return ReadRaw(out.text);
  auto onElem = [&](ValueReader& e) -> Status {
    std::string_view raw;
    if (auto err = RawText(*static_cast<od::value*>(e.value_), raw)) return SyntaxError(err);
    if (out.count++ > 0) out.text += ',';
    out.text.append(raw);
    return {};
  };
  return ForEachElement("", onElem);
}

Status ValueReader::ForEachElement(const std::string& typeName, detail::FnRef<Status(ValueReader&)> fn) {
  if (kind() != Kind::Array) return TypeError(typeName);
  od::array arr;
  if (auto e = MQ_VALUE.get_array().get(arr)) return SyntaxError(e);
  for (auto item : arr) {
    od::value v;
    if (auto e = item.get(v)) return SyntaxError(e);
    ValueReader child(&v, state_);
    if (Status st = fn(child); !st.ok()) return st;
  }
  return {};
}

Status ValueReader::ForEachMember(const std::string& typeName,
                                  detail::FnRef<Status(std::string_view, ValueReader&)> fn) {
  if (kind() != Kind::Object) return TypeError(typeName);
  od::object obj;
  if (auto e = MQ_VALUE.get_object().get(obj)) return SyntaxError(e);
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

// With keys {"ID", "id"}, "id" gives 1 thanks to the exact pass, where a single pass ignoring case
// would give 0. DecodeRecord skips the member on -1.
int MatchKey(const std::string_view* keys, size_t n, std::string_view key) {
  for (size_t i = 0; i < n; i++) {
    if (keys[i] == key) return static_cast<int>(i);
  }
  for (size_t i = 0; i < n; i++) {
    if (FoldEqual(keys[i], key)) return static_cast<int>(i);
  }
  return -1;
}

static_assert(kDecodePadding >= simdjson::SIMDJSON_PADDING);

Status DecodeText(std::string_view text, std::string_view rootName, FnRef<Status(ValueReader&)> fn,
                  size_t readableAfter) {
  OnDemandText in(text, Mend::kReplace, readableAfter);
  if (Status st = in.Open(); !st.ok()) return st;
  // `fn` is not called for a null root, so Decode returns its value-initialized T.
  if (in.type == od::json_type::null) return {};
  // The on-demand parser does not hand out a scalar root as a value, so one is refused here, even
  // for Decode<bool>.
  if (in.type != od::json_type::object && in.type != od::json_type::array) {
    return Error::New("json: cannot decode " + std::string(KindName(FromType(in.type))) + " into value of type " +
                      std::string(rootName));
  }
  od::value root;
  if (auto e = in.doc.get_value().get(root)) return SyntaxError(e);
  ValueReader::State state{rootName, {}};
  ValueReader r(&root, &state);
  return fn(r);
}

}  // namespace detail
}  // namespace mq::json
