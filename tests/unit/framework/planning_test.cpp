/*
 * Drives PlanChange through a table of prior state, configuration and proposed state, and checks
 * both the planned value and the attributes that force replacement. TestSchema gives the
 * attributes different mixes of planning rules, and Obj and Map build the rows' values. A null
 * prior stands for a create, a null config and proposed value for a destroy. The loop at the end
 * plans each row against the same schema, so a new rule needs a row and perhaps an attribute, not
 * new test code.
 */
#include "framework/planning.h"

#include <gtest/gtest.h>

namespace mq::tf {
namespace {

// host has neither a default nor UseStateForUnknown, so it shows when a plan lets a computed value
// go unknown, while id and name show state being kept. memory is optional but not computed, so
// leaving it out plans null. ipv4 falls back to 1.
Schema TestSchema() {
  return Schema("test", {
                            Attr::String("id", "").Computed().UseStateForUnknown(),
                            Attr::String("name", "").Optional().Computed().UseStateForUnknown(),
                            Attr::String("host", "").Computed(),
                            Attr::Int64("ipv4", "").Optional().Computed().Default(Value::Int(1)),
                            Attr::Int64("memory", "").Optional(),
                            Attr::StringMap("triggers", "").Optional().RequiresReplace(),
                        });
}

// Starts from an object typed by the schema and overwrites the attributes given, so a row names
// just those that matter and the rest are null.
Value Obj(std::initializer_list<std::pair<const char*, Value>> attrs) {
  Value v = Value::NullObject(TestSchema().type());
  for (const auto& [k, a] : attrs) v.set(k, a);
  return v;
}

Value S(const char* s) { return Value::String(s); }
// Elements can only be known strings here; rows that need an unknown element build the
// Value::Object themselves.
Value Map(std::initializer_list<std::pair<const char*, const char*>> kv) {
  Value::Members m;
  for (const auto& [k, v] : kv) m.Emplace(k, Value::String(v));
  return Value::Object(std::move(m));
}

struct PlanCase {
  const char* name;
  Value prior, config, proposed;
  Value planned;
  // Paths as text, compared in order; empty means the change needs no replacement.
  std::vector<std::string> replace;
};

TEST(Planning, FollowsTheFrameworkRules) {
  const Value unknown = Value::Unknown();
  const Value null = Value::Null();
  // triggers is left out and so null, which keeps the replacement rule out of the rows built on
  // this state.
  const Value prior = Obj(
      {{"id", S("1")}, {"name", S("web")}, {"host", S("h1")}, {"ipv4", Value::Int(1)}, {"memory", Value::Int(2048)}});
  // Defaults follow the configuration, not the proposed value: with ipv4 3 in prior and proposed
  // but absent from the config, the plan is 1. State is carried over only where there is some: in
  // the map rows the prior has no name, so name is planned unknown although it has
  // UseStateForUnknown.
  const std::vector<PlanCase> cases = {
      {"create: defaults applied, computed nulls unknown",
       null,
       Obj({{"memory", Value::Int(512)}}),
       Obj({{"memory", Value::Int(512)}}),
       Obj({{"id", unknown},
            {"name", unknown},
            {"host", unknown},
            {"ipv4", Value::Int(1)},
            {"memory", Value::Int(512)}}),
       {}},
      {"create: configured optional+computed kept",
       null,
       Obj({{"name", S("db")}, {"ipv4", Value::Int(3)}}),
       Obj({{"name", S("db")}, {"ipv4", Value::Int(3)}}),
       Obj({{"id", unknown}, {"name", S("db")}, {"host", unknown}, {"ipv4", Value::Int(3)}}),
       {}},
      {"no change: nothing becomes unknown", prior, Obj({{"memory", Value::Int(2048)}}), prior, prior, {}},
      {"update: prior kept where state is used, plain computed unknown",
       prior,
       Obj({{"memory", Value::Int(4096)}}),
       Obj({{"id", S("1")},
            {"name", S("web")},
            {"host", S("h1")},
            {"ipv4", Value::Int(1)},
            {"memory", Value::Int(4096)}}),
       Obj({{"id", S("1")},
            {"name", S("web")},
            {"host", unknown},
            {"ipv4", Value::Int(1)},
            {"memory", Value::Int(4096)}}),
       {}},
      {"update: removing an optional+computed default restores the default",
       Obj({{"id", S("1")}, {"name", S("web")}, {"host", S("h1")}, {"ipv4", Value::Int(3)}}),
       Obj({}),
       Obj({{"id", S("1")}, {"name", S("web")}, {"host", S("h1")}, {"ipv4", Value::Int(3)}}),
       Obj({{"id", S("1")}, {"name", S("web")}, {"host", unknown}, {"ipv4", Value::Int(1)}}),
       {}},
      {"unknown config is not replaced by state",
       prior,
       Obj({{"name", unknown}, {"memory", Value::Int(2048)}}),
       Obj({{"id", S("1")},
            {"name", unknown},
            {"host", S("h1")},
            {"ipv4", Value::Int(1)},
            {"memory", Value::Int(2048)}}),
       Obj({{"id", S("1")},
            {"name", unknown},
            {"host", unknown},
            {"ipv4", Value::Int(1)},
            {"memory", Value::Int(2048)}}),
       {}},
      {"map change requires replacement",
       Obj({{"id", S("1")}, {"triggers", Map({{"a", "1"}})}}),
       Obj({{"triggers", Map({{"a", "2"}})}}),
       Obj({{"id", S("1")}, {"triggers", Map({{"a", "2"}})}}),
       Obj({{"id", S("1")},
            {"name", unknown},
            {"host", unknown},
            {"ipv4", Value::Int(1)},
            {"triggers", Map({{"a", "2"}})}}),
       {"triggers"}},
      {"adding a map requires replacement",
       Obj({{"id", S("1")}, {"ipv4", Value::Int(1)}}),
       Obj({{"triggers", Map({{"a", "1"}})}}),
       Obj({{"id", S("1")}, {"ipv4", Value::Int(1)}, {"triggers", Map({{"a", "1"}})}}),
       Obj({{"id", S("1")},
            {"name", unknown},
            {"host", unknown},
            {"ipv4", Value::Int(1)},
            {"triggers", Map({{"a", "1"}})}}),
       {"triggers"}},
      {"unknown map element counts as a change",
       Obj({{"id", S("1")}, {"ipv4", Value::Int(1)}, {"triggers", Map({{"a", "1"}})}}),
       Obj({{"triggers", Value::Object({{"a", unknown}})}}),
       Obj({{"id", S("1")}, {"ipv4", Value::Int(1)}, {"triggers", Value::Object({{"a", unknown}})}}),
       Obj({{"id", S("1")},
            {"name", unknown},
            {"host", unknown},
            {"ipv4", Value::Int(1)},
            {"triggers", Value::Object({{"a", unknown}})}}),
       {"triggers"}},
      {"create never requires replacement",
       null,
       Obj({{"triggers", Map({{"a", "1"}})}}),
       Obj({{"triggers", Map({{"a", "1"}})}}),
       Obj({{"id", unknown},
            {"name", unknown},
            {"host", unknown},
            {"ipv4", Value::Int(1)},
            {"triggers", Map({{"a", "1"}})}}),
       {}},
      {"destroy passes through", prior, null, null, null, {}},
  };
  const Schema schema = TestSchema();
  for (const auto& c : cases) {
    PlannedChange got = PlanChange(schema, c.prior, c.config, c.proposed);
    // Non-fatal, with the row's name in the message, so one bad row does not hide the others.
    EXPECT_EQ(got.planned, c.planned) << c.name;
    std::vector<std::string> replace;
    replace.reserve(got.requiresReplace.size());
    // A changed map element is reported under the attribute itself: element a going from 1 to 2
    // gives triggers, with no element key.
    for (const auto& p : got.requiresReplace) replace.push_back(p.String());
    EXPECT_EQ(replace, c.replace) << c.name;
  }
}

}  // namespace
}  // namespace mq::tf
