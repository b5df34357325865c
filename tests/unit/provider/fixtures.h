// Helpers the in-process provider tests share: configuration objects built
// from a schema, ValidateConfig run on them, and the Configure check every
// resource and data source type goes through.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/validation.h"
#include "provider/constructors.h"

namespace mq::provider::fixtures {

using Factory = std::function<std::unique_ptr<tf::Resource>()>;

inline tf::Value Int(int64_t i) { return tf::Value::Int(i); }
inline tf::Value Str(std::string s) { return tf::Value::String(std::move(s)); }

// An object of every top-level attribute of `schema`: the value in `set`, or
// null where `set` leaves it out.
inline tf::Value Object(const tf::Schema& schema, const std::map<std::string, tf::Value>& set) {
  tf::Value::Members members;
  for (const auto& a : schema.attributes()) {
    auto it = set.find(a.name);
    members.Emplace(a.name, it == set.end() ? tf::Value::Null() : it->second);
  }
  return tf::Value::Object(std::move(members));
}

// What validating the configuration `set` of a new resource runs: the
// schema's declared checks, then the resource's own ValidateConfig where it
// has one. "path: summary: detail" per diagnostic, in order.
inline std::vector<std::string> Validate(const Factory& make, const std::map<std::string, tf::Value>& set) {
  auto resource = make();
  tf::Schema schema = resource->GetSchema();
  const tf::Value config = Object(schema, set);
  tf::Diagnostics diags = tf::ValidateConfigValues(schema, config);
  if (auto* validator = dynamic_cast<tf::ResourceWithValidateConfig*>(resource.get())) {
    tf::ValidateConfigRequest req{tf::Data(&schema, config)};
    tf::ValidateConfigResponse resp;
    validator->ValidateConfig(req, resp);
    diags.Append(resp.diagnostics);
  }
  std::vector<std::string> out;
  for (const auto& d : diags) {
    out.push_back((d.path ? d.path->String() : std::string("<none>")) + ": " + d.summary + ": " + d.detail);
  }
  return out;
}

// One configuration of a table of validation cases and the diagnostics it
// must give, as Validate writes them.
struct ValidateCase {
  const char* name;
  Factory make;
  std::map<std::string, tf::Value> config;
  std::vector<std::string> want;
};

// Checks every case with `validate` (Validate, or a filter over it).
inline void ExpectValidateCases(
    const std::vector<ValidateCase>& cases,
    const std::function<std::vector<std::string>(const Factory&, const std::map<std::string, tf::Value>&)>& validate =
        Validate) {
  for (const auto& c : cases) EXPECT_EQ(validate(c.make, c.config), c.want) << c.name;
}

// A resource or data source reports `typeName`, accepts being configured
// without provider data, and answers provider data that is not the client
// (`wrong`) with exactly one diagnostic, `summary` and `detail`.
template <class Type>
void ExpectTypeNameAndConfigure(Type& type, const std::string& typeName, const tf::ProviderData& wrong,
                                const std::string& summary, const std::string& detail) {
  SCOPED_TRACE(typeName);
  tf::MetadataResponse meta;
  type.Metadata(tf::MetadataRequest{"marquellon"}, meta);
  EXPECT_EQ(meta.typeName, typeName);

  tf::ConfigureResponse none;
  type.Configure(tf::ConfigureRequest{}, none);
  EXPECT_TRUE(none.diagnostics.empty());

  tf::ConfigureResponse answer;
  type.Configure(tf::ConfigureRequest{wrong}, answer);
  ASSERT_EQ(answer.diagnostics.size(), 1u);
  EXPECT_EQ(answer.diagnostics.items()[0].summary, summary);
  EXPECT_EQ(answer.diagnostics.items()[0].detail, detail);
}

}  // namespace mq::provider::fixtures
