// Schemas of the provider, its resources and data sources.
//
// Attributes are declared with a small builder:
//
//   tf::Attr::Int64("id", "The server ID.").Computed().UseStateForUnknown()
//   tf::Attr::StringMap("triggers", "...").Optional().RequiresReplace()
//   tf::Attr::NestedList("rules", "...", {tf::Attr::String("port", "...").Required()})
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "framework/value.h"

namespace mq::tf {

// The kind of a model field, which fixes how values convert.
enum class AttrKind { String, Int64, Float64, Bool, List, Map, NestedList };

class Attr {
 public:
  static Attr String(std::string name, std::string description);
  static Attr Int64(std::string name, std::string description);
  static Attr Float64(std::string name, std::string description);
  static Attr Bool(std::string name, std::string description);
  static Attr List(std::string name, std::string description, Type element);
  static Attr StringMap(std::string name, std::string description);
  static Attr NestedList(std::string name, std::string description, std::vector<Attr> attributes);

  Attr& Required() {
    required = true;
    return *this;
  }
  Attr& Optional() {
    optional = true;
    return *this;
  }
  Attr& Computed() {
    computed = true;
    return *this;
  }
  Attr& Sensitive() {
    sensitive = true;
    return *this;
  }
  // The value planned when the configuration leaves the attribute out.
  Attr& Default(Value v) {
    defaultValue = std::move(v);
    return *this;
  }
  // Keeps the prior-state value while the plan would leave it unknown.
  Attr& UseStateForUnknown() {
    useStateForUnknown = true;
    return *this;
  }
  // A change of the value replaces the resource.
  Attr& RequiresReplace() {
    requiresReplace = true;
    return *this;
  }
  // A string that must not be empty where it is known (checked at
  // validation, as the Go framework's length-at-least-1 validator does).
  Attr& NotEmpty() {
    notEmpty = true;
    return *this;
  }
  // A number that must be 1 or more where it is known: anything less adds
  // `summary` with "<name> must be a positive integer." on its path.
  Attr& Positive(std::string summary) {
    positiveSummary = std::move(summary);
    return *this;
  }
  // A string that must be one of `words` where it is known: another adds
  // `summary` with "<name> must be one of: a, b, c. Got: "x"" on its path.
  Attr& OneOf(std::vector<std::string> words, std::string summary) {
    oneOf = std::move(words);
    oneOfSummary = std::move(summary);
    return *this;
  }

  std::string name;
  std::string description;
  AttrKind kind = AttrKind::String;
  Type type = Type::String();
  bool required = false;
  bool optional = false;
  bool computed = false;
  bool sensitive = false;
  std::optional<Value> defaultValue;
  bool useStateForUnknown = false;
  bool requiresReplace = false;
  bool notEmpty = false;
  std::optional<std::string> positiveSummary;
  std::vector<std::string> oneOf;
  std::string oneOfSummary;
  std::vector<Attr> nested;  // attributes of the objects of a NestedList

 private:
  Attr(std::string n, std::string d, AttrKind k, Type t)
      : name(std::move(n)), description(std::move(d)), kind(k), type(std::move(t)) {}
};

class Schema {
 public:
  Schema() : type_(Type::Object({})) {}
  Schema(std::string description, std::vector<Attr> attributes);
  // Marks a schema made from a model's table (SchemaOf).
  struct FromModel {};
  Schema(std::string description, std::vector<Attr> attributes, FromModel)
      : Schema(std::move(description), std::move(attributes)) {
    fromModel_ = true;
  }
  // Whether the attributes are exactly a model's table.
  bool fromModel() const { return fromModel_; }

  const std::string& description() const { return description_; }
  const std::vector<Attr>& attributes() const { return attributes_; }
  const Attr* find(std::string_view name) const;
  // The object type of values of this schema.
  const Type& type() const { return type_; }

 private:
  std::string description_;
  std::vector<Attr> attributes_;
  Type type_;
  bool fromModel_ = false;
};

// The object type of a list of nested attributes.
Type ObjectTypeOf(const std::vector<Attr>& attributes);

// The identity of a resource type: a versioned object of a few primitive
// attributes that names one object in the panel for as long as it exists,
// declared beside the resource schema:
//
//   tf::IdentitySchema(0, {tf::Attr::Int64("id", "The server ID.").Required()})
//
// Every identity attribute mirrors the resource attribute of the same name
// and type: the framework reads the identity out of each state it returns and
// seeds the state of an import by identity from it, so a resource writes no
// identity code of its own. Required() marks an attribute an import by
// identity must give, Optional() one it may leave out.
class IdentitySchema {
 public:
  IdentitySchema() : type_(Type::Object({})) {}
  IdentitySchema(int64_t version, std::vector<Attr> attributes);

  // One identity attribute named after a row of the resource's table: it
  // takes the row's kind and, unless it gives its own, the row's
  // description. Every such attribute is Required.
  struct Row {
    // Implicit, so that a row is listed by its name alone.
    Row(const char* name) : name(name) {}
    Row(const char* name, const char* description) : name(name), description(description) {}
    std::string name;
    std::optional<std::string> description;
  };
  // The identity of the rows `rows` of `resource` (the attributes of a
  // model's table: see IdentityOf). A name that is no row gives an
  // attribute that Problems reports.
  static IdentitySchema FromRows(int64_t version, const std::vector<Attr>& resource, std::initializer_list<Row> rows);

  int64_t version() const { return version_; }
  const std::vector<Attr>& attributes() const { return attributes_; }
  const Type& type() const { return type_; }

  // The identity of a state value of the resource: its mirrored attributes;
  // null for a null state.
  Value Of(const Value& state) const;
  // What is wrong with this identity against its resource schema (an
  // attribute the resource lacks, of another type, not primitive); empty
  // when nothing is.
  std::vector<std::string> Problems(const Schema& resource) const;

 private:
  int64_t version_ = 0;
  std::vector<Attr> attributes_;
  Type type_;
};

}  // namespace mq::tf
