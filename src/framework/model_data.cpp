// The members of Data (framework/model.h) that write values: the whole
// object or one attribute, checked against the schema.
#include "framework/model.h"

namespace mq::tf {
namespace {

void SchemaMismatch(Diagnostics& d, const std::string& what) {
  d.AddError("Provider Model Mismatch", "The provider's model does not match its schema: " + what +
                                            ". This is always a bug in the provider; "
                                            "please report it.");
}

}  // namespace

// With no schema, or for a null value, nothing is checked and the value is stored as given.
// Otherwise both loops run to the end, so one call reports every missing and every extra
// attribute, and on an error value_ stays as it was.
Diagnostics Data::SetValue(Value v) {
  Diagnostics d;
  if (schema_ != nullptr && !v.isNull()) {
    if (v.kind() != Value::Kind::Mapping) {
      SchemaMismatch(d, "the value is not an object");
      return d;
    }
    for (const auto& a : schema_->attributes()) {
      if (v.members().find(a.name) == v.members().end()) SchemaMismatch(d, "attribute " + a.name + " is missing");
    }
    for (const auto& [name, _] : v.members()) {
      if (schema_->find(name) == nullptr) SchemaMismatch(d, "attribute " + name + " is not in the schema");
    }
    if (d.HasError()) return d;
  }
  value_ = std::move(v);
  return d;
}

Diagnostics Data::SetAttributeValue(const std::string& name, Value v) {
  Diagnostics d;
  if (schema_ != nullptr && schema_->find(name) == nullptr) {
    SchemaMismatch(d, "attribute " + name + " is not in the schema");
    return d;
  }
  // Setting a member needs a mapping, so a null or other value is replaced by an object first and
  // whatever it held is dropped. An existing mapping keeps its other attributes, which are not
  // checked again here.
  if (value_.kind() != Value::Kind::Mapping) {
    value_ = schema_ != nullptr ? Value::NullObject(schema_->type()) : Value::Object({});
  }
  value_.set(name, std::move(v));
  return d;
}

}  // namespace mq::tf
