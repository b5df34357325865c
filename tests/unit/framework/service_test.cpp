// The protocol service's handlers, one table per call, driven in-process
// with a small provider whose types do what each case asks: succeed, fail,
// throw, or leave their answer incomplete. No CLI, no connection.
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/msgpack.h"
#include "framework/resource.h"
#include "framework/server.h"
#include "tfplugin6.grpc.pb.h"

namespace mq::tf {
namespace {

namespace pb = ::tfplugin6;

// What the test types do in the current case.
enum class Does { Succeed, Fail, Throw, LeaveNoState, LeaveUnknowns, RemoveIt };
// The cases fill this with designated initializers, which C++ requires to follow declaration
// order. All fields default to Succeed, so a row states just the one step that goes differently.
struct Script {
  Does configure = Does::Succeed;
  Does create = Does::Succeed;
  Does read = Does::Succeed;
  Does update = Does::Succeed;
  Does remove = Does::Succeed;
  Does import = Does::Succeed;
  Does readData = Does::Succeed;
};
// The service builds the provider's types itself through factories, so a test has no instance to
// configure; this one shared object carries the row's wishes to them. It has no lock. Metadata and
// GetSchema below do not read it, so what they answer does not depend on the script.
Script& CurrentScript() {
  static Script s;
  return s;
}

// size has no UseStateForUnknown, so a change elsewhere makes an unconfigured size unknown, while
// id keeps its old value. The tests also decode the service's answers with this schema's type, so
// a change here reaches the expected values as well.
Schema ItemSchema() {
  return Schema("An item.", {Attr::Int64("id", "The id.").Computed().UseStateForUnknown(),
                             Attr::String("name", "The name.").Required().RequiresReplace(),
                             Attr::Int64("size", "The size.").Optional().Computed()});
}
// Takes whole Values so that a row can put null or unknown in any place; the overload below is for
// rows where everything is known.
Value Item(Value id, Value name, Value size) {
  return Value::Object({{"id", std::move(id)}, {"name", std::move(name)}, {"size", std::move(size)}});
}
Value Item(int64_t id, const char* name, int64_t size) {
  return Item(Value::Int(id), Value::String(name), Value::Int(size));
}

// Fail only records an error and returns, so the caller runs on and must decide what to do with
// its state; Throw leaves the caller at once. The other values pass through silently and are left
// to the method that knows them. The summary, such as "create failed", is what the tables compare.
void Act(Does what, Diagnostics& diags, const char* op) {
  if (what == Does::Fail) diags.AddError(std::string(op) + " failed", "the panel said no");
  if (what == Does::Throw) throw std::runtime_error(std::string(op) + " threw");
}

// Operations run Act first, so a scripted throw comes before any state is touched. What they then
// leave in resp.state is what the service has to turn into an answer.
class ItemResource final : public Resource, public ResourceWithImportState, public ResourceWithValidateConfig {
 public:
  void Metadata(const MetadataRequest& req, MetadataResponse& resp) override {
    resp.typeName = req.providerTypeName + "_item";
  }
  Schema GetSchema() override { return ItemSchema(); }
  void Configure(const ConfigureRequest&, ConfigureResponse& resp) override {
    Act(CurrentScript().configure, resp.diagnostics, "configure");
  }
  void ValidateConfig(const ValidateConfigRequest& req, ValidateConfigResponse& resp) override {
    // Depends on size alone, so it can fire together with the schema's complaint about a missing
    // name.
    if (req.config.raw().at("size") == Value::Int(13)) resp.diagnostics.AddError("Unlucky Size", "13 is refused.");
  }
  void Create(const CreateRequest& req, CreateResponse& resp) override {
    // With Fail the method goes on after the error and still saves a state with id 7: the create
    // failed after the object came into being, and the service must not lose it.
    Act(CurrentScript().create, resp.diagnostics, "create");
    // Leaves the response state as the service handed it over, with no error; the table expects
    // that to come back as Missing Resource State After Create.
    if (CurrentScript().create == Does::LeaveNoState) return;
    // Copied from the plan, so a size planned as unknown stays unknown in the saved state.
    Value v = req.plan.raw();
    v.set("id", Value::Int(7));
    // Created, but its size could not be read back.
    if (CurrentScript().create == Does::LeaveUnknowns) resp.diagnostics.AddError("create half done", "size unknown");
    resp.state = Data(resp.state.schema(), v);
  }
  void Read(const ReadRequest& req, ReadResponse& resp) override {
    Act(CurrentScript().read, resp.diagnostics, "read");
    // No error here: an object that is gone is a normal answer, sent as a null state.
    if (CurrentScript().read == Does::RemoveIt) return resp.state.RemoveResource();
    if (CurrentScript().read != Does::Succeed) return;
    Value v = req.state.raw();
    v.set("size", Value::Int(3));
    resp.state = Data(resp.state.schema(), v);
  }
  void Update(const UpdateRequest& req, UpdateResponse& resp) override {
    Act(CurrentScript().update, resp.diagnostics, "update");
    // The state has to be removed explicitly: leaving it alone, as the Fail case does, yields the
    // prior state instead of a missing one.
    if (CurrentScript().update == Does::LeaveNoState) resp.state.RemoveResource();
    if (CurrentScript().update == Does::LeaveUnknowns) {
      resp.diagnostics.AddError("update half done", "size unknown");
      resp.state = Data(resp.state.schema(), req.plan.raw());
    }
    if (CurrentScript().update == Does::Succeed) resp.state = Data(resp.state.schema(), req.plan.raw());
  }
  void Delete(const DeleteRequest&, DeleteResponse& resp) override {
    // Does not touch the state. The service answers null after a return without errors and keeps
    // the prior state after an error or a throw.
    Act(CurrentScript().remove, resp.diagnostics, "delete");
  }
  void ImportState(const ImportStateRequest& req, ImportStateResponse& resp) override {
    Act(CurrentScript().import, resp.diagnostics, "import");
    // With LeaveNoState neither an error nor an attribute is set, which the service has to notice
    // by itself. On success the text "42" becomes the number 42; stoll throws on text that does
    // not start with a number.
    if (CurrentScript().import == Does::Succeed)
      resp.diagnostics.Append(resp.state.SetAttributeValue("id", Value::Int(std::stoll(req.id))));
  }
};

// Not importable, no checks of its own.
class Plain final : public Resource {
 public:
  void Metadata(const MetadataRequest& req, MetadataResponse& resp) override {
    resp.typeName = req.providerTypeName + "_plain";
  }
  Schema GetSchema() override { return Schema("", {Attr::Int64("id", "").Computed()}); }
  // The operations do nothing, as the tests use this type just for its listing and for the refusal
  // to import it.
  void Create(const CreateRequest&, CreateResponse&) override {}
  void Read(const ReadRequest&, ReadResponse&) override {}
  void Update(const UpdateRequest&, UpdateResponse&) override {}
  void Delete(const DeleteRequest&, DeleteResponse&) override {}
};

Schema LookSchema() {
  return Schema("A lookup.", {Attr::String("name", "The name.").Required().NotEmpty(),
                              Attr::String("found", "What was found.").Computed()});
}
class Look final : public DataSource {
 public:
  void Metadata(const MetadataRequest& req, MetadataResponse& resp) override {
    resp.typeName = req.providerTypeName + "_look";
  }
  Schema GetSchema() override { return LookSchema(); }
  void Configure(const ConfigureRequest&, ConfigureResponse& resp) override {
    Act(CurrentScript().configure, resp.diagnostics, "configure");
  }
  void Read(const DataSourceReadRequest& req, DataSourceReadResponse& resp) override {
    // A scripted Fail does not stop the method, so the state below is filled in even then; the
    // table expects the service to send none.
    Act(CurrentScript().readData, resp.diagnostics, "look");
    Value v = req.config.raw();
    // An empty name still gives a value, "found " with its trailing space, which shows that the
    // read ran.
    v.set("found", Value::String("found " + v.at("name").asString()));
    resp.state = Data(resp.state.schema(), v);
  }
};

// Its Configure looks at the endpoint rather than the script; scripted configure failures come
// from the resource and the data source instead. An endpoint left null passes.
class TestProvider final : public Provider {
 public:
  void Metadata(ProviderMetadataResponse& resp) override { resp.typeName = "t"; }
  Schema GetSchema() override { return Schema("", {Attr::String("endpoint", "").Optional().NotEmpty()}); }
  void Configure(const ProviderConfigureRequest& req, ProviderConfigureResponse& resp) override {
    if (req.config.raw().at("endpoint") == Value::String("down")) {
      resp.diagnostics.AddError("Unreachable Panel", "down");
    }
  }
  std::vector<ResourceFactory> Resources() override {
    return {[] { return std::make_unique<ItemResource>(); }, [] { return std::make_unique<Plain>(); }};
  }
  std::vector<DataSourceFactory> DataSources() override {
    return {[] { return std::make_unique<Look>(); }};
  }
};

// What a call answered: the error summaries and the state, compared whole so
// that a failure shows both.
struct Answer {
  std::vector<std::string> errors;
  Value state;
  // Compares the errors in order and then the state, so an extra error fails a row even when the
  // state is right.
  bool operator==(const Answer&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Answer;
// without it a failure would print raw bytes.
void PrintTo(const Answer& a, std::ostream* os) {
  *os << "state " << a.state.debugString() << ", errors [";
  for (size_t i = 0; i < a.errors.size(); i++) *os << (i ? ", " : "") << '"' << a.errors[i] << '"';
  *os << "]";
}

// Works on any response message with a diagnostics list, whatever the call. Warnings are skipped,
// so a test does not see them.
template <class Resp>
std::vector<std::string> Errors(const Resp& resp) {
  std::vector<std::string> out;
  for (const auto& d : resp.diagnostics()) {
    if (d.severity() == pb::Diagnostic::ERROR) out.push_back(d.summary());
  }
  return out;
}
// Keeps three answers apart: a message without msgpack bytes is unknown, an encoded null is null,
// and bytes that do not fit the type become a string. That string equals no expected state, so the
// row fails with a readable text.
Value Decoded(const pb::DynamicValue& dv, const Type& type) {
  if (dv.msgpack().empty()) return Value::Unknown();  // no value at all: neither null nor an object
  auto v = msgpack::Decode(dv.msgpack(), type);
  return v ? *v : Value::String("undecodable");
}
void Put(pb::DynamicValue* dv, const Value& v) { *dv->mutable_msgpack() = msgpack::Encode(v); }

// Holds a service that gathers its types at the first call, and lets the tests call its handlers
// as plain functions with a null server context.
class Service : public ::testing::Test {
 protected:
  Service() : service_(NewProviderService([] { return std::make_unique<TestProvider>(); })) {
    // Borrowed from service_ and valid as long as it is. The cast yields null if the object is not
    // the generated service class.
    svc_ = dynamic_cast<pb::Provider::Service*>(service_.get());
    // Reset here and in the destructor, since the script is static and would carry a failure into
    // the next test.
    CurrentScript() = Script{};
  }
  ~Service() override { CurrentScript() = Script{}; }

  std::unique_ptr<grpc::Service> service_;
  pb::Provider::Service* svc_ = nullptr;
};

const Value kNull = Value::Null();
// As a whole expected state this means that the answer held no state at all, matching Decoded;
// inside an Item it means an attribute not known yet.
const Value kUnknown = Value::Unknown();

TEST_F(Service, MetadataListsEveryTypeByItsFullName) {
  pb::ProviderMetadata::Request req;
  pb::ProviderMetadata::Response resp;
  // An ok status is expected even in the failure rows of later tests, because the service reports
  // provider errors as diagnostics and not as a failed call.
  ASSERT_TRUE(svc_->GetMetadata(nullptr, &req, &resp).ok());
  std::vector<std::string> names;
  for (const auto& r : resp.resources()) names.push_back(r.type_name());
  for (const auto& d : resp.data_sources()) names.push_back("data." + d.type_name());
  EXPECT_EQ(names, (std::vector<std::string>{"t_item", "t_plain", "data.t_look"}));
  EXPECT_TRUE(resp.server_capabilities().plan_destroy());
  EXPECT_TRUE(resp.server_capabilities().get_provider_schema_optional());
}

// Prepared on a thread of the service's own, the types answer as they do
// when gathered at the first call; a provider whose types cannot be
// gathered reports it at that call rather than ending the process.
TEST(PreparedService, AnswersAsOnFirstCallAndReportsWhatFailed) {
  // Names itself properly and throws only when asked for its resources, so the failure falls in
  // the gathering of types.
  struct Failing final : public Provider {
    void Metadata(ProviderMetadataResponse& resp) override { resp.typeName = "t"; }
    Schema GetSchema() override { return Schema("", {}); }
    void Configure(const ProviderConfigureRequest&, ProviderConfigureResponse&) override {}
    std::vector<ResourceFactory> Resources() override { throw std::runtime_error("no resources today"); }
    std::vector<DataSourceFactory> DataSources() override { return {}; }
  };
  auto metadata = [](grpc::Service& service) {
    pb::ProviderMetadata::Request req;
    pb::ProviderMetadata::Response resp;
    EXPECT_TRUE(dynamic_cast<pb::Provider::Service&>(service).GetMetadata(nullptr, &req, &resp).ok());
    std::vector<std::string> out = Errors(resp);
    for (const auto& r : resp.resources()) out.push_back(r.type_name());
    for (const auto& d : resp.data_sources()) out.push_back("data." + d.type_name());
    return out;
  };
  auto lazy = NewProviderService([] { return std::make_unique<TestProvider>(); });
  auto prepared = NewProviderService([] { return std::make_unique<TestProvider>(); }, Preparation::kInBackground);
  EXPECT_EQ(metadata(*prepared), metadata(*lazy));
  // Checked against fixed names too, as two services that both list nothing would also be equal.
  EXPECT_EQ(metadata(*prepared), (std::vector<std::string>{"t_item", "t_plain", "data.t_look"}));

  auto failing = NewProviderService([] { return std::make_unique<Failing>(); }, Preparation::kInBackground);
  EXPECT_EQ(metadata(*failing), (std::vector<std::string>{"Internal Provider Error"}));
  // Made and dropped before its thread is done: the service waits for it.
  for (int i = 0; i < 20; ++i)
    NewProviderService([] { return std::make_unique<TestProvider>(); }, Preparation::kInBackground);
}

// The schema's checks belong to validation: the empty endpoint is refused there, while
// ConfigureProvider hands it to the provider, which accepts it.
TEST_F(Service, ProviderConfigurationIsCheckedAndItsFailureReported) {
  struct Case {
    const char* name;
    // A string here is a marker and is never encoded; it makes the loop send bytes that cannot be
    // decoded.
    Value config;
    std::vector<std::string> validateErrors, configureErrors;
  };
  const std::vector<Case> cases = {
      {"fine", Value::Object({{"endpoint", Value::String("x")}}), {}, {}},
      {"empty endpoint", Value::Object({{"endpoint", Value::String("")}}), {"Invalid Attribute Value Length"}, {}},
      {"provider refuses", Value::Object({{"endpoint", Value::String("down")}}), {}, {"Unreachable Panel"}},
      {"not an object", Value::String("x"), {"Unable to Read Request Data"}, {"Unable to Read Request Data"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pb::ValidateProviderConfig::Request vreq;
    pb::ValidateProviderConfig::Response vresp;
    pb::ConfigureProvider::Request creq;
    pb::ConfigureProvider::Response cresp;
    if (c.config.kind() == Value::Kind::String) {
      vreq.mutable_config()->set_msgpack("\xc1");  // never valid msgpack
      creq.mutable_config()->set_msgpack("\xc1");
    } else {
      Put(vreq.mutable_config(), c.config);
      Put(creq.mutable_config(), c.config);
    }
    ASSERT_TRUE(svc_->ValidateProviderConfig(nullptr, &vreq, &vresp).ok());
    EXPECT_EQ(Errors(vresp), c.validateErrors);
    ASSERT_TRUE(svc_->ConfigureProvider(nullptr, &creq, &cresp).ok());
    EXPECT_EQ(Errors(cresp), c.configureErrors);
  }
}

// A missing name does not stop the type's own check: a null name with size 13 gives two errors,
// the schema's first.
TEST_F(Service, ValidateResourceConfigReportsTheSchemasAndTheTypesChecksTogether) {
  struct Case {
    const char* name;
    std::string type;
    Value config;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"fine", "t_item", Item(kNull, Value::String("a"), kNull), {}},
      {"the type's own check", "t_item", Item(kNull, Value::String("a"), Value::Int(13)), {"Unlucky Size"}},
      {"both at once",
       "t_item",
       Item(kNull, kNull, Value::Int(13)),
       {"Missing Configuration for Required Attribute", "Unlucky Size"}},
      {"unknown type", "t_nope", Item(kNull, Value::String("a"), kNull), {"Resource Type Not Found"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pb::ValidateResourceConfig::Request req;
    req.set_type_name(c.type);
    Put(req.mutable_config(), c.config);
    pb::ValidateResourceConfig::Response resp;
    ASSERT_TRUE(svc_->ValidateResourceConfig(nullptr, &req, &resp).ok());
    EXPECT_EQ(Errors(resp), c.want);
  }
}

TEST_F(Service, UpgradeResourceStateReadsJSONWithTheCurrentSchema) {
  struct Case {
    const char* name;
    // An empty flatmap leaves the field unset; otherwise it is the one key put in the map.
    std::string json, flatmap;
    Answer want;
  };
  // "seven" is not a number, so the stored JSON cannot be read as the Int64 id; the row expects an
  // error and no state. Nothing stored is different: that answers a null state without an error.
  const std::vector<Case> cases = {
      {"stored state", R"({"id":7,"name":"a","size":3})", "", {{}, Item(7, "a", 3)}},
      {"nothing stored", "", "", {{}, kNull}},
      {"legacy flat state", "", "id", {{"Unable to Upgrade Resource State"}, kUnknown}},
      {"state of another schema",
       R"({"id":"seven"})",
       "",
       {{"Unable to Read Previously Saved State for UpgradeResourceState"}, kUnknown}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pb::UpgradeResourceState::Request req;
    req.set_type_name("t_item");
    req.mutable_raw_state()->set_json(c.json);
    if (!c.flatmap.empty()) (*req.mutable_raw_state()->mutable_flatmap())[c.flatmap] = "7";
    pb::UpgradeResourceState::Response resp;
    ASSERT_TRUE(svc_->UpgradeResourceState(nullptr, &req, &resp).ok());
    EXPECT_EQ((Answer{Errors(resp), Decoded(resp.upgraded_state(), ItemSchema().type())}), c.want);
  }
}

TEST_F(Service, ReadResourceAnswersWithThePriorStateUnlessReadSucceeds) {
  const Value prior = Item(7, "a", 1);
  struct Case {
    const char* name;
    Script script;
    Answer want;
  };
  const std::vector<Case> cases = {
      {"read", {.read = Does::Succeed}, {{}, Item(7, "a", 3)}},
      {"gone", {.read = Does::RemoveIt}, {{}, kNull}},
      {"fails", {.read = Does::Fail}, {{"read failed"}, prior}},
      {"throws", {.read = Does::Throw}, {{"Internal Provider Error"}, prior}},
      {"refuses the provider data", {.configure = Does::Fail}, {{"configure failed"}, prior}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentScript() = c.script;
    pb::ReadResource::Request req;
    req.set_type_name("t_item");
    // Private data must survive failed reads too, hence the check in every row below.
    req.set_private_("kept");
    Put(req.mutable_current_state(), prior);
    pb::ReadResource::Response resp;
    ASSERT_TRUE(svc_->ReadResource(nullptr, &req, &resp).ok());
    EXPECT_EQ((Answer{Errors(resp), Decoded(resp.new_state(), ItemSchema().type())}), c.want);
    EXPECT_EQ(resp.private_(), "kept");
  }
}

TEST_F(Service, PlanResourceChangeFollowsTheSchemasRules) {
  struct Case {
    const char* name;
    Value prior, config, proposed;
    Value wantPlanned;
    std::vector<std::string> wantReplace;
  };
  const Value some = Item(7, "a", 3);
  // In the replace row size is proposed as 3 from the state but not configured, so the changed
  // name makes it unknown; id stays 7 by UseStateForUnknown. With nothing changed, the same
  // unconfigured size stays 3.
  const std::vector<Case> cases = {
      {"create",
       kNull,
       Item(kNull, Value::String("a"), kNull),
       Item(kNull, Value::String("a"), kNull),
       Item(kUnknown, Value::String("a"), kUnknown),
       {}},
      {"no change", some, Item(kNull, Value::String("a"), kNull), some, some, {}},
      {"in place",
       some,
       Item(kNull, Value::String("a"), Value::Int(5)),
       Item(Value::Int(7), Value::String("a"), Value::Int(5)),
       Item(7, "a", 5),
       {}},
      {"replace",
       some,
       Item(kNull, Value::String("b"), kNull),
       Item(Value::Int(7), Value::String("b"), Value::Int(3)),
       // The CLI then plans the replacement's create anew, from a null prior.
       Item(Value::Int(7), Value::String("b"), kUnknown),
       {"name"}},
      {"destroy", some, kNull, kNull, kNull, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pb::PlanResourceChange::Request req;
    req.set_type_name("t_item");
    req.set_prior_private("kept");
    Put(req.mutable_prior_state(), c.prior);
    Put(req.mutable_config(), c.config);
    Put(req.mutable_proposed_new_state(), c.proposed);
    pb::PlanResourceChange::Response resp;
    ASSERT_TRUE(svc_->PlanResourceChange(nullptr, &req, &resp).ok());
    EXPECT_EQ((Answer{Errors(resp), Decoded(resp.planned_state(), ItemSchema().type())}),
              (Answer{{}, c.wantPlanned}));
    std::vector<std::string> replace;
    // Takes the first step alone, enough for the schema's top-level attributes; a path into a
    // nested value would lose its tail.
    for (const auto& p : resp.requires_replace()) replace.push_back(p.steps(0).attribute_name());
    EXPECT_EQ(replace, c.wantReplace);
    EXPECT_EQ(resp.planned_private(), "kept");
  }
}

TEST_F(Service, ApplyResourceChangeSavesWhatReallyHappened) {
  const Value config = Item(kNull, Value::String("a"), kNull);
  const Value prior = Item(7, "a", 1);
  const Value planCreate = Item(kUnknown, Value::String("a"), kUnknown);
  const Value planUpdate = Item(Value::Int(7), Value::String("a"), kUnknown);
  struct Case {
    const char* name;
    Script script;
    Value prior, planned;
    Answer want;
  };
  // The unknown size is treated by outcome: without an error it is sent back as it is, with an
  // error it is saved as null. A failed create still keeps id 7, so the object stays tracked. A
  // throw leaves no new state to save, so the prior one returns, which is null for a create.
  const std::vector<Case> cases = {
      {"create", {}, kNull, planCreate, {{}, Item(Value::Int(7), Value::String("a"), kUnknown)}},
      {"create fails",
       {.create = Does::Fail},
       kNull,
       planCreate,
       {{"create failed"}, Item(Value::Int(7), Value::String("a"), kNull)}},
      {"create half done: unknowns saved as null",
       {.create = Does::LeaveUnknowns},
       kNull,
       planCreate,
       {{"create half done"}, Item(Value::Int(7), Value::String("a"), kNull)}},
      {"create saves nothing",
       {.create = Does::LeaveNoState},
       kNull,
       planCreate,
       {{"Missing Resource State After Create"}, kNull}},
      {"create throws", {.create = Does::Throw}, kNull, planCreate, {{"Internal Provider Error"}, kNull}},
      {"update", {}, prior, planUpdate, {{}, planUpdate}},
      {"update fails: the prior state stays", {.update = Does::Fail}, prior, planUpdate, {{"update failed"}, prior}},
      {"update half done",
       {.update = Does::LeaveUnknowns},
       prior,
       planUpdate,
       {{"update half done"}, Item(Value::Int(7), Value::String("a"), kNull)}},
      {"update saves nothing",
       {.update = Does::LeaveNoState},
       prior,
       planUpdate,
       {{"Missing Resource State After Update"}, kNull}},
      {"delete", {}, prior, kNull, {{}, kNull}},
      {"delete fails: the object stays", {.remove = Does::Fail}, prior, kNull, {{"delete failed"}, prior}},
      {"delete throws: the object stays",
       {.remove = Does::Throw},
       prior,
       kNull,
       {{"Internal Provider Error"}, prior}},
      {"provider data refused", {.configure = Does::Fail}, prior, kNull, {{"configure failed"}, prior}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentScript() = c.script;
    pb::ApplyResourceChange::Request req;
    req.set_type_name("t_item");
    req.set_planned_private("kept");
    Put(req.mutable_prior_state(), c.prior);
    Put(req.mutable_planned_state(), c.planned);
    // A null plan is a delete, and a delete has no configuration either.
    Put(req.mutable_config(), c.planned.isNull() ? kNull : config);
    pb::ApplyResourceChange::Response resp;
    ASSERT_TRUE(svc_->ApplyResourceChange(nullptr, &req, &resp).ok());
    EXPECT_EQ((Answer{Errors(resp), Decoded(resp.new_state(), ItemSchema().type())}), c.want);
    EXPECT_EQ(resp.private_(), "kept");
  }
}

TEST_F(Service, ImportResourceStateNeedsAnImporterAndSomeAttribute) {
  struct Case {
    const char* name;
    std::string type;
    Script script;
    Answer want;
  };
  const std::vector<Case> cases = {
      {"imported", "t_item", {}, {{}, Item(Value::Int(42), kNull, kNull)}},
      {"import fails", "t_item", {.import = Does::Fail}, {{"import failed"}, kUnknown}},
      {"import sets nothing",
       "t_item",
       {.import = Does::LeaveNoState},
       {{"Missing Resource Import State"}, kUnknown}},
      {"not importable", "t_plain", {}, {{"Resource Import Not Implemented"}, kUnknown}},
      {"unknown type", "t_nope", {}, {{"Resource Type Not Found"}, kUnknown}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentScript() = c.script;
    pb::ImportResourceState::Request req;
    req.set_type_name(c.type);
    // Becomes the number 42 as id in the imported state; name and size stay null, as the importer
    // sets nothing else.
    req.set_id("42");
    pb::ImportResourceState::Response resp;
    ASSERT_TRUE(svc_->ImportResourceState(nullptr, &req, &resp).ok());
    // Stays unknown when nothing is imported, which is what the failing rows expect.
    Answer got{Errors(resp), kUnknown};
    if (resp.imported_resources_size() > 0) {
      ASSERT_EQ(resp.imported_resources_size(), 1);
      EXPECT_EQ(resp.imported_resources(0).type_name(), c.type);
      got.state = Decoded(resp.imported_resources(0).state(), ItemSchema().type());
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST_F(Service, DataSourceCallsCheckTheConfigurationAndAnswerTheState) {
  struct Case {
    const char* name;
    std::string type;
    Script script;
    std::string nameValue;
    std::vector<std::string> wantValidate;
    Answer wantRead;
  };
  auto found = [](const char* n, const char* f) {
    return Value::Object({{"name", Value::String(n)}, {"found", Value::String(f)}});
  };
  // Reading does not repeat the schema's checks: the empty name fails validation, yet
  // ReadDataSource still answers with a state. A refused provider configuration shows up in the
  // read and not in validation.
  const std::vector<Case> cases = {
      {"found", "t_look", {}, "x", {}, {{}, found("x", "found x")}},
      {"empty name", "t_look", {}, "", {"Invalid Attribute Value Length"}, {{}, found("", "found ")}},
      {"lookup fails", "t_look", {.readData = Does::Fail}, "x", {}, {{"look failed"}, kUnknown}},
      {"lookup throws", "t_look", {.readData = Does::Throw}, "x", {}, {{"Internal Provider Error"}, kUnknown}},
      {"provider data refused", "t_look", {.configure = Does::Fail}, "x", {}, {{"configure failed"}, kUnknown}},
      {"unknown type", "t_nope", {}, "x", {"Data Source Type Not Found"}, {{"Data Source Type Not Found"}, kUnknown}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentScript() = c.script;
    const Value config = Value::Object({{"name", Value::String(c.nameValue)}, {"found", kNull}});
    pb::ValidateDataResourceConfig::Request vreq;
    vreq.set_type_name(c.type);
    Put(vreq.mutable_config(), config);
    pb::ValidateDataResourceConfig::Response vresp;
    ASSERT_TRUE(svc_->ValidateDataResourceConfig(nullptr, &vreq, &vresp).ok());
    EXPECT_EQ(Errors(vresp), c.wantValidate);

    pb::ReadDataSource::Request req;
    req.set_type_name(c.type);
    Put(req.mutable_config(), config);
    pb::ReadDataSource::Response resp;
    ASSERT_TRUE(svc_->ReadDataSource(nullptr, &req, &resp).ok());
    EXPECT_EQ((Answer{Errors(resp), Decoded(resp.state(), LookSchema().type())}), c.wantRead);
  }
}

}  // namespace
}  // namespace mq::tf
