// The configuration checks of the user and self-service resources, in-process:
// which checks fire (declared in the schema or written in ValidateConfig), on
// which attribute paths, and that all failing checks are reported together.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "client/client.h"
#include "framework/validation.h"
#include "provider/constructors.h"
#include "testing/fake_panel/panel.h"
#include "unit/provider/fixtures.h"

namespace mq::provider {
namespace {

using fixtures::Factory;
using fixtures::Int;
using fixtures::Str;

TEST(AccountsValidateConfig, Table) {
  const auto unknown = tf::Value::Unknown();
  const std::vector<fixtures::ValidateCase> cases = {
      {"server token: positive id passes",
       NewUserServerAuthTokenResource,
       {{"ext_relation_id", Str("ext-1")}, {"server_id", Int(12)}},
       {}},
      {"server token: zero",
       NewUserServerAuthTokenResource,
       {{"ext_relation_id", Str("ext-1")}, {"server_id", Int(0)}},
       {"server_id: Invalid Server ID: server_id must be a positive integer."}},
      {"server token: negative",
       NewUserServerAuthTokenResource,
       {{"ext_relation_id", Str("ext-1")}, {"server_id", Int(-3)}},
       {"server_id: Invalid Server ID: server_id must be a positive integer."}},
      {"server token: unknown is left for apply",
       NewUserServerAuthTokenResource,
       {{"ext_relation_id", Str("ext-1")}, {"server_id", unknown}},
       {}},
  };
  fixtures::ExpectValidateCases(cases);
}

// Type names, and the detail each type gives when the provider hands it
// something other than the client: only the user resource has the short one.
TEST(AccountsConfigure, TypeNamesAndWrongProviderData) {
  const std::string longTail = " Please report this issue to the provider developers.";
  const std::vector<std::tuple<const char*, Factory, bool>> types = {
      {"marquellon_user", NewUserResource, false},
      {"marquellon_ssh_key", NewSSHKeyResource, true},
      {"marquellon_user_auth_token", NewUserAuthTokenResource, true},
      {"marquellon_user_server_auth_token", NewUserServerAuthTokenResource, true},
      {"marquellon_user_password_reset", NewUserPasswordResetResource, true},
      {"marquellon_self_service_credit", NewSelfServiceCreditResource, true},
      {"marquellon_self_service_resource_pack", NewSelfServiceResourcePackResource, true},
      {"marquellon_self_service_hourly_group_profile", NewSelfServiceHourlyGroupProfileResource, true},
      {"marquellon_self_service_resource_group_profile", NewSelfServiceResourceGroupProfileResource, true},
      {"marquellon_self_service_hourly_resource_pack", NewSelfServiceHourlyResourcePackResource, true},
      {"marquellon_self_service_pack_servers_action", NewSelfServicePackServersActionResource, true},
  };
  for (const auto& [name, make, longForm] : types) {
    auto r = make();
    fixtures::ExpectTypeNameAndConfigure(
        *r, name, tf::ProviderData::Of<std::string>(std::make_shared<const std::string>("x"), "string"),
        "Unexpected Resource Configure Type",
        "Expected *client.Client, got: string." + (longForm ? longTail : std::string()));
  }
}

// An action that was unknown at validation and turns out to be none of the
// three must not be recorded as done: nothing ran in the panel. (The CLI
// validates again once values are known, so this is a second line.)
TEST(PackServersActionCreate, UnknownActionIsAnErrorNotASilentSuccess) {
  fake::Panel panel;
  auto c = client::Client::New(panel.baseURL(), panel.token());
  ASSERT_TRUE(c.ok());
  auto resource = NewSelfServicePackServersActionResource();
  tf::ConfigureResponse configured;
  resource->Configure({tf::ProviderData::Of<client::Client>(*c, "*client.Client")}, configured);
  ASSERT_TRUE(configured.diagnostics.empty());

  tf::Schema schema = resource->GetSchema();
  auto plan = [&](const char* action) {
    return tf::Data(&schema, tf::Value::Object({{"id", tf::Value::Unknown()},
                                                {"pack_id", tf::Value::Int(1)},
                                                {"action", tf::Value::String(action)},
                                                {"triggers", tf::Value::Null()}}));
  };

  tf::CreateResponse bad{tf::Data(&schema, tf::Value::Null()), {}};
  resource->Create({Context(), plan("stop"), plan("stop")}, bad);
  ASSERT_EQ(bad.diagnostics.size(), 1u);
  EXPECT_EQ(bad.diagnostics.items()[0].summary, "Invalid Pack Servers Action");
  EXPECT_EQ(bad.diagnostics.items()[0].detail, "action must be one of: suspend, unsuspend, delete. Got: \"stop\"");
  EXPECT_TRUE(bad.state.raw().isNull()) << "no state is saved";
  EXPECT_TRUE(panel.requests().empty());

  tf::CreateResponse good{tf::Data(&schema, tf::Value::Null()), {}};
  resource->Create({Context(), plan("suspend"), plan("suspend")}, good);
  EXPECT_TRUE(good.diagnostics.empty());
  ASSERT_EQ(panel.requests().size(), 1u);
  EXPECT_EQ(panel.requests()[0].target, "/api/v1/selfService/resourcePack/1/servers/suspend");
}

}  // namespace
}  // namespace mq::provider
