// The CLI drives one provider process from many goroutines at once
// (-parallelism). Here many threads do the same through the provider's gRPC
// service, called directly in-process, against the fake panel: plan,
// create, refresh, look up and destroy, all sharing one configured client.
// Built with -fsanitize=thread (MQ_TSAN=ON) it is the data-race check of
// that path. The service is called without a gRPC server in between: the
// system's gRPC libraries are not built for the sanitizer, and their own
// synchronisation would show up as races.
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "framework/model.h"
#include "framework/msgpack.h"
#include "framework/server.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "testing/fake_panel/panel.h"
#include "tfplugin6.grpc.pb.h"

namespace mq {
namespace {

namespace pb = ::tfplugin6;

constexpr int kThreads = 16;
constexpr int kServersPerThread = 4;

// The provider's configuration, with only the types this test drives: the
// sanitizer build then compiles those and not all fifty. Configure hands
// out one shared client exactly as the provider does.
class TestProvider final : public tf::Provider {
 public:
  void Metadata(tf::ProviderMetadataResponse& resp) override { resp.typeName = "marquellon"; }
  tf::Schema GetSchema() override {
    return tf::Schema("", {tf::Attr::String("endpoint", "").Optional(),
                           tf::Attr::String("api_token", "").Optional().Sensitive()});
  }
  void Configure(const tf::ProviderConfigureRequest& req, tf::ProviderConfigureResponse& resp) override {
    auto c = client::Client::New(req.config.raw().at("endpoint").asString(),
                                 req.config.raw().at("api_token").asString());
    if (!c) {
      resp.diagnostics.AddError("Failed to Create Client", c.error().message());
      return;
    }
    std::shared_ptr<const client::Client> shared = std::move(c).value();
    resp.dataSourceData = tf::ProviderData::Of<client::Client>(shared, provider::kClientTypeName);
    resp.resourceData = resp.dataSourceData;
  }
  std::vector<tf::ResourceFactory> Resources() override {
    return {provider::NewServerResource, provider::NewSSHKeyResource};
  }
  std::vector<tf::DataSourceFactory> DataSources() override { return {provider::NewServerDataSource}; }
};

tf::ProviderFactory NewTestProvider() {
  return [] { return std::make_unique<TestProvider>(); };
}

// Object types of the schemas used, taken from the provider itself.
struct Types {
  tf::Type provider = tf::Type::Object({});
  std::map<std::string, tf::Type> resources, dataSources;
};

Types LoadTypes() {
  Types t;
  auto provider = NewTestProvider()();
  t.provider = provider->GetSchema().type();
  for (const auto& make : provider->Resources()) {
    auto r = make();
    tf::MetadataResponse m;
    r->Metadata({"marquellon"}, m);
    t.resources.emplace(m.typeName, r->GetSchema().type());
  }
  for (const auto& make : provider->DataSources()) {
    auto d = make();
    tf::MetadataResponse m;
    d->Metadata({"marquellon"}, m);
    t.dataSources.emplace(m.typeName, d->GetSchema().type());
  }
  return t;
}

std::string Encode(const tf::Type& type, const std::map<std::string, tf::Value>& set) {
  tf::Value v = tf::Value::NullObject(type);
  for (const auto& [k, x] : set) v.set(k, x);
  return tf::msgpack::Encode(v);
}

// The errors among the diagnostics, one per line; empty when none.
template <typename Diags>
std::string Errors(const Diags& diags) {
  std::string out;
  for (const auto& d : diags)
    if (d.severity() == pb::Diagnostic::ERROR) out += d.summary() + ": " + d.detail() + "\n";
  return out;
}

class Concurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    types_ = LoadTypes();
    service_ = tf::NewProviderService(NewTestProvider());
    svc_ = dynamic_cast<pb::Provider::Service*>(service_.get());
    ASSERT_NE(svc_, nullptr);
  }

  void Configure() {
    pb::ConfigureProvider::Request req;
    pb::ConfigureProvider::Response resp;
    req.set_terraform_version("1.12.6");
    req.mutable_config()->set_msgpack(Encode(types_.provider, {{"endpoint", tf::Value::String(panel_.baseURL())},
                                                               {"api_token", tf::Value::String(panel_.token())}}));
    ASSERT_TRUE(svc_->ConfigureProvider(nullptr, &req, &resp).ok());
    ASSERT_EQ(Errors(resp.diagnostics()), "");
  }

  // Plan and apply one change of a marquellon_server: prior -> config
  // (empty config = destroy). Returns the new state's bytes.
  std::string Change(const std::string& prior, const std::string& config, std::string* errors) {
    const std::string type = "marquellon_server";
    pb::PlanResourceChange::Request plan;
    pb::PlanResourceChange::Response planned;
    plan.set_type_name(type);
    plan.mutable_prior_state()->set_msgpack(prior);
    plan.mutable_proposed_new_state()->set_msgpack(config);
    plan.mutable_config()->set_msgpack(config);
    {
      grpc::Status s = svc_->PlanResourceChange(nullptr, &plan, &planned);
      if (!s.ok()) return *errors += "plan: " + s.error_message() + "\n", "";
    }
    *errors += Errors(planned.diagnostics());
    pb::ApplyResourceChange::Request apply;
    pb::ApplyResourceChange::Response applied;
    apply.set_type_name(type);
    apply.mutable_prior_state()->set_msgpack(prior);
    *apply.mutable_planned_state() = planned.planned_state();
    apply.mutable_config()->set_msgpack(config);
    apply.set_planned_private(planned.planned_private());
    grpc::Status s = svc_->ApplyResourceChange(nullptr, &apply, &applied);
    if (!s.ok()) return *errors += "apply: " + s.error_message() + "\n", "";
    *errors += Errors(applied.diagnostics());
    return applied.new_state().msgpack();
  }

  fake::Panel panel_;
  Types types_;
  std::unique_ptr<grpc::Service> service_;
  pb::Provider::Service* svc_ = nullptr;
};

TEST_F(Concurrency, ManyThreadsCreateReadLookUpAndDestroyThroughOneProvider) {
  Configure();
  const size_t seeded = panel_.list("servers").size();
  const tf::Type& serverType = types_.resources.at("marquellon_server");
  const tf::Type& lookupType = types_.dataSources.at("marquellon_server");
  const std::string nullState = tf::msgpack::Encode(tf::Value::Null());

  std::mutex mu;
  std::string failures;
  std::atomic<int> lookups{0};
  auto worker = [&](int t) {
    std::string errors;
    std::vector<std::string> states;
    for (int i = 0; i < kServersPerThread; ++i) {
      const std::string name = "tsan-" + std::to_string(t) + "-" + std::to_string(i);
      std::string config = Encode(serverType, {{"package_id", tf::Value::Int(1)},
                                               {"user_id", tf::Value::Int(1)},
                                               {"hypervisor_id", tf::Value::Int(1)},
                                               {"name", tf::Value::String(name)}});
      states.push_back(Change(nullState, config, &errors));

      // A refresh of what was just made, and a lookup of a shared server.
      pb::ReadResource::Request rreq;
      pb::ReadResource::Response rresp;
      rreq.set_type_name("marquellon_server");
      rreq.mutable_current_state()->set_msgpack(states.back());
      if (svc_->ReadResource(nullptr, &rreq, &rresp).ok()) {
        errors += Errors(rresp.diagnostics());
        auto read = tf::msgpack::Decode(rresp.new_state().msgpack(), serverType);
        if (!read || read->at("name") != tf::Value::String(name)) errors += name + ": read back another server\n";
      } else {
        errors += "read failed\n";
      }
      pb::ReadDataSource::Request dreq;
      pb::ReadDataSource::Response dresp;
      dreq.set_type_name("marquellon_server");
      dreq.mutable_config()->set_msgpack(Encode(lookupType, {{"id", tf::Value::Int(1)}}));
      if (svc_->ReadDataSource(nullptr, &dreq, &dresp).ok() && Errors(dresp.diagnostics()).empty()) ++lookups;
    }
    for (const auto& s : states) Change(s, nullState, &errors);
    if (!errors.empty()) {
      std::lock_guard lock(mu);
      failures += "thread " + std::to_string(t) + ":\n" + errors;
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
  for (auto& th : threads) th.join();

  EXPECT_EQ(failures, "");
  EXPECT_EQ(lookups.load(), kThreads * kServersPerThread);
  EXPECT_EQ(panel_.list("servers").size(), seeded) << "servers left behind";

  // Each server was created, named and deleted exactly once.
  std::map<std::string, int> calls;
  std::set<std::string> names;
  for (const auto& r : panel_.requests()) {
    if (r.method == "POST" && r.target == "/api/v1/servers") ++calls["create"];
    if (r.method == "DELETE") ++calls["delete"];
    if (r.method == "PUT" && r.target.ends_with("/modify/name")) {
      ++calls["name"];
      names.insert(r.body);
    }
  }
  const int n = kThreads * kServersPerThread;
  EXPECT_EQ(calls, (std::map<std::string, int>{{"create", n}, {"delete", n}, {"name", n}}));
  EXPECT_EQ(names.size(), static_cast<size_t>(n)) << "a name was sent twice";
}

}  // namespace
}  // namespace mq
