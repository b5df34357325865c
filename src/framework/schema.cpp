/*
 * Builds the attribute lists and object types behind provider schemas and resource identities, and
 * renders and compares attribute paths. Each Attr factory pairs an AttrKind with the Type its
 * values have, and ObjectTypeOf turns a list of attributes into one object type, which Schema and
 * IdentitySchema work out once, at construction. FromRows derives an identity from a resource's
 * attributes, Problems checks it against the finished resource schema, and Of then cuts identity
 * values out of states.
 */
#include "framework/schema.h"

#include "framework/diagnostics.h"

namespace mq::tf {

Attr Attr::String(std::string n, std::string d) {
  return Attr(std::move(n), std::move(d), AttrKind::String, Type::String());
}
Attr Attr::Int64(std::string n, std::string d) {
  return Attr(std::move(n), std::move(d), AttrKind::Int64, Type::Number());
}
// Shares Type::Number with Int64, so only the kind tells the two apart; a comparison of types sees
// no difference.
Attr Attr::Float64(std::string n, std::string d) {
  return Attr(std::move(n), std::move(d), AttrKind::Float64, Type::Number());
}
Attr Attr::Bool(std::string n, std::string d) {
  return Attr(std::move(n), std::move(d), AttrKind::Bool, Type::Bool());
}
Attr Attr::List(std::string n, std::string d, Type element) {
  return Attr(std::move(n), std::move(d), AttrKind::List, Type::List(std::move(element)));
}
Attr Attr::StringMap(std::string n, std::string d) {
  return Attr(std::move(n), std::move(d), AttrKind::Map, Type::Map(Type::String()));
}
Attr Attr::NestedList(std::string n, std::string d, std::vector<Attr> attributes) {
  // The object type is built while `attributes` is still filled; the move on the next line must
  // stay after it.
  Attr a(std::move(n), std::move(d), AttrKind::NestedList, Type::List(ObjectTypeOf(attributes)));
  a.nested = std::move(attributes);
  return a;
}

namespace detail {
void AppendAttr(std::vector<Attr>& out, const Attr& a) { out.push_back(a); }
}  // namespace detail

Type ObjectTypeOf(const std::vector<Attr>& attributes) {
  Type::Attributes types;
  types.reserve(attributes.size());
  for (const auto& a : attributes) types.emplace_back(a.name, a.type);
  return Type::Object(std::move(types));
}

// type_ is computed from attributes_ and not from the parameter, which has been moved from by
// then. This relies on attributes_ being declared before type_.
Schema::Schema(std::string description, std::vector<Attr> attributes)
    : description_(std::move(description)), attributes_(std::move(attributes)), type_(ObjectTypeOf(attributes_)) {}

// The pointer leads into attributes_ and lives as long as the schema; null means no such name.
const Attr* Schema::find(std::string_view name) const {
  for (const auto& a : attributes_) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

IdentitySchema::IdentitySchema(int64_t version, std::vector<Attr> attributes)
    : version_(version), attributes_(std::move(attributes)), type_(ObjectTypeOf(attributes_)) {}

Value IdentitySchema::Of(const Value& state) const {
  // Neither a null nor an unknown state has members to read.
  if (state.isNull() || state.isUnknown()) return state;
  Value::Members m;
  m.Reserve(attributes_.size());
  // Members are copied as they stand and may be unknown, so callers check containsUnknown.
  for (const auto& a : attributes_) m.Emplace(a.name, state.at(a.name));
  return Value::Object(std::move(m));
}

IdentitySchema IdentitySchema::FromRows(int64_t version, const std::vector<Attr>& resource,
                                        std::initializer_list<Row> rows) {
  std::vector<Attr> attributes;
  attributes.reserve(rows.size());
  for (const auto& row : rows) {
    const Attr* found = nullptr;
    for (const auto& a : resource) {
      if (a.name == row.name) found = &a;
    }
    if (found == nullptr) {
      // Gives the attribute a type so that the identity can still be built; Problems then finds no
      // resource attribute of that name.
      attributes.push_back(Attr::String(row.name, row.description.value_or("")).Required());
      continue;
    }
    std::string description = row.description.value_or(found->description);
    // Building anew from the kind drops flags such as computed or optional. A copied optional flag
    // beside Required would trip the last check in Problems.
    switch (found->kind) {
      case AttrKind::String: attributes.push_back(Attr::String(row.name, std::move(description))); break;
      case AttrKind::Int64: attributes.push_back(Attr::Int64(row.name, std::move(description))); break;
      case AttrKind::Float64: attributes.push_back(Attr::Float64(row.name, std::move(description))); break;
      case AttrKind::Bool: attributes.push_back(Attr::Bool(row.name, std::move(description))); break;
      default:
        // Not primitive: kept as it is, for Problems to report.
        attributes.push_back(*found);
        attributes.back().description = std::move(description);
        break;
    }
    attributes.back().Required();
  }
  return {version, std::move(attributes)};
}

// The first three checks exclude one another, but the flag check is separate, so one attribute can
// give two messages.
std::vector<std::string> IdentitySchema::Problems(const Schema& resource) const {
  std::vector<std::string> out;
  for (const auto& a : attributes_) {
    const Attr* r = resource.find(a.name);
    if (r == nullptr) {
      out.push_back("identity attribute " + a.name + " is not an attribute of the resource");
    } else if (!(r->type == a.type)) {
      out.push_back("identity attribute " + a.name + " is of type " + a.type.json() + ", the resource's of " +
                    r->type.json());
    } else if (!a.type.isPrimitive()) {
      out.push_back("identity attribute " + a.name + " is not of a primitive type");
    }
    // Equal flags mean that both or neither are set.
    if (a.required == a.optional) {
      out.push_back("identity attribute " + a.name + " must be either required or optional for import");
    }
  }
  return out;
}

// Attribute "rules", index 0 and attribute "port" give rules[0].port; the dot is left out at the
// start.
std::string Path::String() const {
  std::string out;
  for (const auto& s : steps_) {
    switch (s.kind) {
      case Step::Attribute:
        if (!out.empty()) out += '.';
        out += s.name;
        break;
      case Step::Index: out += "[" + std::to_string(s.index) + "]"; break;
      case Step::Key: out += "[\"" + s.name + "\"]"; break;
    }
  }
  return out;
}

bool Path::operator==(const Path& o) const {
  if (steps_.size() != o.steps_.size()) return false;
  for (size_t i = 0; i < steps_.size(); ++i) {
    const auto& a = steps_[i];
    const auto& b = o.steps_[i];
    // Name and index are compared whatever the kind, so equal steps must also agree in the field
    // their kind does not use.
    if (a.kind != b.kind || a.name != b.name || a.index != b.index) return false;
  }
  return true;
}

}  // namespace mq::tf
