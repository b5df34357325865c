/*
 * Walks a configuration alongside the schema's attributes and collects errors, each tied to a
 * path, instead of stopping at the first one. The public function starts the walk at the root
 * path, and nested lists enter the same check again with an index added to the path. An attribute
 * reports at most one error of its own, because each failed check moves on to the next attribute.
 */
#include "framework/validation.h"

#include "support/message_format.h"

namespace mq::tf {
namespace {

void Check(const std::vector<Attr>& attrs, const Value& object, const Path& at, Diagnostics& diags) {
  // A null or unknown object has no attributes to look at, so a required attribute inside it is
  // not reported as missing.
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
    // The tests on kind here and below let null and unknown values through, so an optional
    // attribute left out is not an error.
    if (a.notEmpty && v.kind() == Value::Kind::String && v.asString().empty()) {
      diags.AddAttributeError(path, "Invalid Attribute Value Length",
                              "Attribute " + path.String() + " string length must be at least 1, got: 0");
      continue;
    }
    // A whole number is all an Int64 attribute can hold: anything else would
    // fail when a model is read from the configuration, so say it now.
    if (a.kind == AttrKind::Int64 && v.kind() == Value::Kind::Number && !v.asNumber().fitsInt64()) {
      diags.AddAttributeError(
          path, "Value Conversion Error",
          "An unexpected error was encountered converting the value at " + path.String() + ": the number " +
              v.asNumber().text() +
              " is not a 64-bit integer. This is always a bug in the provider; please report it.");
      continue;
    }
    // asInt is only asked once fitsInt64 holds. 0 is refused and 1 is accepted.
    if (a.positiveSummary && v.kind() == Value::Kind::Number && v.asNumber().fitsInt64() &&
        v.asNumber().asInt() <= 0) {
      diags.AddAttributeError(path, *a.positiveSummary, a.name + " must be a positive integer.");
      continue;
    }
    if (!a.oneOf.empty() && v.kind() == Value::Kind::String) {
      bool found = false;
      for (const auto& w : a.oneOf) found = found || v.asString() == w;
      if (!found) {
        std::string words;
        for (const auto& w : a.oneOf) words += (words.empty() ? "" : ", ") + w;
        diags.AddAttributeError(path, a.oneOfSummary,
                                a.name + " must be one of: " + words +
                                    ". Got: " + message_format::Quote(v.asString()));
      }
      continue;
    }
    if (a.kind == AttrKind::NestedList && v.kind() == Value::Kind::Collection) {
      int64_t i = 0;
      // The second element is checked under index 1, so its errors name the element as well as the
      // attribute.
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
