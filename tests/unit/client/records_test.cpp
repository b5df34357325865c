/*
 * Pins down the JSON form of the client's request and response records, without a server. Requests
 * are encoded and compared as exact text, so field order and the omission of a field both count.
 * Responses are decoded from short documents that show what happens to missing, null, differently
 * cased and wrongly typed fields, down to the wording of the error.
 */
#include "client/records.h"
#include "client/account.h"
#include "client/catalogue.h"
#include "client/networking.h"
#include "client/self_service.h"
#include "client/server.h"

#include <gtest/gtest.h>

namespace {

using mq::json::Decode;
using mq::json::Encode;
using namespace mq::client;

TEST(Records, ServerCreateRequestSendsOnlyWhatIsSet) {
  ServerCreateRequest req;
  req.PackageID = 1;
  req.UserID = 2;
  req.HypervisorID = 3;
  EXPECT_EQ(*Encode(req), R"({"packageId":1,"userId":2,"hypervisorId":3})");
  req.Memory = 0;  // set to zero is still sent
  req.DryRun = false;
  req.AdditionalStorage2Profile = 7;
  EXPECT_EQ(*Encode(req), R"({"packageId":1,"userId":2,"hypervisorId":3,"memory":0,"dryRun":false,)"
                          R"("additionalStorage2Profile":7})");
}

TEST(Records, OmittedWhenEmptyAndNullLists) {
  // The empty name is left out instead of being sent as "", so this request carries the email
  // alone.
  EXPECT_EQ(*Encode(UserModifyRequest{"", "a@b"}), R"({"email":"a@b"})");
  EXPECT_EQ(*Encode(UserModifyRequest{}), "{}");
  EXPECT_EQ(*Encode(ServerIPv4AddRequest{}), "{}");
  EXPECT_EQ(*Encode(ServerIPv4AddRequest{2}), R"({"quantity":2})");
  // The values follow the declaration order of the fields. The empty hostname and the empty key
  // list disappear from the output, while vnc and email are sent even though they are false.
  ServerBuildRequest build{"n", "", 5, false, true, {}, false};
  EXPECT_EQ(*Encode(build), R"({"name":"n","operatingSystemId":5,"vnc":false,"ipv6":true,"email":false})");
  build.SSHKeys = {1, 2};
  build.Hostname = "h";
  EXPECT_EQ(*Encode(build), R"({"name":"n","hostname":"h","operatingSystemId":5,"vnc":false,)"
                            R"("ipv6":true,"sshKeys":[1,2],"email":false})");
  FirewallSetRulesRequest rules;
  // A rule list that was not set encodes as null, and emplace() turns it into an empty list that
  // encodes as []. The two must stay distinct in the request.
  EXPECT_EQ(*Encode(rules), R"({"rules":null})");
  rules.Rules.emplace();
  EXPECT_EQ(*Encode(rules), R"({"rules":[]})");
  rules.Rules->push_back({"accept", "in", "tcp", "22", "1.2.3.4"});
  EXPECT_EQ(*Encode(rules), R"({"rules":[{"action":"accept","direction":"in","protocol":"tcp",)"
                            R"("port":"22","ip":"1.2.3.4"}]})");
}

TEST(Records, ServerDataOptionalParts) {
  struct Case {
    const char* text;
    // Whether the part must hold a value after decoding. A null part counts as absent, just like a
    // missing one.
    bool cpu, settings, resources, traffic;
  } cases[] = {
      {R"({"data":{"id":1}})", false, false, false, false},
      {R"({"data":{"id":1,"cpu":null,"settings":null,"traffic":null}})", false, false, false, false},
      {R"({"data":{"id":1,"cpu":{"cores":2},"settings":{}}})", true, true, false, false},
      {R"({"data":{"settings":{"resources":{"memory":1}},"traffic":{"used":1}}})", false, true, true, true},
      {R"({"data":{"traffic":5}})", false, false, false, true},
      {R"({"data":{"traffic":"much"}})", false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = Decode<ServerResponse>(c.text);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->Data.CPU.has_value(), c.cpu);
    EXPECT_EQ(r->Data.Settings.has_value(), c.settings);
    // Settings is tested first because Resources can be read only when Settings holds a value.
    EXPECT_EQ(r->Data.Settings && r->Data.Settings->Resources.has_value(), c.resources);
    // Traffic takes a number or a string as well as an object: 5 and "much" both decode without
    // error and count as present.
    EXPECT_EQ(r->Data.Traffic.has_value(), c.traffic);
  }
}

TEST(Records, DecodeRules) {
  // Keys match whatever their case, as DATA, ID and extrelationid show. The null for updated
  // leaves the string empty and does not fail the decode.
  auto user = Decode<UserResponse>(
      R"({"DATA":{"ID":5,"Name":"n","extrelationid":"x","created":"2024-01-01","updated":null}})");
  ASSERT_TRUE(user.ok()) << user.error().message();
  EXPECT_EQ(user->Data.ID, 5);
  EXPECT_EQ(user->Data.Name, "n");
  EXPECT_EQ(user->Data.ExtRelationID, "x");
  EXPECT_EQ(user->Data.CreatedAt, "2024-01-01");
  EXPECT_EQ(user->Data.UpdatedAt, "");

  auto pkg = Decode<PackageListResponse>(
      R"({"data":[{"id":1,"primaryStorage":20,"primaryNetworkSpeedIn":100,"cpuCores":2}]})");
  ASSERT_TRUE(pkg.ok());
  EXPECT_EQ(pkg->Data[0].Storage, 20);
  EXPECT_EQ(pkg->Data[0].NetworkSpeedInbound, 100);

  // The messages give the path to the field and the type it wanted. An integer field refuses 12.0
  // although its value is whole, and empty input has an error of its own.
  struct Case {
    const char* text;
    const char* message;
  } failures[] = {
      {R"({"data":{"id":"12"}})", "json: cannot decode string into field SSHKeyResponse.data.id of type int64"},
      {R"({"data":{"id":12.0}})", "json: cannot decode number 12.0 into field SSHKeyResponse.data.id of type int64"},
      {R"({"data":{"publicKey":7}})",
       "json: cannot decode number into field SSHKeyResponse.data.publicKey of type string"},
      {R"({"data":[]})", "json: cannot decode array into field SSHKeyResponse.data of type SSHKeyData"},
      {"", "unexpected end of JSON input"},
  };
  for (const auto& f : failures) {
    auto r = Decode<SSHKeyResponse>(f.text);
    ASSERT_FALSE(r.ok()) << f.text;
    EXPECT_EQ(r.error().message(), f.message);
  }
  // The other direction is allowed: an integer literal decodes into a floating-point field.
  auto credit = Decode<SelfServiceCreditResponse>(R"({"data":{"id":1,"amount":12}})");
  ASSERT_TRUE(credit.ok());
  EXPECT_EQ(credit->Data.Amount, 12.0);
  // 4294967296 is 2 to the power of 32, which would wrap to 0 if it were cut down to 32 bits. It
  // must be reported as an error instead.
  auto page = Decode<PaginatedResponse>(R"({"current_page":1,"last_page":4294967296,"data":[]})");
  ASSERT_FALSE(page.ok());
  EXPECT_EQ(page.error().message(),
            "json: cannot decode number 4294967296 into field paginatedResponse.last_page of type int32");
}

}  // namespace
