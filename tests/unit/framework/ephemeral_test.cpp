// The ephemeral-resource calls of the protocol service, over a real gRPC
// connection on 127.0.0.1: listing and schema, Validate, Open (result,
// renew time, private bytes, provider data), Renew and Close with and
// without the optional interfaces, and failures as diagnostics.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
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

// What the test types saw, shared with the test body.
struct Seen {
  // The handlers run on gRPC server threads while the test body reads calls on its own, so whoever
  // touches calls holds mu.
  std::mutex mu;
  std::vector<std::string> calls;
  void Add(std::string s) {
    std::lock_guard lock(mu);
    calls.push_back(std::move(s));
  }
};
// One log for the whole process. The factories build resources without arguments, so a resource
// has no other way to report to the test body. Entries outlive a test until SetUp clears them.
Seen& SeenCalls() {
  static Seen s;
  return s;
}

// Shared by both resource types, and by the Open test as the type to decode a result with. A
// change here must be matched in Config, which encodes the same two attributes.
Schema LeaseSchema() {
  return Schema("A lease.", {Attr::String("name", "Lease name.").Required(),
                             Attr::String("secret", "The leased secret.").Computed().Sensitive()});
}

// A lease that must be renewed and released: every optional interface.
class LeaseResource final : public EphemeralResource,
                            public EphemeralResourceWithRenew,
                            public EphemeralResourceWithClose,
                            public EphemeralResourceWithValidateConfig {
 public:
  void Metadata(const MetadataRequest& req, MetadataResponse& resp) override {
    resp.typeName = req.providerTypeName + "_lease";
  }
  Schema GetSchema() override { return LeaseSchema(); }
  // Empty provider data is accepted and leaves prefix_ empty, so a missing hand-over shows up as
  // the secret "secret-of-db" instead of "p/secret-of-db". Data of another type becomes a
  // diagnostic that names the type found.
  void Configure(const ConfigureRequest& req, ConfigureResponse& resp) override {
    if (req.providerData.empty()) return;
    auto p = req.providerData.As<std::string>();
    if (!p) {
      resp.diagnostics.AddError("Wrong Provider Data", req.providerData.typeName());
      return;
    }
    prefix_ = *p;
  }
  // An unknown name is skipped, since there is no text to judge yet. The error is tied to the path
  // of name, which the Validate test reads back.
  void ValidateConfig(const ValidateConfigRequest& req, ValidateConfigResponse& resp) override {
    const Value& name = req.config.raw().at("name");
    if (name.isKnown() && name.asString().empty()) {
      resp.diagnostics.AddAttributeError(Path::Root("name"), "Invalid Lease Name", "name must not be empty.");
    }
  }
  // The name picks the outcome: "fail" reports a diagnostic, "throw" raises an exception, other
  // names open a lease. The call is logged before the outcome is chosen, so failed opens are in
  // the log too.
  void Open(const OpenRequest& req, OpenResponse& resp) override {
    const std::string name = req.config.raw().at("name").asString();
    SeenCalls().Add("open " + name);
    if (name == "fail") {
      resp.diagnostics.AddError("Error Opening Lease", "the lease office is closed");
      return;
    }
    // The exception leaves the resource on purpose: the test expects the service to catch it and
    // send its text inside an "Internal Provider Error" diagnostic, with the gRPC status still OK.
    if (name == "throw") throw std::runtime_error("lease office on fire");
    // Only secret is written. The test also expects name in the result, so resp.result has to hold
    // the configuration already when Open is called.
    resp.diagnostics.Append(resp.result.SetAttributeValue("secret", Value::String(prefix_ + "secret-of-" + name)));
    // The extra 250 ms check that fractions of a second survive the conversion: the client must
    // see 1'900'000'000 seconds and 250'000'000 nanos.
    resp.renewAt = TimePoint(std::chrono::seconds(1'900'000'000) + std::chrono::milliseconds(250));
    resp.privateData = "lease:" + name;
  }
  // The suffix makes the new private bytes differ from the ones received, so a service that merely
  // echoed the request would be noticed: "lease:db" must come back as "lease:db+renewed". The new
  // time lies 60 seconds after the one Open gives.
  void Renew(const RenewRequest& req, RenewResponse& resp) override {
    SeenCalls().Add("renew " + req.privateData);
    resp.privateData = req.privateData + "+renewed";
    resp.renewAt = TimePoint(std::chrono::seconds(1'900'000'060));
  }
  // Only the bytes "lease:stuck" fail, which is what Open would hand out for a lease named
  // "stuck". The call is logged either way.
  void Close(const CloseRequest& req, CloseResponse& resp) override {
    SeenCalls().Add("close " + req.privateData);
    if (req.privateData == "lease:stuck") resp.diagnostics.AddError("Error Closing Lease", "still held");
  }

 private:
  // "p/" once Configure has received the provider's string, empty before that.
  std::string prefix_;
};

// Only Open: nothing to renew, nothing to release.
class PlainResource final : public EphemeralResource {
 public:
  void Metadata(const MetadataRequest& req, MetadataResponse& resp) override {
    resp.typeName = req.providerTypeName + "_plain";
  }
  Schema GetSchema() override { return LeaseSchema(); }
  // Leaves renewAt and privateData untouched, which is how a type says it has neither. It writes
  // nothing to SeenCalls, so the logs compared in the tests hold lease calls only.
  void Open(const OpenRequest& req, OpenResponse& resp) override {
    resp.diagnostics.Append(resp.result.SetAttributeValue("secret", Value::String("plain")));
  }
};

class TestProvider final : public Provider {
 public:
  void Metadata(ProviderMetadataResponse& resp) override { resp.typeName = "test"; }
  Schema GetSchema() override { return Schema("", {}); }
  void Configure(const ProviderConfigureRequest&, ProviderConfigureResponse& resp) override {
    // Ephemeral resources get their own provider data, not the data sources'.
    resp.dataSourceData = ProviderData::Of<int>(std::make_shared<const int>(1), "int");
    // LeaseResource::Configure asks for a std::string. Handing it the int above would give "Wrong
    // Provider Data" and fail the tests that expect no diagnostics.
    resp.ephemeralResourceData = ProviderData::Of<std::string>(std::make_shared<const std::string>("p/"), "string");
  }
  std::vector<ResourceFactory> Resources() override { return {}; }
  std::vector<DataSourceFactory> DataSources() override { return {}; }
  // Each factory call makes a new instance, so state such as prefix_ is not shared between
  // instances. The metadata test expects the type names in this same order.
  std::vector<EphemeralResourceFactory> EphemeralResources() override {
    return {[] { return std::make_unique<LeaseResource>(); }, [] { return std::make_unique<PlainResource>(); }};
  }
};

// The secret is sent as null because it is computed: the resource fills it in, not the
// configuration.
std::string Config(const std::string& name) {
  return msgpack::Encode(Value::Object({{"name", Value::String(name)}, {"secret", Value::Null()}}));
}

// Joins each diagnostic as "summary: detail" and keeps the order, so comparing the whole vector
// checks the number of diagnostics as well as their text. It is a template to accept whatever
// container of diagnostics a response holds.
template <typename Diags>
std::vector<std::string> Summaries(const Diags& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) out.push_back(d.summary() + ": " + d.detail());
  return out;
}

class EphemeralService : public ::testing::Test {
 protected:
  // Each test gets its own service, server and port, so a provider configured in one test is not
  // configured in the next.
  void SetUp() override {
    service_ = NewProviderService([] { return std::make_unique<TestProvider>(); });
    grpc::ServerBuilder builder;
    int port = 0;
    // Port 0 lets the system choose a free port, so parallel runs don't collide. The number is
    // written to port during BuildAndStart, so it may be read only after that call.
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(service_.get());
    server_ = builder.BuildAndStart();
    ASSERT_NE(server_, nullptr);
    stub_ = pb::Provider::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
    // The log is shared by the whole process, so without this a test would also see the calls of
    // the tests before it.
    std::lock_guard lock(SeenCalls().mu);
    SeenCalls().calls.clear();
  }
  void TearDown() override { server_->Shutdown(); }

  // Makes the "p/" prefix available to resources opened later. The configuration is an empty
  // object because the provider's schema has no attributes. A failed ASSERT leaves only this
  // helper, not the calling test.
  void ConfigureProvider() {
    grpc::ClientContext ctx;
    pb::ConfigureProvider::Request req;
    req.mutable_config()->set_msgpack(msgpack::Encode(Value::Object({})));
    pb::ConfigureProvider::Response resp;
    ASSERT_TRUE(stub_->ConfigureProvider(&ctx, req, &resp).ok());
    ASSERT_EQ(resp.diagnostics_size(), 0);
  }

  // The gRPC status must be OK even when opening fails, since failures travel as diagnostics in
  // the response. EXPECT is used because ASSERT can't be used in a function that returns a value.
  pb::OpenEphemeralResource::Response Open(const std::string& type, const std::string& name) {
    grpc::ClientContext ctx;
    pb::OpenEphemeralResource::Request req;
    req.set_type_name(type);
    req.mutable_config()->set_msgpack(Config(name));
    pb::OpenEphemeralResource::Response resp;
    EXPECT_TRUE(stub_->OpenEphemeralResource(&ctx, req, &resp).ok());
    return resp;
  }

  // RegisterService doesn't take ownership, so the service must outlive the server. Members are
  // destroyed in reverse order of declaration, so service_ has to stay declared before server_.
  std::unique_ptr<grpc::Service> service_;
  std::unique_ptr<grpc::Server> server_;
  std::unique_ptr<pb::Provider::Stub> stub_;
};

TEST_F(EphemeralService, ListedInMetadataAndSchema) {
  {
    // A ClientContext serves one call only, so each request in these tests makes its own; the
    // block keeps this one apart from the next.
    grpc::ClientContext ctx;
    pb::ProviderMetadata::Response resp;
    ASSERT_TRUE(stub_->GetMetadata(&ctx, {}, &resp).ok());
    std::vector<std::string> names;
    for (const auto& e : resp.ephemeral_resources()) names.push_back(e.type_name());
    EXPECT_EQ(names, (std::vector<std::string>{"test_lease", "test_plain"}));
    // The ephemeral types must not turn up among the managed resources as well.
    EXPECT_EQ(resp.resources_size(), 0);
  }
  grpc::ClientContext ctx;
  pb::GetProviderSchema::Response resp;
  ASSERT_TRUE(stub_->GetProviderSchema(&ctx, {}, &resp).ok());
  ASSERT_EQ(resp.ephemeral_resource_schemas().size(), 2u);
  const pb::Schema& lease = resp.ephemeral_resource_schemas().at("test_lease");
  EXPECT_EQ(lease.block().description(), "A lease.");
  ASSERT_EQ(lease.block().attributes_size(), 2);
  EXPECT_EQ(lease.block().attributes(0).name(), "name");
  EXPECT_TRUE(lease.block().attributes(0).required());
  EXPECT_EQ(lease.block().attributes(1).name(), "secret");
  EXPECT_TRUE(lease.block().attributes(1).sensitive());
  EXPECT_TRUE(resp.resource_schemas().empty());
}

TEST_F(EphemeralService, OpenReturnsResultRenewTimeAndPrivateBytes) {
  // Without this the provider hands no data to the resource and the secret would lack its "p/"
  // prefix.
  ConfigureProvider();
  pb::OpenEphemeralResource::Response resp = Open("test_lease", "db");
  ASSERT_EQ(resp.diagnostics_size(), 0) << ::testing::PrintToString(Summaries(resp.diagnostics()));
  auto result = msgpack::Decode(resp.result().msgpack(), LeaseSchema().type());
  ASSERT_TRUE(result) << result.error().message();
  // The configured name stays; the secret comes from the resource, built with
  // the ephemeral resources' provider data.
  EXPECT_EQ(*result, Value::Object({{"name", Value::String("db")}, {"secret", Value::String("p/secret-of-db")}}));
  ASSERT_TRUE(resp.has_renew_at());
  EXPECT_EQ(resp.renew_at().seconds(), 1'900'000'000);
  EXPECT_EQ(resp.renew_at().nanos(), 250'000'000);
  ASSERT_TRUE(resp.has_private_());
  EXPECT_EQ(resp.private_(), "lease:db");

  // A type without a renewal time or private bytes sends neither.
  pb::OpenEphemeralResource::Response plain = Open("test_plain", "x");
  EXPECT_EQ(plain.diagnostics_size(), 0);
  EXPECT_FALSE(plain.has_renew_at());
  EXPECT_FALSE(plain.has_private_());
  // The result is sent even when the optional fields are left out.
  EXPECT_FALSE(plain.result().msgpack().empty());
}

TEST_F(EphemeralService, FailuresBecomeDiagnosticsWithoutResult) {
  ConfigureProvider();
  const struct {
    // The type and name to open, and the one diagnostic expected in the form Summaries gives it.
    const char* type;
    const char* name;
    std::string want;
  } cases[] = {
      {"test_lease", "fail", "Error Opening Lease: the lease office is closed"},
      {"test_lease", "throw",
       "Internal Provider Error: The provider failed unexpectedly: lease office on fire. Please report this issue."},
      {"test_nope", "db",
       "Ephemeral Resource Type Not Found: No ephemeral resource type named test_nope is offered "
       "by this provider."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pb::OpenEphemeralResource::Response resp = Open(c.type, c.name);
    // Comparing with a vector of one element also rejects extra diagnostics beside the expected
    // one.
    EXPECT_EQ(Summaries(resp.diagnostics()), std::vector<std::string>{c.want});
    // A failed open must not leave the client with something that looks like a lease, so the
    // result, the renewal time and the private bytes all have to be absent.
    EXPECT_FALSE(resp.has_result());
    EXPECT_FALSE(resp.has_renew_at());
    EXPECT_FALSE(resp.has_private_());
  }

  // A configuration that does not match the schema is refused before Open.
  grpc::ClientContext ctx;
  pb::OpenEphemeralResource::Request req;
  req.set_type_name("test_lease");
  // Valid msgpack, but a string where the schema needs an object, so it is the decoding against
  // the schema that fails.
  req.mutable_config()->set_msgpack(msgpack::Encode(Value::String("not an object")));
  pb::OpenEphemeralResource::Response resp;
  ASSERT_TRUE(stub_->OpenEphemeralResource(&ctx, req, &resp).ok());
  ASSERT_EQ(resp.diagnostics_size(), 1);
  EXPECT_EQ(resp.diagnostics(0).summary(), "Unable to Read Request Data");
  // Only the two lease failures reached the resource. Neither the unknown type nor the malformed
  // configuration may appear in the log.
  std::lock_guard lock(SeenCalls().mu);
  EXPECT_EQ(SeenCalls().calls, (std::vector<std::string>{"open fail", "open throw"}));
}

TEST_F(EphemeralService, RenewAndCloseCarryThePrivateBytes) {
  ConfigureProvider();
  {
    // No lease was opened in this test. The private bytes in the request are all that links Renew
    // and Close to an earlier Open, so the service must work from them alone.
    grpc::ClientContext ctx;
    pb::RenewEphemeralResource::Request req;
    req.set_type_name("test_lease");
    req.set_private_("lease:db");
    pb::RenewEphemeralResource::Response resp;
    ASSERT_TRUE(stub_->RenewEphemeralResource(&ctx, req, &resp).ok());
    EXPECT_EQ(resp.diagnostics_size(), 0);
    EXPECT_EQ(resp.private_(), "lease:db+renewed");
    EXPECT_EQ(resp.renew_at().seconds(), 1'900'000'060);
  }
  // Returns the diagnostics as text; an empty vector means that the close succeeded.
  auto close = [&](const char* type, const char* priv) {
    grpc::ClientContext ctx;
    pb::CloseEphemeralResource::Request req;
    req.set_type_name(type);
    req.set_private_(priv);
    pb::CloseEphemeralResource::Response resp;
    EXPECT_TRUE(stub_->CloseEphemeralResource(&ctx, req, &resp).ok());
    return Summaries(resp.diagnostics());
  };
  EXPECT_TRUE(close("test_lease", "lease:db+renewed").empty());
  EXPECT_EQ(close("test_lease", "lease:stuck"), std::vector<std::string>{"Error Closing Lease: still held"});
  // Without Renew or Close the calls succeed and do nothing.
  EXPECT_TRUE(close("test_plain", "").empty());
  {
    grpc::ClientContext ctx;
    pb::RenewEphemeralResource::Request req;
    req.set_type_name("test_plain");
    pb::RenewEphemeralResource::Response resp;
    ASSERT_TRUE(stub_->RenewEphemeralResource(&ctx, req, &resp).ok());
    EXPECT_EQ(resp.diagnostics_size(), 0);
    // With no Renew to call there is no new time to send.
    EXPECT_FALSE(resp.has_renew_at());
  }
  // Doing nothing is right only for a known type that lacks Close; an unknown type is still an
  // error.
  EXPECT_EQ(close("test_nope", "x").size(), 1u);
  // The order and text show that each call received exactly the bytes the client sent. The calls
  // for test_plain and test_nope leave no entry.
  std::lock_guard lock(SeenCalls().mu);
  EXPECT_EQ(SeenCalls().calls,
            (std::vector<std::string>{"renew lease:db", "close lease:db+renewed", "close lease:stuck"}));
}

TEST_F(EphemeralService, ValidateRunsTheTypesChecksBeforeConfiguration) {
  // Takes encoded bytes so that a null or unknown name can be sent, which Config can't express.
  // ConfigureProvider is not called anywhere in this test, since validation has to work without
  // it.
  auto validateEncoded = [&](const char* type, const std::string& config) {
    grpc::ClientContext ctx;
    pb::ValidateEphemeralResourceConfig::Request req;
    req.set_type_name(type);
    req.mutable_config()->set_msgpack(config);
    pb::ValidateEphemeralResourceConfig::Response resp;
    EXPECT_TRUE(stub_->ValidateEphemeralResourceConfig(&ctx, req, &resp).ok());
    return resp;
  };
  // A null Required attribute is refused by the schema's own checks, with or
  // without checks of the type's; an unknown one waits for its value.
  for (const char* type : {"test_lease", "test_plain"}) {
    SCOPED_TRACE(type);
    auto missing = validateEncoded(type, msgpack::Encode(
                                             Value::Object({{"name", Value::Null()}, {"secret", Value::Null()}})));
    // Exactly one diagnostic for both types, so the lease's own check must not add a second error
    // for the same null name.
    ASSERT_EQ(missing.diagnostics_size(), 1);
    EXPECT_EQ(missing.diagnostics(0).summary(), "Missing Configuration for Required Attribute");
    ASSERT_EQ(missing.diagnostics(0).attribute().steps_size(), 1);
    EXPECT_EQ(missing.diagnostics(0).attribute().steps(0).attribute_name(), "name");
    auto unknown = validateEncoded(type, msgpack::Encode(
                                             Value::Object({{"name", Value::Unknown()}, {"secret", Value::Null()}})));
    // For test_lease this also relies on the isKnown guard in ValidateConfig.
    EXPECT_EQ(unknown.diagnostics_size(), 0);
  }
  auto validate = [&](const char* type, const std::string& name) {
    grpc::ClientContext ctx;
    pb::ValidateEphemeralResourceConfig::Request req;
    req.set_type_name(type);
    req.mutable_config()->set_msgpack(Config(name));
    pb::ValidateEphemeralResourceConfig::Response resp;
    EXPECT_TRUE(stub_->ValidateEphemeralResourceConfig(&ctx, req, &resp).ok());
    return resp;
  };
  EXPECT_EQ(validate("test_lease", "db").diagnostics_size(), 0);
  pb::ValidateEphemeralResourceConfig::Response bad = validate("test_lease", "");
  ASSERT_EQ(bad.diagnostics_size(), 1);
  EXPECT_EQ(bad.diagnostics(0).summary(), "Invalid Lease Name");
  // Path::Root("name") has to arrive as a path of a single step, so that the client can point at
  // the attribute.
  ASSERT_EQ(bad.diagnostics(0).attribute().steps_size(), 1);
  EXPECT_EQ(bad.diagnostics(0).attribute().steps(0).attribute_name(), "name");
  // A type without checks accepts any well-formed configuration.
  EXPECT_EQ(validate("test_plain", "").diagnostics_size(), 0);
  // The same wording as the Open test expects for an unknown type.
  EXPECT_EQ(Summaries(validate("test_nope", "db").diagnostics()),
            std::vector<std::string>{"Ephemeral Resource Type Not Found: No ephemeral resource type named test_nope "
                                     "is offered by this provider."});
}

}  // namespace
}  // namespace mq::tf
