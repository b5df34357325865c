// The protocol service's list resources, actions and generated
// configuration, over a real in-process gRPC channel (the list and the
// invocation are server streams), against a small provider.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/generate_config.h"
#include "framework/msgpack.h"
#include "framework/resource.h"
#include "framework/server.h"
#include "tfplugin6.grpc.pb.h"

namespace mq::tf {
namespace {

namespace pb = ::tfplugin6;

// Used both by Box and by the test that decodes whole objects, so the two ends agree on the
// attributes. The default of 1 for size differs from what Read writes for boxes 2 and 3, which
// lets a test tell a read value from a default.
Schema BoxSchema() {
  return Schema("A box.", {Attr::Int64("id", "The id.").Computed().UseStateForUnknown(),
                           Attr::String("name", "The name.").Required(),
                           Attr::Int64("size", "The size.").Optional().Computed().Default(Value::Int(1)),
                           Attr::String("note", "A note.").Optional()});
}

// What the boxes' Read and the list do, set by each test.
struct World {
  // The highest id the list reaches. Ids start at 1 unless min says otherwise, so 3 gives boxes 1,
  // 2 and 3.
  int64_t boxes = 3;
  std::set<int64_t> gone;  // Read removes these
  // Compared with id - 1, so it counts sent boxes only when the list starts at 1. The default of
  // -1 matches no id from 1 up.
  int64_t failAfter = -1;  // the list fails once it has sent this many
  bool listThrows = false;
  int reads = 0;
  std::vector<std::string> invoked;  // actions run, with their target
};
// The factories build the resources and actions out of a test's reach, so this one instance is how
// a test steers them and sees what they did. No lock guards it: a test sets it before a call and
// looks at it after the stream has been drained.
World& TheWorld() {
  static World w;
  return w;
}

// The managed resource behind the list. Create, Update and Delete do nothing because the tests
// reach it only for its schemas and its Read.
class Box final : public Resource, public ResourceWithIdentity {
 public:
  void Metadata(const MetadataRequest& req, MetadataResponse& resp) override {
    resp.typeName = req.providerTypeName + "_box";
  }
  Schema GetSchema() override { return BoxSchema(); }
  // The id alone identifies a box, and BoxList sends an identity of this same shape. Read can
  // therefore work from a state in which nothing but the id is known.
  IdentitySchema GetIdentitySchema() override { return IdentitySchema(0, {Attr::Int64("id", "The id.").Required()}); }
  void Create(const CreateRequest&, CreateResponse&) override {}
  // Derives the name and size from the id, so a test can predict the object: id 3 becomes "box 3"
  // with size 3. The state must already carry a known id.
  void Read(const ReadRequest& req, ReadResponse& resp) override {
    // Counted before the check for a removed box, so a Read that finds nothing counts too.
    TheWorld().reads++;
    const int64_t id = req.state.raw().at("id").asNumber().asInt();
    if (TheWorld().gone.count(id)) return resp.state.RemoveResource();
    // Starting from a copy of the state keeps the id and leaves note as it came, which is null for
    // a listed box.
    Value v = req.state.raw();
    v.set("name", Value::String("box " + std::to_string(id)));
    v.set("size", Value::Int(id));
    resp.state = Data(resp.state.schema(), v);
  }
  void Update(const UpdateRequest&, UpdateResponse&) override {}
  void Delete(const DeleteRequest&, DeleteResponse&) override {}
};

// Takes the type name of Box, t_box, which ties each listed identity to the resource whose Read
// can fill in the whole object.
class BoxList final : public ListResource {
 public:
  void Metadata(const MetadataRequest& req, MetadataResponse& resp) override {
    resp.typeName = req.providerTypeName + "_box";
  }
  Schema GetSchema() override { return Schema("Boxes.", {Attr::Int64("min", "The first id.").Optional()}); }
  // Sends the boxes in rising id order, from min up to the World's count. With three boxes and min
  // 3 it sends just one; a min above the count sends none and is no error.
  void List(const ListRequest& req, ListStream& stream, ListResponse& resp) override {
    // Thrown before anything is sent, so the stream holds nothing but the error the service makes
    // of the exception.
    if (TheWorld().listThrows) throw std::runtime_error("the list broke");
    const Value& min = req.config.raw().at("min");
    // A null min means no filter, so the ids start at 1.
    for (int64_t id = min.isNull() ? 1 : min.asNumber().asInt(); id <= TheWorld().boxes; ++id) {
      // Checked before the send. With failAfter 1, id 1 passes since 1 is not 0 and is sent; id 2
      // matches and ends the list with an error.
      if (TheWorld().failAfter == id - 1) {
        resp.diagnostics.AddError("Error Listing Boxes", "the panel failed");
        return;
      }
      // Each entry is an identity and a display name, without the rest of the box. A false from
      // Send ends the loop early, with no diagnostic.
      if (!stream.Send({{{"id", Value::Int(id)}}, "box " + std::to_string(id)})) return;
    }
  }
};

// Fails in a different place for each of three ids: 0 breaks the schema's Positive rule, 13 is
// refused by ValidateConfig and 99 fails inside Invoke. A test can so tell by the summary which
// layer spoke.
class Kick final : public Action, public ActionWithValidateConfig {
 public:
  void Metadata(const MetadataRequest& req, MetadataResponse& resp) override {
    resp.typeName = req.providerTypeName + "_kick";
  }
  Schema GetSchema() override {
    return Schema("Kicks a box.", {Attr::Int64("id", "The box.").Required().Positive("Invalid Box ID")});
  }
  void ValidateConfig(const ValidateConfigRequest& req, ValidateConfigResponse& resp) override {
    // Comparing whole values, without taking the number out first, lets an unknown id through: it
    // does not equal 13.
    if (req.config.raw().at("id") == Value::Int(13)) resp.diagnostics.AddError("Unlucky Box", "13 is refused.");
  }
  // Reports progress before it can fail, so even box 99 yields a progress event ahead of the
  // completion that carries its error. The early return keeps 99 out of the invoked list.
  void Invoke(const InvokeActionRequest& req, InvokeActionResponse& resp) override {
    const int64_t id = req.config.raw().at("id").asNumber().asInt();
    resp.progress("kicking " + std::to_string(id));
    if (id == 99) {
      resp.diagnostics.AddError("Error Kicking Box", "box 99 is not there");
      return;
    }
    TheWorld().invoked.push_back("kick " + std::to_string(id));
  }
};

// The type name "t" is the prefix the others build on, giving t_box and t_kick. Configure does
// nothing, and the tests make their calls without configuring the provider first.
class TestProvider final : public Provider {
 public:
  void Metadata(ProviderMetadataResponse& resp) override { resp.typeName = "t"; }
  Schema GetSchema() override { return Schema("", {}); }
  void Configure(const ProviderConfigureRequest&, ProviderConfigureResponse&) override {}
  // A factory makes a new object at each call, so nothing a test needs later may be kept in a Box;
  // it belongs in TheWorld.
  std::vector<ResourceFactory> Resources() override {
    return {[] { return std::make_unique<Box>(); }};
  }
  std::vector<DataSourceFactory> DataSources() override { return {}; }
  std::vector<ListResourceFactory> ListResources() override {
    return {[] { return std::make_unique<BoxList>(); }};
  }
  std::vector<ActionFactory> Actions() override {
    return {[] { return std::make_unique<Kick>(); }};
  }
};

void Put(pb::DynamicValue* dv, const Value& v) { *dv->mutable_msgpack() = msgpack::Encode(v); }
// When decoding fails this returns a plain string, which differs from any object a test expects.
// The comparison then fails visibly instead of reading an empty result.
Value Decoded(const pb::DynamicValue& dv, const Type& type) {
  auto v = msgpack::Decode(dv.msgpack(), type);
  return v ? *v : Value::String("undecodable");
}
// Returns the summaries of the errors in their order and passes over other severities. An empty
// result therefore means no errors, though there may be warnings.
template <class Diags>
std::vector<std::string> Errors(const Diags& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) {
    if (d.severity() == pb::Diagnostic::ERROR) out.push_back(d.summary());
  }
  return out;
}

// Starts a server of its own for each test and talks to it through the generated stub, so requests
// and events pass through the real protocol messages. The List and Invoke helpers hide the
// streaming.
class ListActionService : public ::testing::Test {
 protected:
  ListActionService() : service_(NewProviderService([] { return std::make_unique<TestProvider>(); })) {
    // The World outlives a single test, so it is put back to its defaults before the server can
    // run a handler.
    TheWorld() = World{};
    grpc::ServerBuilder builder;
    builder.RegisterService(service_.get());
    server_ = builder.BuildAndStart();
    // The builder was given no listening port; this channel is the only way in, so tests cannot
    // clash over an address.
    stub_ = pb::Provider::NewStub(server_->InProcessChannel(grpc::ChannelArguments()));
  }
  ~ListActionService() override {
    // Shutdown waits for running handlers to finish, so none of them can still be using the World
    // when it is reset below.
    server_->Shutdown();
    TheWorld() = World{};
  }

  // Collects the whole stream. The OK status is expected even when the list fails, because
  // failures travel as diagnostics inside an event. A null config stands for an empty list block,
  // and the list must then still see min as null.
  std::vector<pb::ListResource::Event> List(bool include, int64_t limit, const Value& config = Value::Null()) {
    pb::ListResource::Request req;
    req.set_type_name("t_box");
    req.set_include_resource_object(include);
    req.set_limit(limit);
    Put(req.mutable_config(), config);
    grpc::ClientContext ctx;
    auto reader = stub_->ListResource(&ctx, req);
    std::vector<pb::ListResource::Event> events;
    // Finish gives the final status only once the messages are used up, so the loop runs until
    // Read returns false.
    for (pb::ListResource::Event e; reader->Read(&e);) events.push_back(e);
    EXPECT_TRUE(reader->Finish().ok());
    return events;
  }

  // The counterpart of List for the action. It too expects an OK status, since a failed action
  // reports its errors in the completed event.
  std::vector<pb::InvokeAction::Event> Invoke(int64_t id) {
    pb::InvokeAction::Request req;
    req.set_action_type("t_kick");
    Put(req.mutable_config(), Value::Object({{"id", Value::Int(id)}}));
    grpc::ClientContext ctx;
    auto reader = stub_->InvokeAction(&ctx, req);
    std::vector<pb::InvokeAction::Event> events;
    for (pb::InvokeAction::Event e; reader->Read(&e);) events.push_back(e);
    EXPECT_TRUE(reader->Finish().ok());
    return events;
  }

  static int64_t IdentityID(const pb::ListResource::Event& e) {
    const Value id = Decoded(e.identity().identity_data(), Type::Object({{"id", Type::Number()}}));
    return id.at("id").asNumber().asInt();
  }

  // The order matters on destruction, which runs from the bottom up: the stub goes first, then the
  // server, then the service. The server holds only a plain pointer to the service, which must
  // outlive it.
  std::unique_ptr<grpc::Service> service_;
  std::unique_ptr<grpc::Server> server_;
  std::unique_ptr<pb::Provider::Stub> stub_;
};

TEST_F(ListActionService, SchemaAndMetadataOfferTheListAndTheActionWithGeneratedConfig) {
  grpc::ClientContext ctx;
  pb::ProviderMetadata::Request req;
  pb::ProviderMetadata::Response resp;
  ASSERT_TRUE(stub_->GetMetadata(&ctx, req, &resp).ok());
  ASSERT_EQ(resp.list_resources_size(), 1);
  EXPECT_EQ(resp.list_resources(0).type_name(), "t_box");
  ASSERT_EQ(resp.actions_size(), 1);
  EXPECT_EQ(resp.actions(0).type_name(), "t_kick");
  EXPECT_TRUE(resp.server_capabilities().generate_resource_config());

  // A client context serves one call only, so the second call needs its own.
  grpc::ClientContext ctx2;
  pb::GetProviderSchema::Response schema;
  ASSERT_TRUE(stub_->GetProviderSchema(&ctx2, pb::GetProviderSchema::Request(), &schema).ok());
  EXPECT_EQ(schema.list_resource_schemas().at("t_box").block().attributes(0).name(), "min");
  EXPECT_EQ(schema.action_schemas().at("t_kick").schema().block().description(), "Kicks a box.");
}

// A limit above the number of boxes returns all three, a limit of 2 cuts the stream after two, and
// min 3 leaves one box.
TEST_F(ListActionService, ListStreamsIdentitiesAndNamesWithinTheLimit) {
  const auto all = List(false, 100);
  ASSERT_EQ(all.size(), 3u);
  for (size_t i = 0; i < all.size(); ++i) {
    // Index 0 holds box 1, as ids start at 1 and arrive in order.
    EXPECT_EQ(IdentityID(all[i]), int64_t(i + 1));
    EXPECT_EQ(all[i].display_name(), "box " + std::to_string(i + 1));
    EXPECT_FALSE(all[i].has_resource_object());
    EXPECT_EQ(all[i].diagnostics_size(), 0);
  }
  EXPECT_EQ(TheWorld().reads, 0);  // identities need no Read

  EXPECT_EQ(List(false, 2).size(), 2u);
  // A list block without config: every filter unset.
  EXPECT_EQ(List(false, 100, Value::Object({{"min", Value::Int(3)}})).size(), 1u);
}

// Asking for whole objects makes the service run Read on each identity. Box 2 is removed by its
// Read, so it yields no event at all, neither an empty object nor an error.
TEST_F(ListActionService, WholeObjectsAreWhatReadMakesAndGoneOnesAreLeftOut) {
  TheWorld().gone = {2};
  const auto events = List(true, 100);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(IdentityID(events[0]), 1);
  EXPECT_EQ(IdentityID(events[1]), 3);
  // The size of 3 shows that the object came from Read, as the schema's default would have given
  // 1. The note is null because nothing set it.
  const Value box3 = Decoded(events[1].resource_object(), BoxSchema().type());
  EXPECT_EQ(box3, Value::Object({{"id", Value::Int(3)},
                                 {"name", Value::String("box 3")},
                                 {"size", Value::Int(3)},
                                 {"note", Value::Null()}}));
}

// Covers three failures: a diagnostic from the list, an exception and an unknown type. Boxes sent
// before the failure stay in the stream, and the error comes last in an event without an identity.
TEST_F(ListActionService, FailuresEndTheStreamAsOneErrorEvent) {
  TheWorld().failAfter = 1;
  auto events = List(false, 100);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(IdentityID(events[0]), 1);
  EXPECT_EQ(Errors(events[1].diagnostics()), std::vector<std::string>{"Error Listing Boxes"});
  EXPECT_FALSE(events[1].has_identity());

  // Clears failAfter, so the exception is the only fault in this part.
  TheWorld() = World{};
  TheWorld().listThrows = true;
  events = List(false, 100);
  ASSERT_EQ(events.size(), 1u);
  // The summary is the service's own and not the exception's text.
  EXPECT_EQ(Errors(events[0].diagnostics()), std::vector<std::string>{"Internal Provider Error"});

  // Built by hand because the List helper always asks for t_box.
  pb::ListResource::Request req;
  req.set_type_name("t_nothing");
  grpc::ClientContext ctx;
  auto reader = stub_->ListResource(&ctx, req);
  pb::ListResource::Event e;
  ASSERT_TRUE(reader->Read(&e));
  EXPECT_EQ(Errors(e.diagnostics()), std::vector<std::string>{"List Resource Type Not Found"});
}

// Runs one action that succeeds, one that fails midway and one refused beforehand, all against the
// same World, so the invoked list shows which of them did their work.
TEST_F(ListActionService, InvokeStreamsProgressThenCompletes) {
  auto events = Invoke(5);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].progress().message(), "kicking 5");
  ASSERT_TRUE(events[1].has_completed());
  EXPECT_EQ(events[1].completed().diagnostics_size(), 0);
  EXPECT_EQ(TheWorld().invoked, std::vector<std::string>{"kick 5"});

  events = Invoke(99);
  // Still two events: the progress went out before the failure.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(Errors(events[1].completed().diagnostics()), std::vector<std::string>{"Error Kicking Box"});
  // The checks of validation run again before anything is sent.
  events = Invoke(0);
  // A single event, without progress, shows that Invoke was never reached for id 0.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Errors(events[0].completed().diagnostics()), std::vector<std::string>{"Invalid Box ID"});
  // Neither 99 nor 0 added an entry after the first call.
  EXPECT_EQ(TheWorld().invoked, std::vector<std::string>{"kick 5"});
}

// Sends each config through both validation and planning and expects the same errors from both. An
// unknown id passes, since neither the schema's check nor the action's can judge it yet.
TEST_F(ListActionService, ValidateAndPlanActionRunTheSchemaAndTheActionsChecks) {
  struct Case {
    Value id;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {Value::Int(4), {}},
      {Value::Int(0), {"Invalid Box ID"}},
      {Value::Int(13), {"Unlucky Box"}},
      {Value::Unknown(), {}},  // known only at apply
  };
  for (const auto& c : cases) {
    // The assertions inside the loop don't name their case, so this adds the id to a failure's
    // message.
    SCOPED_TRACE(c.id.debugString());
    pb::ValidateActionConfig::Request vreq;
    vreq.set_action_type("t_kick");
    Put(vreq.mutable_config(), Value::Object({{"id", c.id}}));
    pb::ValidateActionConfig::Response vresp;
    grpc::ClientContext ctx;
    ASSERT_TRUE(stub_->ValidateActionConfig(&ctx, vreq, &vresp).ok());
    EXPECT_EQ(Errors(vresp.diagnostics()), c.errors);

    // Reuses the config already encoded for validation, so both calls judge the same bytes.
    pb::PlanAction::Request preq;
    preq.set_action_type("t_kick");
    *preq.mutable_config() = vreq.config();
    pb::PlanAction::Response presp;
    grpc::ClientContext ctx2;
    ASSERT_TRUE(stub_->PlanAction(&ctx2, preq, &presp).ok());
    EXPECT_EQ(Errors(presp.diagnostics()), c.errors);
  }
  // Validating and planning must not run the action, not even for the valid id 4.
  EXPECT_TRUE(TheWorld().invoked.empty());
}

// The configuration written for an imported object: what a user would
// write, nothing made up.
TEST(GeneratedConfig, KeepsWhatIsConfiguredAndDropsComputedAndDefaults) {
  const Schema nested("", {Attr::String("port", "").Required(), Attr::String("seen", "").Computed()});
  // One attribute for each combination that matters: computed only, required, optional with a
  // default, optional and computed without a default, plainly optional, and a nested list.
  const Schema schema("", {Attr::Int64("id", "").Computed(), Attr::String("name", "").Required(),
                           Attr::Int64("size", "").Optional().Computed().Default(Value::Int(1)),
                           Attr::String("label", "").Optional().Computed(), Attr::String("note", "").Optional(),
                           Attr::NestedList("rules", "", nested.attributes()).Optional()});
  // Varies only the name, size and rules. The id is computed only, so it must go; label can be
  // configured and has no default to compare with, so it must stay.
  auto state = [](Value name, Value size, Value rules) {
    return Value::Object({{"id", Value::Int(9)},
                          {"name", std::move(name)},
                          {"size", std::move(size)},
                          {"label", Value::String("panel's")},
                          {"note", Value::Null()},
                          {"rules", std::move(rules)}});
  };
  const Value rule = Value::List(
      {Value::Object({{"port", Value::String("22")}, {"seen", Value::String("yesterday")}})});
  // The dropped nested attribute is null, not absent: the object keeps the full set of attributes
  // its type asks for.
  const Value configRule = Value::List({Value::Object({{"port", Value::String("22")}, {"seen", Value::Null()}})});
  struct Case {
    const char* name;
    Value state;
    Value config;
  };
  // Size 1 equals the default and becomes null, while size 4 is kept. An empty rules list stays an
  // empty list and a null one stays null, so the two are not merged.
  const Case cases[] = {
      {"default dropped, computed dropped, configured kept",
       state(Value::String("a"), Value::Int(1), Value::List({})),
       Value::Object({{"id", Value::Null()},
                      {"name", Value::String("a")},
                      {"size", Value::Null()},
                      {"label", Value::String("panel's")},
                      {"note", Value::Null()},
                      {"rules", Value::List({})}})},
      {"a value other than the default is kept; nested computed dropped",
       state(Value::String("a"), Value::Int(4), rule),
       Value::Object({{"id", Value::Null()},
                      {"name", Value::String("a")},
                      {"size", Value::Int(4)},
                      {"label", Value::String("panel's")},
                      {"note", Value::Null()},
                      {"rules", configRule}})},
      {"a required value the state lacks stays null", state(Value::Null(), Value::Int(1), Value::Null()),
       Value::Object({{"id", Value::Null()},
                      {"name", Value::Null()},
                      {"size", Value::Null()},
                      {"label", Value::String("panel's")},
                      {"note", Value::Null()},
                      {"rules", Value::Null()}})},
  };
  for (const auto& c : cases) EXPECT_EQ(ConfigFromState(schema, c.state), c.config) << c.name;
}

}  // namespace
}  // namespace mq::tf
