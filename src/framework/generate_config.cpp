/*
 * Walks the schema's attributes and the state together, AttributeConfig and ConfigOf calling each
 * other for nested lists, and builds a new value.
 */
#include "framework/generate_config.h"

namespace mq::tf {
namespace {

Value ConfigOf(const std::vector<Attr>& attributes, const Value& object);

Value AttributeConfig(const Attr& a, const Value& v) {
  if (a.computed && !a.optional) return Value::Null();
  if (a.defaultValue && v == *a.defaultValue) return Value::Null();
  // Only a known list has elements to rebuild; any other value is passed on as it is.
  if (a.kind == AttrKind::NestedList && v.isKnown()) {
    Value::Elements elements;
    for (const auto& e : v.elements()) elements.push_back(ConfigOf(a.nested, e));
    return Value::List(std::move(elements));
  }
  return v;
}

Value ConfigOf(const std::vector<Attr>& attributes, const Value& object) {
  // Without a known object there are no members to look up.
  if (!object.isKnown()) return object;
  Value::Members members;
  members.Reserve(attributes.size());
  for (const auto& a : attributes) members.Emplace(a.name, AttributeConfig(a, object.at(a.name)));
  return Value::Object(std::move(members));
}

}  // namespace

Value ConfigFromState(const Schema& schema, const Value& state) {
  if (state.isNull()) return Value::NullObject(schema.type());
  return ConfigOf(schema.attributes(), state);
}

}  // namespace mq::tf
