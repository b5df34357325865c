// Every type's schema is its model's table: each attribute is declared once,
// beside its member, so a schema cannot drift from the model that reads and
// writes it. (A member without its row does not build at all.)
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "framework/resource.h"
#include "provider/provider.h"

namespace mq::provider {
namespace {

struct NamedSchema {
  std::string type;
  tf::Schema schema;
};

template <class T>
std::string TypeName(T& t) {
  tf::MetadataResponse m;
  t.Metadata({"marquellon"}, m);
  return m.typeName;
}

std::vector<NamedSchema> AllSchemas() {
  auto p = New("test")();
  std::vector<NamedSchema> out;
  out.push_back({"provider", p->GetSchema()});
  for (auto& f : p->Resources()) {
    auto r = f();
    out.push_back({TypeName(*r), r->GetSchema()});
  }
  for (auto& f : p->DataSources()) {
    auto d = f();
    out.push_back({"data." + TypeName(*d), d->GetSchema()});
  }
  for (auto& f : p->EphemeralResources()) {
    auto e = f();
    out.push_back({"ephemeral." + TypeName(*e), e->GetSchema()});
  }
  for (auto& f : p->ListResources()) {
    auto l = f();
    out.push_back({"list." + TypeName(*l), l->GetSchema()});
  }
  for (auto& f : p->Actions()) {
    auto a = f();
    out.push_back({"action." + TypeName(*a), a->GetSchema()});
  }
  return out;
}

bool IsSnakeCase(const std::string& name) {
  if (name.empty() || !std::islower(static_cast<unsigned char>(name.front()))) return false;
  for (char c : name) {
    if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) && c != '_') {
      return false;
    }
  }
  return true;
}

// What is wrong with one level of attributes, nested levels included.
void Check(const std::string& where, const std::vector<tf::Attr>& attrs, std::vector<std::string>& problems) {
  std::set<std::string> seen;
  for (const auto& a : attrs) {
    const std::string at = where + "." + a.name;
    if (!seen.insert(a.name).second) problems.push_back(at + ": declared twice");
    if (!IsSnakeCase(a.name)) problems.push_back(at + ": not a snake_case name");
    if (a.description.empty()) problems.push_back(at + ": no description");
    if (a.required + a.optional + a.computed == 0)
      problems.push_back(at + ": neither required, optional nor computed");
    if (a.required && (a.optional || a.computed)) problems.push_back(at + ": required and also optional or computed");
    if (a.defaultValue && !a.computed) problems.push_back(at + ": a default needs computed");
    if (a.positiveSummary && a.kind != tf::AttrKind::Int64) problems.push_back(at + ": positive on a non-number");
    if (!a.oneOf.empty() && a.kind != tf::AttrKind::String) problems.push_back(at + ": one-of on a non-string");
    Check(at, a.nested, problems);
  }
}

TEST(ModelTables, EveryTypeDeclaresItsAttributesOnceInItsModel) {
  const auto all = AllSchemas();
  // The provider block and one schema per type it registers, each type
  // name once.
  auto p = New("test")();
  EXPECT_EQ(all.size(), 1 + p->Resources().size() + p->DataSources().size() + p->EphemeralResources().size() +
                            p->ListResources().size() + p->Actions().size());
  EXPECT_GT(p->Resources().size(), 0u);
  EXPECT_GT(p->DataSources().size(), 0u);
  std::set<std::string> names;
  for (const auto& named : all) EXPECT_TRUE(names.insert(named.type).second) << named.type << " registered twice";
  std::vector<std::string> problems;
  for (const auto& [type, schema] : all) {
    if (!schema.fromModel()) problems.push_back(type + ": schema not made from its model's table");
    if (schema.description().empty()) problems.push_back(type + ": no description");
    if (schema.attributes().empty()) problems.push_back(type + ": no attributes");
    Check(type, schema.attributes(), problems);
  }
  for (const auto& p : problems) ADD_FAILURE() << p;
}

// A list that only the provider fills has elements nobody can configure, even
// when the element's table (shared with a resource) marks rows required.
TEST(ModelTables, ComputedListsHaveComputedOnlyElements) {
  for (const auto& [type, schema] : AllSchemas()) {
    for (const auto& a : schema.attributes()) {
      if (a.kind != tf::AttrKind::NestedList || !a.computed || a.optional || a.required) continue;
      for (const auto& n : a.nested) {
        EXPECT_TRUE(n.computed && !n.required && !n.optional) << type << "." << a.name << "." << n.name;
      }
    }
  }
}

// What a list resource finds is imported as the resource of its name, by
// identity; an action's schema is all configuration.
TEST(ModelTables, ListResourcesNameImportableTypesAndActionsHoldOnlyConfiguration) {
  auto p = New("test")();
  std::set<std::string> importable;
  for (auto& f : p->Resources()) {
    auto r = f();
    if (dynamic_cast<tf::ResourceWithIdentity*>(r.get()) && dynamic_cast<tf::ResourceWithImportState*>(r.get())) {
      importable.insert(TypeName(*r));
    }
  }
  for (auto& f : p->ListResources()) {
    auto l = f();
    EXPECT_TRUE(importable.count(TypeName(*l))) << TypeName(*l);
  }
  for (auto& f : p->Actions()) {
    auto a = f();
    const tf::Schema schema = a->GetSchema();
    for (const auto& attr : schema.attributes()) {
      EXPECT_FALSE(attr.computed || attr.defaultValue || attr.requiresReplace) << TypeName(*a) << "." << attr.name;
    }
  }
}

}  // namespace
}  // namespace mq::provider
