/*
 * Runs ValidateConfigValues over one small schema and compares the diagnostics it returns with
 * expected ones. Configs are built against that schema's own type, with attributes left null
 * unless a case sets them, so a case states just what matters to it. Check reduces the diagnostics
 * to path and summary in the order returned, and the table tests compare that list whole: a
 * missing, extra or reordered diagnostic fails the case. The longer detail texts are compared
 * separately, where one diagnostic is expected.
 */
#include "framework/validation.h"

#include <gtest/gtest.h>

namespace mq::tf {
namespace {

// Gives each rule under test an attribute of its own: computed, required, not empty, plain
// optional, positive, one of a list, and a nested list with required members. The schema is built
// anew on every call, so Config, Rule and Check each ask for it and get equal ones. Expected
// diagnostics follow the order of these attributes, so moving one can break a case that wants
// several.
Schema TestSchema() {
  return Schema("test", {
                            Attr::String("id", "").Computed(),
                            Attr::Int64("server_id", "").Required(),
                            Attr::String("interface", "").Optional().NotEmpty(),
                            Attr::String("note", "").Optional(),
                            Attr::Int64("osid", "").Optional().Positive("Invalid OS ID"),
                            Attr::String("action", "").Optional().OneOf({"boot", "shutdown"}, "Invalid Power Action"),
                            Attr::NestedList("rules", "",
                                             {
                                                 Attr::String("action", "").Required(),
                                                 Attr::String("port", "").Required(),
                                                 Attr::String("comment", "").Optional(),
                                             })
                                .Optional(),
                        });
}

Value Obj(const Type& t, std::initializer_list<std::pair<const char*, Value>> attrs) {
  // Starting from an object of nulls is what makes an omitted name a null value: Rule({}) has a
  // null action and a null port.
  Value v = Value::NullObject(t);
  for (const auto& [k, a] : attrs) v.set(k, a);
  return v;
}

Value Config(std::initializer_list<std::pair<const char*, Value>> attrs) { return Obj(TestSchema().type(), attrs); }

Value Rule(std::initializer_list<std::pair<const char*, Value>> attrs) {
  // The element type is taken from the schema's own rules attribute, so a rule object matches what
  // the list expects.
  return Obj(TestSchema().type().attribute("rules")->element(), attrs);
}

struct Found {
  std::string path, summary;
  bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* os) { *os << f.path << ": " << f.summary; }

// Flattens the diagnostics to comparable pairs and keeps their order. Severity and path are
// asserted here rather than in the cases, so a warning or a diagnostic without a path fails
// whichever case caused it.
std::vector<Found> Check(const Value& config) {
  std::vector<Found> out;
  for (const auto& d : ValidateConfigValues(TestSchema(), config)) {
    EXPECT_EQ(d.severity, Diagnostic::Severity::Error);
    EXPECT_TRUE(d.path.has_value());
    // A failed EXPECT does not stop the loop, so an absent path needs a fallback here instead of
    // being dereferenced.
    out.push_back({d.path ? d.path->String() : "<none>", d.summary});
  }
  return out;
}

TEST(Validation, RequiredNullsAndEmptySegments) {
  const Value unknown = Value::Unknown();
  const Value null = Value::Null();
  const char* kMissing = "Missing Configuration for Required Attribute";
  const char* kLength = "Invalid Attribute Value Length";
  // Both required members are set, so this rule must yield nothing. Placed at index 0, it also
  // shows that reported indexes count the elements before a bad one, as in rules[1].action.
  const Value ok = Rule({{"action", Value::String("accept")}, {"port", Value::String("22")}});
  struct Case {
    const char* name;
    Value config;
    std::vector<Found> want;
  };
  // Where several diagnostics are wanted they come in schema order, and within rules by index. In
  // the last case server_id is not set, interface is "" and rules[0] has just an action, which
  // gives server_id, interface, rules[0].port, in that order.
  const std::vector<Case> cases = {
      {"everything set",
       Config({{"server_id", Value::Int(1)}, {"interface", Value::String("eth0")}, {"rules", Value::List({ok})}}),
       {}},
      {"top-level required null", Config({}), {{"server_id", kMissing}}},
      {"unknown required is left for apply", Config({{"server_id", unknown}, {"interface", unknown}}), {}},
      {"optional null is fine", Config({{"server_id", Value::Int(1)}, {"note", null}}), {}},
      {"empty text where it must not be",
       Config({{"server_id", Value::Int(1)}, {"interface", Value::String("")}}),
       {{"interface", kLength}}},
      {"empty text elsewhere is fine", Config({{"server_id", Value::Int(1)}, {"note", Value::String("")}}), {}},
      {"nested required nulls, each on its own path",
       Config({{"server_id", Value::Int(1)},
               {"rules", Value::List({ok, Rule({{"port", Value::String("80")}}), Rule({})})}}),
       {{"rules[1].action", kMissing}, {"rules[2].action", kMissing}, {"rules[2].port", kMissing}}},
      {"nested unknown values and an unknown element are not rejected",
       Config({{"server_id", Value::Int(1)},
               {"rules", Value::List({Rule({{"action", unknown}, {"port", Value::String("1")}}), unknown})}}),
       {}},
      {"unknown list is not looked into", Config({{"server_id", Value::Int(1)}, {"rules", unknown}}), {}},
      {"top-level and nested together",
       Config({{"interface", Value::String("")}, {"rules", Value::List({Rule({{"action", Value::String("a")}})})}}),
       {{"server_id", kMissing}, {"interface", kLength}, {"rules[0].port", kMissing}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.config), c.want) << c.name;
}

// The summaries do not carry the path, so its spelling inside the full text is pinned here: the
// list index in brackets, then a dot and the member name.
TEST(Validation, DetailNamesThePathAsUsersKnowIt) {
  Diagnostics d = ValidateConfigValues(TestSchema(),
                                       Config({{"server_id", Value::Int(1)},
                                               {"rules", Value::List({Rule({{"port", Value::String("1")}})})}}));
  // ASSERT rather than EXPECT, since items()[0] is read next and must exist.
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d.items()[0].detail,
            "Must set a configuration value for the rules[0].action attribute as the provider has marked it as "
            "required.\n\nRefer to the provider documentation or contact the provider developers for additional "
            "information about configurable attributes that are required.");
  // NotEmpty reports a length: "" has length 0 against a minimum of 1.
  d = ValidateConfigValues(TestSchema(), Config({{"server_id", Value::Int(1)}, {"interface", Value::String("")}}));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d.items()[0].detail, "Attribute interface string length must be at least 1, got: 0");
}

// Covers the rules declared with Positive and OneOf, and the check that an Int64 holds a whole
// number. The whole-number check wins: -0.5 in osid is both negative and fractional, yet yields
// the conversion error alone. Words must match exactly, so "Boot" is refused where "boot" is
// listed, and so is "". An unknown or null value yields nothing.
TEST(Validation, DeclaredPositiveNumbersAndWords) {
  const Value id = Value::Int(1);
  struct Case {
    const char* name;
    Value config;
    std::vector<Found> want;
    std::string detail;  // of the only diagnostic, when one is wanted
  };
  const std::vector<Case> cases = {
      {"positive and listed",
       Config({{"server_id", id}, {"osid", Value::Int(7)}, {"action", Value::String("boot")}}),
       {},
       ""},
      {"zero",
       Config({{"server_id", id}, {"osid", Value::Int(0)}}),
       {{"osid", "Invalid OS ID"}},
       "osid must be a positive integer."},
      {"negative",
       Config({{"server_id", id}, {"osid", Value::Int(-3)}}),
       {{"osid", "Invalid OS ID"}},
       "osid must be a positive integer."},
      {"unknown and null are left alone",
       Config({{"server_id", id}, {"osid", Value::Unknown()}, {"action", Value::Unknown()}}),
       {},
       ""},
      {"a word outside the list",
       Config({{"server_id", id}, {"action", Value::String("Boot")}}),
       {{"action", "Invalid Power Action"}},
       "action must be one of: boot, shutdown. Got: \"Boot\""},
      {"a fraction where a whole number belongs",
       Config({{"server_id", Value::Float(1.5)}}),
       {{"server_id", "Value Conversion Error"}},
       "An unexpected error was encountered converting the value at server_id: the number 1.5 is not a 64-bit "
       "integer. This is always a bug in the provider; please report it."},
      {"a fraction in a positive attribute is not also reported as not positive",
       Config({{"server_id", id}, {"osid", Value::Float(-0.5)}}),
       {{"osid", "Value Conversion Error"}},
       ""},
      {"the empty word",
       Config({{"server_id", id}, {"action", Value::String("")}}),
       {{"action", "Invalid Power Action"}},
       "action must be one of: boot, shutdown. Got: \"\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check(c.config), c.want) << c.name;
    // An empty detail means the text is not compared: either no diagnostic is wanted or, as in the
    // -0.5 case, path and summary are all that is checked.
    if (c.detail.empty()) continue;
    // Validated a second time because Check drops the detail text.
    Diagnostics d = ValidateConfigValues(TestSchema(), c.config);
    ASSERT_EQ(d.size(), 1u) << c.name;
    EXPECT_EQ(d.items()[0].detail, c.detail) << c.name;
  }
}

}  // namespace
}  // namespace mq::tf
