#include "framework/validation.h"

namespace mq::tf {
namespace {

void Check(const std::vector<Attr>& attrs, const Value& object, const Path& at, Diagnostics& diags) {
  if (object.kind() != Value::Kind::Mapping) return;
  for (const auto& a : attrs) {
    const Path path = at.Attr(a.name);
    const Value& v = object.at(a.name);
    if (a.required && v.isNull()) {
      diags.AddAttributeError(path, "Missing Configuration for Required Attribute",
                              "Must set a configuration value for the " + path.String() +
                                  " attribute as the provider has marked it as required.\n\n"
                                  "Refer to the provider documentation or contact the provider developers for "
                                  "additional information about configurable attributes that are required.");
      continue;
    }
    if (a.notEmpty && v.kind() == Value::Kind::String && v.asString().empty()) {
      diags.AddAttributeError(path, "Invalid Attribute Value Length",
                              "Attribute " + path.String() + " string length must be at least 1, got: 0");
      continue;
    }
    if (a.kind == AttrKind::NestedList && v.kind() == Value::Kind::Collection) {
      int64_t i = 0;
      for (const auto& element : v.elements()) Check(a.nested, element, path.Index(i++), diags);
    }
  }
}

}  // namespace

Diagnostics ValidateConfigValues(const Schema& schema, const Value& config) {
  Diagnostics diags;
  Check(schema.attributes(), config, Path(), diags);
  return diags;
}

}  // namespace mq::tf
