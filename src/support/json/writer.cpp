#include "support/json/writer.h"

#include <charconv>

#include "support/json/text.h"

namespace mq::json {

namespace {

// The decimal text of an integer, in `buf`.
template <class N>
std::string_view IntegerText(char (&buf)[24], N n) {
  auto r = std::to_chars(buf, buf + sizeof(buf), n);
  return std::string_view(buf, static_cast<size_t>(r.ptr - buf));
}

}  // namespace

void Writer::separate() {
  if (needComma_) out_.push_back(',');
}
Writer& Writer::open(char bracket) {
  separate();
  out_.push_back(bracket);
  needComma_ = false;
  return *this;
}
Writer& Writer::close(char bracket) {
  out_.push_back(bracket);
  needComma_ = true;
  return *this;
}
Writer& Writer::beginObject() { return open('{'); }
Writer& Writer::endObject() { return close('}'); }
Writer& Writer::beginArray() { return open('['); }
Writer& Writer::endArray() { return close(']'); }
Writer& Writer::key(std::string_view k) {
  separate();
  AppendQuoted(out_, k);
  out_.push_back(':');
  needComma_ = false;
  return *this;
}
Writer& Writer::null() { return raw("null"); }
Writer& Writer::value(bool b) { return raw(b ? "true" : "false"); }
Writer& Writer::value(int64_t n) {
  char buf[24];
  return raw(IntegerText(buf, n));
}
Writer& Writer::value(uint64_t n) {
  char buf[24];
  return raw(IntegerText(buf, n));
}
Writer& Writer::value(double d) {
  separate();
  if (!AppendDouble(out_, d)) {
    if (error_.empty()) {
      error_ = std::string("json: unsupported value: ") + (d != d ? "NaN" : (d > 0 ? "+Inf" : "-Inf"));
    }
    out_ += "null";
  }
  needComma_ = true;
  return *this;
}
Writer& Writer::value(std::string_view s) {
  separate();
  AppendQuoted(out_, s);
  needComma_ = true;
  return *this;
}
Writer& Writer::raw(std::string_view json) {
  separate();
  out_.append(json);
  needComma_ = true;
  return *this;
}

}  // namespace mq::json
