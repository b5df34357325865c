// A model's table is the one place its attributes are declared: the schema,
// reading a value into the model and writing it back all come from it.
#include "framework/model.h"

#include <gtest/gtest.h>

#include <functional>

namespace mq::tf {
namespace {

// Serves as the element of two lists in ThingModel, one configurable and one computed, which is
// why its own flags can't be final.
struct RuleModel {
  String Action;
  String Port;
  static const auto& Fields() {
    using M = RuleModel;
    // Static, so the table is built once, on first use, and the returned reference stays valid.
    // The order of the rows is the order of the attributes: action is nested[0] and port
    // nested[1].
    static const auto fields = tf::Fields(Field("action", &M::Action, "What the rule does.").Required(),
                                          Field("port", &M::Port, "The port.").Optional());
    return fields;
  }
};

// Has a member of each kind the table handles: the four scalars, a list and a map of scalars, and
// lists of another model. The two lists of RuleModel differ only in their rows' flags.
struct ThingModel {
  Int64 ID;
  String Name;
  Float64 Share;
  Bool Enabled;
  List<Int64> Keys;
  Map<String> Triggers;
  List<RuleModel> Rules;
  List<RuleModel> Seen;
  static const auto& Fields() {
    using M = ThingModel;
    // The schema test compares attributes by position, so moving a row here means moving its
    // expectation there.
    static const auto fields = tf::Fields(
        Field("id", &M::ID, "The ID.").Computed().UseStateForUnknown(),
        Field("name", &M::Name, "The name.").Required().NotEmpty(), Field("share", &M::Share, "A share.").Optional(),
        Field("enabled", &M::Enabled, "Whether on.").Optional().Computed().Default(Value::Bool(true)),
        Field("keys", &M::Keys, "Key IDs.").Optional().Positive("Invalid Key"),
        Field("triggers", &M::Triggers, "Triggers.").Optional().RequiresReplace(),
        Field("rules", &M::Rules, "The rules.").Optional(),
        Field("seen", &M::Seen, "The rules the panel reports.").Computed());
    return fields;
  }
};

// Checked at compile time: adding a member to either model without changing its number stops the
// build.
static_assert(detail::MemberCount<ThingModel>() == 8);
static_assert(detail::MemberCount<RuleModel>() == 2);

// The kind follows from the member's C++ type and the flags from the row. Int64 and Float64 show
// why kind and type are both checked: they share the type Number and differ only in kind.
TEST(ModelTable, SchemaKindsAndFlagsComeFromTheTable) {
  const Schema s = SchemaOf<ThingModel>("A thing.");
  EXPECT_TRUE(s.fromModel());
  EXPECT_EQ(s.description(), "A thing.");
  // Asserted first, because the loop below indexes the attributes by the expected positions.
  ASSERT_EQ(s.attributes().size(), 8u);
  struct Want {
    const char* name;
    AttrKind kind;
    Type type;
  };
  // A list of models takes its element type from that model's own table, so both nested lists
  // expect this same object.
  const Type rule = Type::Object({{"action", Type::String()}, {"port", Type::String()}});
  const std::vector<Want> want = {
      {"id", AttrKind::Int64, Type::Number()},
      {"name", AttrKind::String, Type::String()},
      {"share", AttrKind::Float64, Type::Number()},
      {"enabled", AttrKind::Bool, Type::Bool()},
      {"keys", AttrKind::List, Type::List(Type::Number())},
      {"triggers", AttrKind::Map, Type::Map(Type::String())},
      {"rules", AttrKind::NestedList, Type::List(rule)},
      {"seen", AttrKind::NestedList, Type::List(rule)},
  };
  for (size_t i = 0; i < want.size(); i++) {
    const Attr& a = s.attributes()[i];
    EXPECT_EQ(a.name, want[i].name);
    EXPECT_EQ(a.kind, want[i].kind) << a.name;
    EXPECT_TRUE(a.type == want[i].type) << a.name << ": " << a.type.json();
  }
  const Attr* name = s.find("name");
  EXPECT_TRUE(name->required && name->notEmpty && !name->optional);
  EXPECT_EQ(name->description, "The name.");
  EXPECT_TRUE(s.find("id")->useStateForUnknown);
  EXPECT_TRUE(s.find("enabled")->defaultValue.has_value());
  EXPECT_EQ(s.find("keys")->positiveSummary, "Invalid Key");
  EXPECT_TRUE(s.find("triggers")->requiresReplace);
}

// The element table says action is required and port optional. Inside the computed list both flags
// are cleared and computed is set instead, while the descriptions stay.
TEST(ModelTable, ASharedElementIsComputedOnlyInAComputedList) {
  const Schema s = SchemaOf<ThingModel>("A thing.");
  const Attr* rules = s.find("rules");
  ASSERT_EQ(rules->nested.size(), 2u);
  EXPECT_TRUE(rules->nested[0].required);  // configurable: the element's own flags
  EXPECT_TRUE(rules->nested[1].optional);
  const Attr* seen = s.find("seen");
  for (const auto& n : seen->nested) {
    EXPECT_TRUE(n.computed && !n.required && !n.optional) << n.name;
    EXPECT_FALSE(n.description.empty()) << n.name;
  }
}

// Mixes known, unknown and null values, as each state must survive the way to a Value and back.
TEST(ModelTable, ValuesRoundTripThroughTheTable) {
  ThingModel m;
  m.ID = Int64::Known(5);
  m.Name = String::Known("web");
  m.Share = Float64::Known(0.5);
  m.Enabled = Bool::Unknown();
  m.Keys = List<Int64>::Known({Int64::Known(1), Int64::Known(2)});
  m.Triggers = Map<String>::Known({{"a", String::Known("1")}});
  m.Rules = List<RuleModel>::Known({RuleModel{String::Known("accept"), String::Null()}});
  const Value v = ModelToValue(m);
  // Seen was never set; an untouched member is null and is written as null, not left out.
  EXPECT_TRUE(v.at("seen").isNull());
  EXPECT_EQ(v.at("rules").elements()[0].at("action").asString(), "accept");

  ThingModel back;
  Diagnostics d = ValueToModel(v, back);
  ASSERT_FALSE(d.HasError());
  EXPECT_TRUE(back.ID == m.ID && back.Name == m.Name && back.Share == m.Share && back.Enabled == m.Enabled);
  EXPECT_TRUE(back.Keys == m.Keys && back.Triggers == m.Triggers);
  // Asserted before Get, which the next lines use to look inside the list.
  ASSERT_TRUE(back.Rules.IsKnown());
  EXPECT_TRUE(back.Rules.Get()[0].Action == m.Rules.Get()[0].Action);
  EXPECT_TRUE(back.Rules.Get()[0].Port.IsNull());
  EXPECT_TRUE(back.Seen.IsNull());
}

// Spoils one place in a good value and expects the first error to carry the full path to it,
// through list indexes and map keys.
TEST(ModelTable, AValueOfTheWrongKindNamesItsPath) {
  ThingModel m;
  m.Rules = List<RuleModel>::Known(
      {RuleModel{String::Known("accept"), String::Null()}, RuleModel{String::Known("drop"), String::Null()}});
  m.Triggers = Map<String>::Known({{"a", String::Known("x")}});
  const Value good = ModelToValue(m);
  struct Case {
    const char* name;
    std::function<void(Value&)> spoil;
    Path want;
  };
  const std::vector<Case> cases = {
      {"an attribute of a list element",
       [](Value& v) {
         // This is a copy, so the changed list has to be set back into the value. The second
         // element is spoiled so that the path must show index 1 and not merely the first.
         Value::Elements rules = v.at("rules").elements();
         rules[1].set("port", Value::Int(22));
         v.set("rules", Value::List(rules));
       },
       Path::Root("rules").Index(1).Attr("port")},
      {"a map element",
       [](Value& v) {
         v.set("triggers", Value::Object({{"a", Value::Bool(true)}}));
       },
       Path::Root("triggers").Key("a")},
      {"a top-level attribute", [](Value& v) { v.set("name", Value::Int(1)); }, Path::Root("name")},
  };
  for (const auto& c : cases) {
    // Each case spoils its own copy, so one case's damage can't reach the next.
    Value v = good;
    c.spoil(v);
    ThingModel back;
    Diagnostics d = ValueToModel(v, back);
    ASSERT_TRUE(d.HasError()) << c.name;
    ASSERT_TRUE(d.items()[0].path.has_value()) << c.name;
    EXPECT_EQ(d.items()[0].path->String(), c.want.String()) << c.name;
  }
}

// A state the provider hands over must have exactly its schema's
// attributes; each one missing or foreign is named.
TEST(ModelTable, AStateOfOtherAttributesThanTheSchemasIsRefused) {
  const Schema s = SchemaOf<RuleModel>("A rule.");
  const Value good = ModelToValue(RuleModel{String::Known("accept"), String::Null()});
  struct Case {
    const char* name;
    std::function<void(Value&)> spoil;
    std::vector<std::string> want;  // what each error names
  };
  const std::vector<Case> cases = {
      {"as the schema", [](Value&) {}, {}},
      {"one missing", [](Value& v) { v.members().Erase("port"); }, {"attribute port is missing"}},
      {"one foreign", [](Value& v) { v.set("zone", Value::Null()); }, {"attribute zone is not in the schema"}},
      // As many members as attributes, but not the same ones.
      {"one in place of another",
       [](Value& v) {
         v.members().Erase("action");
         v.set("zone", Value::Null());
       },
       {"attribute action is missing", "attribute zone is not in the schema"}},
  };
  for (const auto& c : cases) {
    Value v = good;
    c.spoil(v);
    // Holds a pointer to the schema, so s must outlive it. It starts out null, which differs from
    // every state tried here.
    Data data(&s, Value::Null());
    Diagnostics d = data.SetValue(v);
    // One error for each wrong attribute: swapping action for zone gives two, the missing one
    // first.
    ASSERT_EQ(d.items().size(), c.want.size()) << c.name;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_NE(d.items()[i].detail.find(c.want[i]), std::string::npos) << c.name << ": " << d.items()[i].detail;
    }
    // A refused state must not be stored: the data equals v only in the case that expects no
    // errors.
    EXPECT_EQ(data.raw() == v, c.want.empty()) << c.name;
  }
}

}  // namespace
}  // namespace mq::tf
