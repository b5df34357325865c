/*
 * Decodes JSON by walking the parsed document and the expected type side by side. ValueFromJSON
 * parses the text and hands the root to Convert, which calls itself for elements and members.
 * Along the way it carries the path, for error texts, and the depth, for the nesting limit. The
 * first error ends the whole decode, so no partial value is returned.
 */
#include "framework/json_state.h"

#include <string>

#include "support/json/document.h"
#include "support/json/text.h"

namespace mq::tf {
namespace {

Error Mismatch(const std::string& path, const char* want) {
  return Error::New("at " + (path.empty() ? std::string("the top level") : path) + ": expected " + want);
}

Result<Value> Convert(const json::Element& e, const Type& type, const std::string& path, int depth) {
  // Bounds the recursion. The root has depth 0, so values up to 64 levels below it are accepted.
  if (depth > 64) return Error::New("value nested too deeply");
  // Tested before the type, so null is accepted for every type.
  if (e.kind() == json::Kind::Null) return Value::Null();
  switch (type.kind()) {
    case TypeKind::String:
      if (e.kind() != json::Kind::String) return Mismatch(path, "a string");
      return Value::String(std::string(e.asString()));
    case TypeKind::Bool:
      if (e.kind() != json::Kind::Bool) return Mismatch(path, "a bool");
      return Value::Bool(e.asBool());
    case TypeKind::Number:
      if (e.kind() == json::Kind::String) {
        // Numbers too large for JSON readers are stored as decimal strings;
        // other text would go back to the CLI as a number it cannot read.
        if (!json::IsNumberText(e.asString())) return Mismatch(path, "a number");
        return Value::Num(Number::Decimal(std::string(e.asString())));
      }
      if (e.kind() != json::Kind::Number) return Mismatch(path, "a number");
      if (e.isInt64()) return Value::Int(e.asInt64());
      // Integers above 9223372036854775807 that still fit 64 unsigned bits go through decimal
      // text; a double could round them.
      if (e.isUint64()) return Value::Num(Number::Decimal(std::to_string(e.asUint64())));
      return Value::Float(e.asDouble());
    case TypeKind::List:
    case TypeKind::Set: {
      if (e.kind() != json::Kind::Array) return Mismatch(path, "an array");
      Value::Elements els;
      int64_t i = 0;
      for (json::Element item : e.elements()) {
        auto v = Convert(item, type.element(), path + "[" + std::to_string(i++) + "]", depth + 1);
        if (!v) return v.error();
        els.push_back(std::move(v).value());
      }
      // Sets are built as lists too, and repeated elements are not removed here.
      return Value::List(std::move(els));
    }
    case TypeKind::Map: {
      if (e.kind() != json::Kind::Object) return Mismatch(path, "an object");
      Value::Members m;
      m.Reserve(e.size());
      for (auto [key, item] : e.members()) {
        auto v = Convert(item, type.element(), path + "[\"" + std::string(key) + "\"]", depth + 1);
        if (!v) return v.error();
        m.InsertOrAssign(std::string(key), std::move(v).value());
      }
      return Value::Object(std::move(m));
    }
    case TypeKind::Object: {
      if (e.kind() != json::Kind::Object) return Mismatch(path, "an object");
      Value::Members m;
      m.Reserve(type.attributes().size());
      // Every attribute starts as null. The loop below then has to replace entries, which is why
      // it uses InsertOrAssign.
      for (const auto& [name, t] : type.attributes()) m.Emplace(name, Value::Null());
      for (auto [key, item] : e.members()) {
        const Type* at = type.attribute(key);
        if (at == nullptr) continue;  // an attribute the schema no longer has
        // No dot before a top-level name: "rules", then "rules[0].port".
        auto v = Convert(item, *at, path.empty() ? std::string(key) : path + "." + std::string(key), depth + 1);
        if (!v) return v.error();
        m.InsertOrAssign(std::string(key), std::move(v).value());
      }
      return Value::Object(std::move(m));
    }
  }
  return Mismatch(path, "a value");
}

}  // namespace

Result<Value> ValueFromJSON(std::string_view text, const Type& type) {
  auto doc = json::Document::Parse(text);
  if (!doc) return doc.error();
  return Convert(doc->root(), type, "", 0);
}

}  // namespace mq::tf
