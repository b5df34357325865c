// The compact JSON writer, and RawJSON for text that is already encoded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace mq::json {

// A compact JSON writer. Keys come out in the order written; the caller
// keeps the structure balanced.
class Writer {
 public:
  Writer& BeginObject();
  Writer& EndObject();
  Writer& BeginArray();
  Writer& EndArray();
  Writer& Key(std::string_view k);
  Writer& Null();
  Writer& Value(bool b);
  Writer& Value(int64_t n);
  Writer& Value(int32_t n) { return Value(static_cast<int64_t>(n)); }
  Writer& Value(uint64_t n);
  // Fails (see ok()) for NaN and infinities.
  Writer& Value(double d);
  Writer& Value(std::string_view s);
  Writer& Value(const char* s) { return Value(std::string_view(s)); }
  // Inserts already encoded JSON text as one value.
  Writer& Raw(std::string_view json);

  // False after a value that cannot be written as JSON.
  bool ok() const { return error_.empty(); }
  const std::string& errorText() const { return error_; }

  const std::string& str() const& { return out_; }
  std::string str() && { return std::move(out_); }

 private:
  void Separate();
  Writer& Open(char bracket);
  Writer& Close(char bracket);
  std::string out_;
  std::string error_;
  bool needComma_ = false;
};

// Already encoded JSON text, used as a request body as it is.
struct RawJSON {
  std::string text;
};

}  // namespace mq::json
