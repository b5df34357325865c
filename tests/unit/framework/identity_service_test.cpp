// The protocol service's handling of resource identity, driven directly
// with a small resource: which answers carry an identity, import by
// identity, and the identity upgrade.
#include <gtest/gtest.h>

#include "framework/msgpack.h"
#include "framework/server.h"
#include "tfplugin6.grpc.pb.h"

namespace mq::tf {
namespace {

namespace pb = ::tfplugin6;

// A thing with a computed id and a name that replaces it; importable by id.
class Thing final : public Resource, public ResourceWithImportState, public ResourceWithIdentity {
 public:
  void Metadata(const MetadataRequest& req, MetadataResponse& resp) override {
    resp.typeName = req.providerTypeName + "_thing";
  }
  // These two plan rules drive the planned identity cases: UseStateForUnknown keeps the prior id
  // for an update in place, and a changed name forces a replacement, whose id is not known yet.
  Schema GetSchema() override {
    return Schema("", {Attr::Int64("id", "").Computed().UseStateForUnknown(),
                       Attr::String("name", "").Optional().RequiresReplace()});
  }
  // Only id identifies a thing; name stays out because it can change. Version 0 is the version the
  // upgrade test treats as current.
  IdentitySchema GetIdentitySchema() override { return IdentitySchema(0, {Attr::Int64("id", "The id.").Required()}); }
  // Copies the plan and puts 7 in place of the unknown id. No method of this class sets an
  // identity, so the {"id":7} the tests expect has to be taken by the service from the id in the
  // state.
  void Create(const CreateRequest& req, CreateResponse& resp) override {
    Value v = req.plan.raw();
    v.set("id", Value::Int(7));
    resp.state = Data(resp.state.schema(), v);
  }
  // Fills in name only when it is null. The import test expects "name":null, so this also reveals
  // an import that runs Read by itself: the state would then say "from-panel".
  void Read(const ReadRequest& req, ReadResponse& resp) override {
    Value v = req.state.raw();
    if (v.at("name").isNull()) v.set("name", Value::String("from-panel"));
    resp.state = Data(resp.state.schema(), v);
  }
  void Update(const UpdateRequest& req, UpdateResponse& resp) override {}
  void Delete(const DeleteRequest&, DeleteResponse&) override {}
  // Looks only at req.id, and std::stoll throws on text that doesn't start with a number. The
  // import by identity sends no usable id in its request yet expects 9, so the service has to get
  // that value from the identity.
  void ImportState(const ImportStateRequest& req, ImportStateResponse& resp) override {
    resp.diagnostics.Append(resp.state.SetAttributeValue("id", Value::Int(std::stoll(req.id))));
  }
};

// The same thing without an identity.
class Plain final : public Resource, public ResourceWithImportState {
 public:
  void Metadata(const MetadataRequest& req, MetadataResponse& resp) override {
    resp.typeName = req.providerTypeName + "_plain";
  }
  // Import is supported while identity is not, so when an import by identity is refused for this
  // type the missing identity is the reason, not a missing ImportState.
  Schema GetSchema() override { return Schema("", {Attr::Int64("id", "").Computed()}); }
  void Create(const CreateRequest&, CreateResponse&) override {}
  void Read(const ReadRequest&, ReadResponse&) override {}
  void Update(const UpdateRequest&, UpdateResponse&) override {}
  void Delete(const DeleteRequest&, DeleteResponse&) override {}
  void ImportState(const ImportStateRequest&, ImportStateResponse&) override {}
};

class TestProvider final : public Provider {
 public:
  void Metadata(ProviderMetadataResponse& resp) override { resp.typeName = "t"; }
  Schema GetSchema() override { return Schema(); }
  void Configure(const ProviderConfigureRequest&, ProviderConfigureResponse&) override {}
  // One type with an identity and one without, so the tests can check both that an identity is
  // sent and that it is left out.
  std::vector<ResourceFactory> Resources() override {
    return {[] { return std::make_unique<Thing>(); }, [] { return std::make_unique<Plain>(); }};
  }
  std::vector<DataSourceFactory> DataSources() override { return {}; }
};

class IdentityService : public ::testing::Test {
 protected:
  // The service is called in process, with no server or channel. GoogleTest builds a new fixture
  // for each test, so nothing carries over between them.
  IdentityService() : service_(NewProviderService([] { return std::make_unique<TestProvider>(); })) {
    // The factory returns the general grpc::Service, which lacks the protocol's calls; the cast
    // reaches the generated class that declares them. service_ keeps the ownership and svc_ is
    // only a view of it.
    svc_ = dynamic_cast<pb::Provider::Service*>(service_.get());
  }

  static Value Obj(Value id, Value name) { return Value::Object({{"id", std::move(id)}, {"name", std::move(name)}}); }
  static void Put(pb::DynamicValue* dv, const Value& v) { *dv->mutable_msgpack() = msgpack::Encode(v); }
  static Type IdentityType() { return Type::Object({{"id", Type::Number()}}); }
  // An unset protobuf message reads as its default with empty bytes, so an absent identity gives
  // "none" without a separate check. "undecodable" matches no expected value and makes the
  // comparison fail with a readable word.
  static std::string Identity(const pb::ResourceIdentityData& d) {
    if (d.identity_data().msgpack().empty()) return "none";
    auto v = msgpack::Decode(d.identity_data().msgpack(), IdentityType());
    return v ? v->debugString() : "undecodable";
  }
  // Gives one line per diagnostic, whatever its severity, so comparing with "" proves there were
  // none. The expected import errors end in a newline because of the one added here.
  template <class Resp>
  static std::string Errors(const Resp& r) {
    std::string out;
    for (const auto& d : r.diagnostics()) out += d.summary() + ": " + d.detail() + "\n";
    return out;
  }

  std::unique_ptr<grpc::Service> service_;
  pb::Provider::Service* svc_ = nullptr;
};

TEST_F(IdentityService, SchemasListOnlyTypesWithAnIdentity) {
  // Null here would mean that the cast in the fixture failed.
  ASSERT_NE(svc_, nullptr);
  pb::GetResourceIdentitySchemas::Request req;
  pb::GetResourceIdentitySchemas::Response resp;
  // There is no transport and so no ServerContext; the handlers called in these tests have to work
  // with a null one.
  ASSERT_TRUE(svc_->GetResourceIdentitySchemas(nullptr, &req, &resp).ok());
  EXPECT_EQ(Errors(resp), "");
  // Two types are registered, and t_plain must be missing from the map rather than listed with an
  // empty schema.
  ASSERT_EQ(resp.identity_schemas().size(), 1u);
  const auto& s = resp.identity_schemas().at("t_thing");
  EXPECT_EQ(s.version(), 0);
  ASSERT_EQ(s.identity_attributes_size(), 1);
  EXPECT_EQ(s.identity_attributes(0).name(), "id");
  // The type travels as JSON, so the quotes are part of the expected value.
  EXPECT_EQ(s.identity_attributes(0).type(), "\"number\"");
  EXPECT_TRUE(s.identity_attributes(0).required_for_import());
  EXPECT_FALSE(s.identity_attributes(0).optional_for_import());
}

TEST_F(IdentityService, PlannedIdentityOnlyForAnObjectThatStays) {
  struct Case {
    const char* name;
    Value prior, config;
    std::string want;
  };
  // Stands both for a whole object that doesn't exist, as the prior of a create or the config of a
  // destroy, and for an unset attribute.
  const Value none = Value::Null();
  const std::vector<Case> cases = {
      {"create: learnt at apply", none, Obj(none, Value::String("a")), "none"},
      {"in place: the prior id", Obj(Value::Int(7), Value::String("a")), Obj(none, Value::String("a")), "{\"id\":7}"},
      {"replace: learnt at apply", Obj(Value::Int(7), Value::String("a")), Obj(none, Value::String("b")), "none"},
      {"destroy: none", Obj(Value::Int(7), Value::String("a")), none, "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pb::PlanResourceChange::Request req;
    req.set_type_name("t_thing");
    Put(req.mutable_prior_state(), c.prior);
    Put(req.mutable_config(), c.config);
    // The CLI proposes the prior computed values; a replacement's are kept
    // too and left to the planning rules.
    Value proposed = c.config;
    // Runs only when there is both an object before and one after. In the replace case this
    // proposes {"id":7,"name":"b"}, and the planned identity must still be "none", because 7
    // belongs to the object about to go.
    if (!proposed.isNull() && !c.prior.isNull()) proposed.set("id", c.prior.at("id"));
    Put(req.mutable_proposed_new_state(), proposed);
    pb::PlanResourceChange::Response resp;
    ASSERT_TRUE(svc_->PlanResourceChange(nullptr, &req, &resp).ok());
    EXPECT_EQ(Errors(resp), "");
    EXPECT_EQ(Identity(resp.planned_identity()), c.want);
  }
}

TEST_F(IdentityService, ApplyAndReadAnswerWithTheNewIdentity) {
  pb::ApplyResourceChange::Request apply;
  apply.set_type_name("t_thing");
  Put(apply.mutable_prior_state(), Value::Null());
  // The id is unknown as in the plan of a create; Create swaps it for 7, and the identity must
  // follow the applied state, not the plan.
  Put(apply.mutable_planned_state(), Obj(Value::Unknown(), Value::String("a")));
  Put(apply.mutable_config(), Obj(Value::Null(), Value::String("a")));
  pb::ApplyResourceChange::Response applied;
  ASSERT_TRUE(svc_->ApplyResourceChange(nullptr, &apply, &applied).ok());
  EXPECT_EQ(Errors(applied), "");
  EXPECT_EQ(Identity(applied.new_identity()), "{\"id\":7}");

  // A client that sends no identity (Terraform 1.5.7) gets one all the same
  // and may ignore it.
  pb::ReadResource::Request read;
  read.set_type_name("t_thing");
  // The name is set, so Read returns this state unchanged and the identity comes from its id.
  Put(read.mutable_current_state(), Obj(Value::Int(7), Value::String("a")));
  pb::ReadResource::Response r;
  ASSERT_TRUE(svc_->ReadResource(nullptr, &read, &r).ok());
  EXPECT_EQ(Identity(r.new_identity()), "{\"id\":7}");

  // Types without an identity answer without one.
  pb::ReadResource::Request plain;
  plain.set_type_name("t_plain");
  Put(plain.mutable_current_state(), Value::Object({{"id", Value::Int(1)}}));
  pb::ReadResource::Response pr;
  ASSERT_TRUE(svc_->ReadResource(nullptr, &plain, &pr).ok());
  // Checks the field itself, which is stricter than Identity(): a message that is present but
  // empty would also read as "none".
  EXPECT_FALSE(pr.has_new_identity());
}

TEST_F(IdentityService, ImportByIdentityOrByID) {
  struct Case {
    const char* name;
    const char* type;
    std::string id;
    // Unset means the request carries no identity field at all. Value::Null() is different: the
    // field is sent and holds an encoded null, which must be refused with its own message.
    std::optional<Value> identity;
    std::string wantState;  // empty: an error is expected
    std::string wantError;
  };
  const std::vector<Case> cases = {
      {"by identity", "t_thing", "", Value::Object({{"id", Value::Int(9)}}), "{\"id\":9,\"name\":null}", ""},
      {"by id", "t_thing", "9", std::nullopt, "{\"id\":9,\"name\":null}", ""},
      {"identity missing its id", "t_thing", "", Value::Object({{"id", Value::Null()}}), "",
       "Invalid Import Identity: The import identity of t_thing must set id.\n"},
      {"null identity", "t_thing", "", Value::Null(), "",
       "Invalid Import Identity: The import identity of t_thing must be known when importing; it is null.\n"},
      {"type without identity", "t_plain", "", Value::Object({{"id", Value::Int(9)}}), "",
       "Resource Identity Not Supported: The resource type t_plain cannot be imported by identity; import it by its "
       "ID instead.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pb::ImportResourceState::Request req;
    req.set_type_name(c.type);
    req.set_id(c.id);
    if (c.identity) Put(req.mutable_identity()->mutable_identity_data(), *c.identity);
    pb::ImportResourceState::Response resp;
    ASSERT_TRUE(svc_->ImportResourceState(nullptr, &req, &resp).ok());
    if (c.wantState.empty()) {
      EXPECT_EQ(Errors(resp), c.wantError);
      // An import that reports an error must not hand over a resource as well.
      EXPECT_EQ(resp.imported_resources_size(), 0);
      continue;
    }
    EXPECT_EQ(Errors(resp), "");
    ASSERT_EQ(resp.imported_resources_size(), 1);
    const auto& imported = resp.imported_resources(0);
    // The decoding type repeats the attributes of Thing's schema and has to change with it.
    auto state = msgpack::Decode(imported.state().msgpack(),
                                 Type::Object({{"id", Type::Number()}, {"name", Type::String()}}));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->debugString(), c.wantState);
    // Both routes must answer with the identity, also when the client imported by the plain id and
    // sent none.
    EXPECT_EQ(Identity(imported.identity()), "{\"id\":9}");
  }
}

TEST_F(IdentityService, UpgradeReadsVersionZeroAndRefusesNewer) {
  struct Case {
    const char* type;
    int64_t version;
    std::string json;
    std::string want;  // identity, or the error summary
  };
  // The stored identity is JSON. An attribute that the schema no longer has, such as "gone", is
  // dropped and {"id":12} remains. A version above the schema's 0, absent JSON, an id that isn't a
  // number, and a type without an identity are refused.
  const std::vector<Case> cases = {
      {"t_thing", 0, R"({"id":12})", "{\"id\":12}"},
      {"t_thing", 0, R"({"id":12,"gone":true})", "{\"id\":12}"},
      {"t_thing", 1, R"({"id":12})", "Unable to Upgrade Resource Identity"},
      {"t_thing", 0, "", "Unable to Upgrade Resource Identity"},
      {"t_thing", 0, R"({"id":"x"})", "Unable to Upgrade Resource Identity"},
      {"t_plain", 0, R"({"id":12})", "Unable to Upgrade Resource Identity"},
      {"t_nope", 0, R"({"id":12})", "Resource Type Not Found"},
  };
  for (const auto& c : cases) {
    // The JSON is added because several cases share a type name.
    SCOPED_TRACE(std::string(c.type) + " " + c.json);
    pb::UpgradeResourceIdentity::Request req;
    req.set_type_name(c.type);
    req.set_version(c.version);
    req.mutable_raw_identity()->set_json(c.json);
    pb::UpgradeResourceIdentity::Response resp;
    ASSERT_TRUE(svc_->UpgradeResourceIdentity(nullptr, &req, &resp).ok());
    // The response decides which text is compared. A case that should fail but succeeds is still
    // caught, because its identity can't equal an error summary, and the reverse holds too.
    if (resp.diagnostics_size() > 0) {
      EXPECT_EQ(resp.diagnostics(0).summary(), c.want) << Errors(resp);
    } else {
      EXPECT_EQ(Identity(resp.upgraded_identity()), c.want);
    }
  }
}

}  // namespace
}  // namespace mq::tf
