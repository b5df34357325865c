// The VNC lookup through both of its types, the data source and the
// ephemeral resource, against the fake panel: one request, the same result,
// the same error texts; and the ephemeral one asks nothing while the server
// is still unknown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "testing/fake_panel/panel.h"

namespace mq::provider {
namespace {

// A common shape for the results of both types, so one table of cases can judge them alike.
struct Outcome {
  tf::Value value;  // null on failure
  std::vector<std::string> diags;
};

std::vector<std::string> Texts(const tf::Diagnostics& diags) {
  std::vector<std::string> out;
  // The ": " between summary and detail matters to the table below, whose expected entries end
  // with it.
  for (const auto& d : diags) out.push_back(d.summary + ": " + d.detail);
  return out;
}

tf::Value Config(tf::Value serverID) {
  // The url is null because the configuration does not supply it; the lookup has to fill it in.
  return tf::Value::Object({{"server_id", std::move(serverID)}, {"url", tf::Value::Null()}});
}

tf::ConfigureRequest WithClient(const fake::Panel& panel) {
  auto c = client::Client::New(panel.baseURL(), panel.token());
  EXPECT_TRUE(c) << c.error().message();
  // The provider data receives the client through this shared pointer, so the client can outlive
  // this function.
  ClientPtr shared = std::move(c).value();
  return {tf::ProviderData::Of<client::Client>(shared, kClientTypeName)};
}

Outcome ReadDataSource(const fake::Panel& panel, tf::Value serverID) {
  auto ds = NewServerVNCDataSource();
  tf::ConfigureResponse cresp;
  ds->Configure(WithClient(panel), cresp);
  EXPECT_TRUE(cresp.diagnostics.empty());
  // Declared before the request and the response, since both keep its address.
  tf::Schema schema = ds->GetSchema();
  const tf::Value config = Config(std::move(serverID));
  tf::DataSourceReadRequest req{Context(), tf::Data(&schema, config)};
  // The state starts as a copy of the configuration, with a null url. A url in the outcome must
  // therefore have been written by Read.
  tf::DataSourceReadResponse resp{tf::Data(&schema, config), {}};
  ds->Read(req, resp);
  // On an error the value is replaced by null, whatever the state holds, so the failure rows judge
  // the diagnostics and not a half-filled state.
  return {resp.diagnostics.HasError() ? tf::Value::Null() : resp.state.raw(), Texts(resp.diagnostics)};
}

Outcome OpenEphemeral(const fake::Panel& panel, tf::Value serverID) {
  auto er = NewServerVNCEphemeralResource();
  tf::ConfigureResponse cresp;
  er->Configure(WithClient(panel), cresp);
  EXPECT_TRUE(cresp.diagnostics.empty());
  tf::Schema schema = er->GetSchema();
  const tf::Value config = Config(std::move(serverID));
  tf::OpenRequest req{Context(), tf::Data(&schema, config)};
  // The result starts as the configuration, just as the state does in ReadDataSource, but Open
  // delivers its answer in result and has a renewal time and private data besides.
  tf::OpenResponse resp{tf::Data(&schema, config), std::nullopt, {}, {}};
  er->Open(req, resp);
  // Nothing to renew or release: the panel's console URL has no lease.
  EXPECT_FALSE(resp.renewAt.has_value());
  EXPECT_TRUE(resp.privateData.empty());
  return {resp.diagnostics.HasError() ? tf::Value::Null() : resp.result.raw(), Texts(resp.diagnostics)};
}

using Lookup = Outcome (*)(const fake::Panel&, tf::Value);

TEST(ServerVNCLookup, DataSourceAndEphemeralResourceMakeTheSameLookup) {
  const struct {
    const char* name;
    Lookup lookup;
  } types[] = {{"data source", ReadDataSource}, {"ephemeral resource", OpenEphemeral}};
  const std::string url = "http://console.example/vnc/1?token=0123456789abcdef";
  const struct {
    const char* name;
    int64_t serverID;
    // Each fault gives a method, a path, a status and a body to answer with. The row for server
    // 999 has none, so its error comes from the panel's own answer.
    std::vector<fake::Fault> faults;
    std::vector<std::string> wantDiags;  // empty: success with `url`
  } cases[] = {
      {"found",
       1,
       {{"GET", "/api/v1/servers/1/vnc", 200, R"({"data":{"enabled":true,"url":")" + url + R"("}})"}},
       {}},
      {"no such server", 999, {}, {"Error Reading Server VNC: "}},
      {"panel failure",
       1,
       {{"GET", "/api/v1/servers/1/vnc", 503, R"({"message":"console-down"})"}},
       {"Error Reading Server VNC: "}},
      {"undecodable answer",
       1,
       {{"GET", "/api/v1/servers/1/vnc", 200, R"({"data":{"url":5}})"}},
       {"Error Parsing Server VNC Response: "}},
  };
  for (const auto& t : types) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(t.name) + ": " + c.name);
      // A new panel for each case keeps injected faults and logged requests from reaching the next
      // one.
      fake::Panel panel;
      for (const auto& f : c.faults) panel.injectFault(f);
      Outcome got = t.lookup(panel, tf::Value::Int(c.serverID));

      std::vector<std::string> targets;
      for (const auto& r : panel.requests()) targets.push_back(r.method + " " + r.target);
      // Comparing the whole list pins the number of requests as well as the target. A second
      // attempt after the 503 would fail here.
      EXPECT_EQ(targets, std::vector<std::string>{"GET /api/v1/servers/" + std::to_string(c.serverID) + "/vnc"});

      if (c.wantDiags.empty()) {
        EXPECT_TRUE(got.diags.empty()) << ::testing::PrintToString(got.diags);
        // The expected id is fixed at 1, which fits the one successful row; a success row for
        // another server would need its own id here.
        EXPECT_EQ(got.value, tf::Value::Object({{"server_id", tf::Value::Int(1)}, {"url", tf::Value::String(url)}}));
        continue;
      }
      // Must end the test on a mismatch, because the loop indexes both lists by the same position.
      ASSERT_EQ(got.diags.size(), c.wantDiags.size()) << ::testing::PrintToString(got.diags);
      for (size_t i = 0; i < got.diags.size(); ++i) {
        // The summary is fixed; the detail is the cause's own text.
        EXPECT_EQ(got.diags[i].rfind(c.wantDiags[i], 0), 0u) << got.diags[i];
        // Being longer than the expected prefix is what proves that a detail is present.
        EXPECT_GT(got.diags[i].size(), c.wantDiags[i].size()) << "no detail: " << got.diags[i];
      }
      EXPECT_TRUE(got.value.isNull());
    }
  }
}

TEST(ServerVNCLookup, EphemeralWithUnknownServerAsksNothing) {
  fake::Panel panel;
  Outcome got = OpenEphemeral(panel, tf::Value::Unknown());
  EXPECT_TRUE(got.diags.empty()) << ::testing::PrintToString(got.diags);
  // The url went in as null and comes out unknown, so Open has to set it even though it makes no
  // request. Leaving it null would state that there is no url, when it is only not known yet.
  EXPECT_EQ(got.value, tf::Value::Object({{"server_id", tf::Value::Unknown()}, {"url", tf::Value::Unknown()}}));
  EXPECT_TRUE(panel.requests().empty());
}

TEST(ServerVNCLookup, EphemeralConfigureNamesItsKind) {
  auto er = NewServerVNCEphemeralResource();
  tf::MetadataResponse meta;
  er->Metadata({"marquellon"}, meta);
  EXPECT_EQ(meta.typeName, "marquellon_server_vnc");

  // Configure without provider data is accepted in silence; only data of the wrong type is an
  // error.
  tf::ConfigureResponse none;
  er->Configure({}, none);
  EXPECT_TRUE(none.diagnostics.empty());

  tf::ConfigureResponse wrong;
  er->Configure({tf::ProviderData::Of<int>(std::make_shared<const int>(1), "*int")}, wrong);
  EXPECT_EQ(Texts(wrong.diagnostics),
            std::vector<std::string>{"Unexpected Ephemeral Resource Configure Type: Expected *client.Client, got: "
                                     "*int. Please report this issue to the provider developers."});
}

}  // namespace
}  // namespace mq::provider
