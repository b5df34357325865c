/*
 * Turns framework schemas, paths, diagnostics and times into protocol messages, and carries values
 * both ways. The outbound functions fill a message the caller owns and append to its repeated
 * fields, so they expect a fresh one. Schemas are walked attribute by attribute, descending into
 * nested lists, while diagnostics have their text repaired and their path attached. Values arrive
 * as msgpack or JSON but leave as msgpack only.
 */
#include "framework/service/convert.h"

#include <chrono>

#include "framework/json_state.h"
#include "framework/msgpack.h"
#include "support/json/text.h"

namespace mq::tf::service {
namespace {

void AttrToProto(const Attr& a, pb::Schema::Attribute* out) {
  out->set_name(a.name);
  out->set_description(a.description);
  out->set_description_kind(pb::PLAIN);
  out->set_required(a.required);
  out->set_optional(a.optional);
  out->set_computed(a.computed);
  out->set_sensitive(a.sensitive);
  // A nested list describes its element's attributes through this same function, so lists within
  // lists work to any depth. It sets nested_type in place of type, never both.
  if (a.kind == AttrKind::NestedList) {
    auto* nested = out->mutable_nested_type();
    nested->set_nesting(pb::Schema::Object::LIST);
    for (const auto& n : a.nested) AttrToProto(n, nested->add_attributes());
  } else {
    out->set_type(a.type.json());
  }
}

}  // namespace

std::string ValidUTF8(const std::string& text) { return json::IsValidUTF8(text) ? text : json::ToValidUTF8(text); }

void PathToProto(const Path& p, pb::AttributePath* out) {
  for (const auto& s : p.steps()) {
    auto* step = out->add_steps();
    switch (s.kind) {
      case Path::Step::Attribute: step->set_attribute_name(s.name); break;
      case Path::Step::Index: step->set_element_key_int(s.index); break;
      case Path::Step::Key: step->set_element_key_string(s.name); break;
    }
  }
}

void DiagnosticsToProto(const Diagnostics& diags, RepeatedDiags* out) {
  for (const auto& d : diags) {
    auto* pd = out->Add();
    pd->set_severity(d.severity == Diagnostic::Severity::Error ? pb::Diagnostic::ERROR : pb::Diagnostic::WARNING);
    // Protocol strings must be valid UTF-8, or the CLI cannot read the answer
    // at all; panel text quoted in a detail may not be.
    pd->set_summary(json::IsValidUTF8(d.summary) ? d.summary : json::ToValidUTF8(d.summary));
    pd->set_detail(json::IsValidUTF8(d.detail) ? d.detail : json::ToValidUTF8(d.detail));
    // Calling mutable_attribute() would by itself mark the field as present, so a diagnostic with
    // no path, or an empty one, must skip it.
    if (d.path && !d.path->empty()) PathToProto(*d.path, pd->mutable_attribute());
  }
}

void IdentitySchemaToProto(const IdentitySchema& s, pb::ResourceIdentitySchema* out) {
  out->set_version(s.version());
  for (const auto& a : s.attributes()) {
    auto* pa = out->add_identity_attributes();
    pa->set_name(a.name);
    pa->set_type(a.type.json());
    pa->set_required_for_import(a.required);
    pa->set_optional_for_import(a.optional);
    pa->set_description(a.description);
  }
}

void SchemaToProto(const Schema& s, pb::Schema* out) {
  out->set_version(0);
  auto* block = out->mutable_block();
  block->set_description(s.description());
  block->set_description_kind(pb::PLAIN);
  for (const auto& a : s.attributes()) AttrToProto(a, block->add_attributes());
}

// Msgpack wins if both forms are filled. With neither, the result is a successful plain null that
// doesn't use the type, so callers must handle null separately from a decoding error.
Result<Value> DecodeDynamic(const pb::DynamicValue& dv, const Type& type) {
  if (!dv.msgpack().empty()) return msgpack::Decode(dv.msgpack(), type);
  if (!dv.json().empty()) return ValueFromJSON(dv.json(), type);
  return Value::Null();
}

void EncodeDynamic(const Value& v, pb::DynamicValue* out) { msgpack::EncodeTo(*out->mutable_msgpack(), v); }

void TimestampToProto(TimePoint t, pb::Timestamp* out) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  int64_t seconds = ns / 1'000'000'000;
  int64_t nanos = ns % 1'000'000'000;
  // The wire form keeps nanos in [0, 1e9) also before the epoch.
  if (nanos < 0) {
    // Division truncates toward zero, so half a second before the epoch gives seconds 0 and nanos
    // -500000000; borrowing one second makes that -1 and 500000000.
    nanos += 1'000'000'000;
    --seconds;
  }
  out->set_seconds(seconds);
  out->set_nanos(static_cast<int32_t>(nanos));
}

}  // namespace mq::tf::service
