// The server operation resources in-process: validation (which checks fire,
// on which attribute paths, all together, none for unknown values) and
// the power action path for a word that validation never saw.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "provider/common.h"
#include "provider/constructors.h"
#include "testing/fake_panel/panel.h"
#include "unit/provider/fixtures.h"

namespace mq::provider {
namespace {

using fixtures::Factory;
using fixtures::Int;
using fixtures::Object;
using fixtures::Str;

// What validation reports, leaving out missing required attributes: the
// cases set only what they check.
std::vector<std::string> Validate(const Factory& make, const std::map<std::string, tf::Value>& set) {
  std::vector<std::string> out;
  for (auto& line : fixtures::Validate(make, set)) {
    // The match starts at the ": " after the attribute path, so a line goes by its summary,
    // whichever attribute it names. A line such as "osid: Invalid OS ID: ..." is kept, and the
    // kept lines stay in the order they were reported.
    if (line.find(": Missing Configuration for Required Attribute: ") == std::string::npos) out.push_back(line);
  }
  return out;
}

TEST(ServerOperationsValidateConfig, Table) {
  const auto unknown = tf::Value::Unknown();
  // Unknown values are tried inside collections as well as at the top level: one as an element of
  // ssh_keys, one under a key of triggers. Neither may produce a message. The quoting row sets
  // only the action, which works because Validate leaves out complaints about required attributes
  // that a row omits.
  const std::vector<fixtures::ValidateCase> cases = {
      {"build: valid", NewServerBuildResource, {{"server_id", Int(1)}, {"name", Str("a")}, {"osid", Int(101)}}, {}},
      {"build: both ids at once",
       NewServerBuildResource,
       {{"server_id", Int(-1)}, {"osid", Int(0)}},
       {"server_id: Invalid Server ID: server_id must be a positive integer.",
        "osid: Invalid OS ID: osid must be a positive integer."}},
      {"build: unknown ids unchecked",
       NewServerBuildResource,
       {{"server_id", unknown}, {"osid", unknown}, {"ssh_keys", tf::Value::List({unknown})}},
       {}},

      {"power: every valid word",
       NewServerPowerActionResource,
       {{"server_id", Int(7)}, {"action", Str("poweroff")}},
       {}},
      {"power: case matters",
       NewServerPowerActionResource,
       {{"server_id", Int(7)}, {"action", Str("Boot")}},
       {"action: Invalid Power Action: action must be one of: boot, shutdown, restart, poweroff. Got: \"Boot\""}},
      {"power: quoting escapes the value",
       NewServerPowerActionResource,
       {{"action", Str("a\"b\n")}},
       {"action: Invalid Power Action: action must be one of: boot, shutdown, restart, poweroff. Got: "
        "\"a\\\"b\\n\""}},
      {"power: both at once",
       NewServerPowerActionResource,
       {{"server_id", Int(0)}, {"action", Str("jump")}},
       {"server_id: Invalid Server ID: server_id must be a positive integer.",
        "action: Invalid Power Action: action must be one of: boot, shutdown, restart, poweroff. Got: \"jump\""}},
      {"power: unknown values and trigger values unchecked",
       NewServerPowerActionResource,
       {{"server_id", unknown}, {"action", unknown}, {"triggers", tf::Value::Object({{"k", unknown}})}},
       {}},

      {"reset: both users pass",
       NewServerPasswordResetResource,
       {{"server_id", Int(1)}, {"user", Str("Administrator")}},
       {}},
      {"reset: both at once",
       NewServerPasswordResetResource,
       {{"server_id", Int(-5)}, {"user", Str("ROOT")}},
       {"server_id: Invalid Server ID: server_id must be a positive integer.",
        "user: Invalid User: user must be either \"root\" or \"Administrator\". Got: \"ROOT\""}},
      {"reset: unknown user unchecked",
       NewServerPasswordResetResource,
       {{"server_id", Int(1)}, {"user", unknown}},
       {}},
  };
  // Passes the local Validate as the way to collect messages, so the filter above applies to each
  // row.
  fixtures::ExpectValidateCases(cases, Validate);
}

TEST(ServerOperationsConfigure, NamesAndDetailForms) {
  // The two forms differ only in the closing request to report the issue. Which one a resource
  // uses is part of what is checked, so each row has to point at the right one.
  const std::string longDetail =
      "Expected *client.Client, got: *int. Please report this issue to the provider developers.";
  const std::string shortDetail = "Expected *client.Client, got: *int.";
  struct Case {
    Factory make;
    const char* typeName;
    // Refers to one of the strings above instead of copying it, so both must outlive the table.
    const std::string& detail;
  };
  const Case cases[] = {
      {NewServerBuildResource, "marquellon_server_build", longDetail},
      {NewServerPowerActionResource, "marquellon_server_power_action", longDetail},
      {NewServerPasswordResetResource, "marquellon_server_password_reset", longDetail},
      {NewServerFirewallResource, "marquellon_server_firewall", shortDetail},
      {NewServerNetworkWhitelistResource, "marquellon_server_network_whitelist", shortDetail},
      {NewServerIPv4Resource, "marquellon_server_ipv4", shortDetail},
      {NewServerTrafficBlockResource, "marquellon_server_traffic_block", longDetail},
      {NewIPBlockRangeResource, "marquellon_ip_block_range", longDetail},
  };
  for (const auto& c : cases) {
    auto r = c.make();
    // The value is an int labelled "*int", and the label is what both detail forms repeat after
    // "got: ".
    fixtures::ExpectTypeNameAndConfigure(*r, c.typeName,
                                         tf::ProviderData::Of<int>(std::make_shared<const int>(1), "*int"),
                                         "Unexpected Resource Configure Type", c.detail);
  }
}

// A word computed elsewhere reaches Create unvalidated; it must stay inside
// its one path segment instead of choosing another path.
TEST(ServerPowerActionCreate, UnvalidatedWordIsEscapedAsOneSegment) {
  // One panel and one client serve all rows, so anything a row changes on the panel is still there
  // for the next and for the check on server 2 at the end.
  fake::Panel panel;
  auto c = client::Client::New(panel.baseURL(), panel.token());
  ASSERT_TRUE(c.ok());
  ClientPtr shared = std::move(c).value();

  struct Case {
    std::string action;
    std::string target;  // as sent
    bool ok;
  };
  const Case cases[] = {
      {"restart", "/api/v1/servers/1/power/restart", true},
      {"../../2/power/boot", "/api/v1/servers/1/power/..%2F..%2F2%2Fpower%2Fboot", false},
      {"boot?x=1#y", "/api/v1/servers/1/power/boot%3Fx=1%23y", false},
  };
  for (const auto& tc : cases) {
    // Empties the request log, so the count below covers this row's request alone.
    panel.clearRequests();
    auto resource = NewServerPowerActionResource();
    tf::ConfigureResponse configured;
    // The client must be wrapped under the type and label that Configure expects; otherwise it
    // reports an error, as the test above shows for an int.
    resource->Configure({tf::ProviderData::Of<client::Client>(shared, kClientTypeName)}, configured);
    ASSERT_TRUE(configured.diagnostics.empty());
    // The plan and the state are given the address of this schema, so it has to stay alive until
    // the last check on them.
    tf::Schema schema = resource->GetSchema();
    tf::CreateRequest req;
    // The id is unknown, as it is before a resource exists. Validation is not run here, so the
    // word goes to Create just as the row gives it.
    req.plan = tf::Data(
        &schema, Object(schema, {{"id", tf::Value::Unknown()}, {"server_id", Int(1)}, {"action", Str(tc.action)}}));
    req.config = req.plan;
    tf::CreateResponse resp;
    // Starts as null, so the IsNull check at the end shows that a failed Create left no state
    // behind.
    resp.state = tf::Data(&schema, tf::Value::Null());
    resource->Create(req, resp);

    auto requests = panel.requests();
    // Has to stop the test on failure, because the next check reads the first request by index.
    ASSERT_EQ(requests.size(), 1u) << tc.action;
    // Slashes become %2F, "?" becomes %3F and "#" becomes %23, while dots and "=" stay as they
    // are. So "../../2/power/boot" remains a single segment under server 1.
    EXPECT_EQ(requests[0].method + " " + requests[0].target, "POST " + tc.target) << tc.action;
    EXPECT_EQ(resp.diagnostics.HasError(), !tc.ok) << tc.action;
    if (!tc.ok) {
      ASSERT_EQ(resp.diagnostics.size(), 1u);
      EXPECT_EQ(resp.diagnostics.items()[0].summary, "Error Performing Server Power Action");
      // Searching backwards from position 0 can match only at the start, so this tests a prefix.
      // What follows it is the cause's own text, which is not pinned.
      EXPECT_EQ(resp.diagnostics.items()[0].detail.rfind(
                    "Could not perform power action \"" + tc.action + "\" on server 1: ", 0),
                0u)
          << resp.diagnostics.items()[0].detail;
      EXPECT_TRUE(resp.state.IsNull());
    }
  }
  // Server 2 was not touched by the word that names it.
  EXPECT_EQ(panel.get("servers", 2)->getString("state"), "running");
}

}  // namespace
}  // namespace mq::provider
