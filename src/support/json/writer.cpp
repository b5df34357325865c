/*
 * Builds JSON by appending to one string, with needComma_ as the only memory of position: it is
 * set after a finished value and cleared after an opening bracket or a key. Nesting is not
 * tracked, so calls must come in JSON order.
 */
#include "support/json/writer.h"

#include <charconv>

#include "support/json/text.h"

namespace mq::json {

namespace {

// The decimal text of an integer, in `buf`.
template <class N>
std::string_view IntegerText(char (&buf)[24], N n) {
  // 24 bytes hold the longest case, 20 characters for the lowest int64 or the highest uint64.
  auto r = std::to_chars(buf, buf + sizeof(buf), n);
  return std::string_view(buf, static_cast<size_t>(r.ptr - buf));
}

}  // namespace

void Writer::Separate() {
  if (needComma_) out_.push_back(',');
}
Writer& Writer::Open(char bracket) {
  Separate();
  out_.push_back(bracket);
  needComma_ = false;
  return *this;
}
Writer& Writer::Close(char bracket) {
  out_.push_back(bracket);
  needComma_ = true;
  return *this;
}
Writer& Writer::BeginObject() { return Open('{'); }
Writer& Writer::EndObject() { return Close('}'); }
Writer& Writer::BeginArray() { return Open('['); }
Writer& Writer::EndArray() { return Close(']'); }
Writer& Writer::Key(std::string_view k) {
  Separate();
  AppendQuoted(out_, k);
  out_.push_back(':');
  // The value must follow the colon directly: after a finished member, Key("b").Value(2) appends
  // ,"b":2.
  needComma_ = false;
  return *this;
}
Writer& Writer::Null() { return Raw("null"); }
Writer& Writer::Value(bool b) { return Raw(b ? "true" : "false"); }
Writer& Writer::Value(int64_t n) {
  char buf[24];
  return Raw(IntegerText(buf, n));
}
Writer& Writer::Value(uint64_t n) {
  char buf[24];
  return Raw(IntegerText(buf, n));
}
Writer& Writer::Value(double d) {
  Separate();
  if (!AppendDouble(out_, d)) {
    // The first failure is the one kept. null takes the value's place so that the text stays well
    // formed.
    if (error_.empty()) {
      error_ = std::string("json: unsupported value: ") + (d != d ? "NaN" : (d > 0 ? "+Inf" : "-Inf"));
    }
    out_ += "null";
  }
  needComma_ = true;
  return *this;
}
Writer& Writer::Value(std::string_view s) {
  Separate();
  AppendQuoted(out_, s);
  needComma_ = true;
  return *this;
}
Writer& Writer::Raw(std::string_view json) {
  Separate();
  out_.append(json);
  needComma_ = true;
  return *this;
}

}  // namespace mq::json
