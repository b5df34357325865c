// The networking family's typed calls against a local server: the request
// each one sends, how text identifiers land in the path, and which answers
// are errors of which kind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "calls.h"
#include "client/client.h"
#include "client/errors.h"
#include "client/networking.h"
#include "client/server.h"

namespace {

using mq::Context;
using mq::Error;
using mq::client::Client;
using mqtest::Answering;
namespace client = mq::client;

// As gives null for an error of another type, so a decoding error answers false here and does not
// fail.
bool IsNotFound(const Error& err) {
  const auto* api = err.As<client::APIError>();
  return api != nullptr && api->IsNotFound();
}

// Every call sends its method, path and body; calls whose answer is not
// read succeed whatever the panel sends back with a success status.
TEST(NetworkingCalls, RequestsAndUnreadAnswers) {
  struct Case {
    const char* name;
    // Reduced to a bool so that calls with different result types fit one table.
    std::function<bool(const Client&)> call;  // whether the call succeeded
    const char* method;
    const char* target;
    // Empty for the calls that send no body.
    const char* body;
  };
  // One lambda below captures this by reference, so it must stay alive while the cases run. Its
  // five values appear in the same order in the expected JSON.
  const client::FirewallRule rule{"accept", "in", "tcp", "22", "10.0.0.0/8"};
  // Some pairs differ only in the body. A default ServerIPv4AddRequest sends none, while a
  // quantity of 3 is sent as {"quantity":3}; firewall rules without a list are sent as null,
  // neither as an empty array nor as a missing key.
  const Case cases[] = {
      {"AddIPBlockRange",
       [](const Client& c) {
         // The four texts fill the request in the order start, end, gateway, netmask, while the id
         // 7 goes into the path only.
         return client::AddIPBlockRange(c, Context(), 7, {"10.0.0.1", "10.0.0.9", "10.0.0.254", "255.255.255.0"})
             .ok();
       },
       "POST", "/api/v1/connectivity/ipblocks/7/ipv4",
       R"({"startIp":"10.0.0.1","endIp":"10.0.0.9","gateway":"10.0.0.254","netmask":"255.255.255.0"})"},
      {"EnableServerFirewall",
       [](const Client& c) { return client::EnableServerFirewall(c, Context(), 5, "eth0").ok(); }, "POST",
       "/api/v1/servers/5/firewall/eth0/enable", ""},
      {"DisableServerFirewall",
       [](const Client& c) { return client::DisableServerFirewall(c, Context(), 5, "eth1").ok(); }, "POST",
       "/api/v1/servers/5/firewall/eth1/disable", ""},
      {"SetServerFirewallRules",
       [&](const Client& c) {
         // The outer braces build the request and the inner vector is its list; with empty braces,
         // as in the next case, there is no list at all.
         return client::SetServerFirewallRules(c, Context(), 5, "eth0", {std::vector<client::FirewallRule>{rule}})
             .ok();
       },
       "POST", "/api/v1/servers/5/firewall/eth0/rules",
       R"({"rules":[{"action":"accept","direction":"in","protocol":"tcp","port":"22","ip":"10.0.0.0/8"}]})"},
      {"SetServerFirewallRules without a list",
       [](const Client& c) { return client::SetServerFirewallRules(c, Context(), 5, "eth0", {}).ok(); }, "POST",
       "/api/v1/servers/5/firewall/eth0/rules", R"({"rules":null})"},
      {"CheckServer", [](const Client& c) { return client::CheckServer(c, Context(), 5).ok(); }, "GET",
       "/api/v1/servers/5", ""},
      {"AddServerNetworkWhitelist",
       [](const Client& c) { return client::AddServerNetworkWhitelist(c, Context(), 5, {"192.0.2.1"}).ok(); }, "POST",
       "/api/v1/servers/5/networkWhitelist", R"({"ip":"192.0.2.1"})"},
      {"RemoveServerNetworkWhitelist",
       [](const Client& c) { return client::RemoveServerNetworkWhitelist(c, Context(), 5, {"192.0.2.1"}).ok(); },
       "DELETE", "/api/v1/servers/5/networkWhitelist", R"({"ip":"192.0.2.1"})"},
      {"AddServerIPv4 of one", [](const Client& c) { return client::AddServerIPv4(c, Context(), 5, {}).ok(); },
       "POST", "/api/v1/servers/5/ipv4", ""},
      {"AddServerIPv4 of three",
       [](const Client& c) { return client::AddServerIPv4(c, Context(), 5, client::ServerIPv4AddRequest{3}).ok(); },
       "POST", "/api/v1/servers/5/ipv4", R"({"quantity":3})"},
      {"RemoveServerIPv4", [](const Client& c) { return client::RemoveServerIPv4(c, Context(), 5).ok(); }, "DELETE",
       "/api/v1/servers/5/ipv4", ""},
      {"DeleteServerTrafficBlock",
       [](const Client& c) { return client::DeleteServerTrafficBlock(c, Context(), 5, 12).ok(); }, "DELETE",
       "/api/v1/servers/5/traffic/blocks/12", ""},
  };
  for (const auto& c : cases) {
    // Names the case in failures reported from inside the shared helper too.
    SCOPED_TRACE(c.name);
    // A fresh server for each case keeps the count of requests at one. The body would fail any
    // attempt to decode it, so success shows that the call did not try.
    Answering panel(200, "not json");
    // Must stop the test on failure, since the next line dereferences the client.
    ASSERT_TRUE(panel.client);
    EXPECT_TRUE(c.call(*panel.client));
    mqtest::ExpectOneRequest(panel.srv, c.method, c.target, c.body);
  }
}

// The interface name is one path segment whatever it holds: a slash, a
// query or a climb cannot reach another endpoint.
TEST(NetworkingCalls, InterfaceNameIsOneEscapedSegment) {
  struct Case {
    const char* name;
    // What gets escaped depends on the whole name. In "../../users" the slashes become %2F and the
    // dots can stay, because the segment is no longer a bare dot-dot; ".." alone would still
    // climb, so its dots become %2E. The '=' is kept, while '?', '#' and the space are escaped.
    const char* target;
  } cases[] = {
      {"eth0", "/api/v1/servers/5/firewall/eth0"},
      {"..", "/api/v1/servers/5/firewall/%2E%2E"},
      {"../../users", "/api/v1/servers/5/firewall/..%2F..%2Fusers"},
      {"eth0?x=1#y", "/api/v1/servers/5/firewall/eth0%3Fx=1%23y"},
      {"br 0", "/api/v1/servers/5/firewall/br%200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Serves both calls below: the first decodes it, the enable call ignores it.
    Answering panel(200, R"({"data":{"enabled":true,"rules":[]}})");
    ASSERT_TRUE(panel.client);
    auto fw = client::GetServerFirewall(*panel.client, Context(), 5, c.name);
    ASSERT_TRUE(fw.ok()) << fw.error().message();
    EXPECT_TRUE(fw->Enabled);
    // Has to come before the enable call, which adds a second request to the same server.
    mqtest::ExpectOneRequest(panel.srv, "GET", c.target, "");
    // The enable, disable and rules calls address the same segment.
    ASSERT_TRUE(client::EnableServerFirewall(*panel.client, Context(), 5, c.name).ok());
    // The server has seen two requests by now, and the last is the enable call. Its target is the
    // escaped one with the action added, so the name is escaped the same way in both.
    EXPECT_EQ(panel.srv.seen().back().target, std::string(c.target) + "/enable");
  }
}

// Calls that read their answer: the decoded record on success, a
// DecodeError for an answer that is not the record, and a failed request
// (404 still IsNotFound) that is no DecodeError.
TEST(NetworkingCalls, DecodedAnswersAndTheirErrors) {
  struct Case {
    const char* name;
    // A text summary lets records of different types share one table. Each lambda passes the error
    // on as it came, so that its kind can be checked below.
    std::function<mq::Result<std::string>(const Client&)> call;  // a summary of the record read
    const char* target;
    const char* good;
    // The summary expected from the good answer, built from fields at different depths or from the
    // number of items.
    const char* read;
  };
  const Case cases[] = {
      {"GetIPBlock",
       [](const Client& c) -> mq::Result<std::string> {
         auto b = client::GetIPBlock(c, Context(), 3);
         if (!b) return b.error();
         // Takes one field of the record and one of the object nested in it, so both levels must
         // have been decoded.
         return b->Name + " " + b->IPv4.Gateway;
       },
       "/api/v1/connectivity/ipblocks/3", R"({"data":{"id":3,"name":"edge","type":4,"ipv4":{"gateway":"10.0.0.1"}}})",
       "edge 10.0.0.1"},
      {"GetServerFirewall",
       [](const Client& c) -> mq::Result<std::string> {
         auto f = client::GetServerFirewall(c, Context(), 5, "eth0");
         if (!f) return f.error();
         // Indexing the first rule relies on the good answer holding one; the bad answers are
         // expected to have returned at the error above.
         return std::to_string(f->Rules.size()) + " " + f->Rules[0].Port;
       },
       "/api/v1/servers/5/firewall/eth0",
       R"({"data":{"enabled":true,"rules":[{"action":"drop","direction":"in","protocol":"udp","port":"53","ip":""}]}})",
       "1 53"},
      {"CreateServerTrafficBlock",
       [](const Client& c) -> mq::Result<std::string> {
         auto b = client::CreateServerTrafficBlock(c, Context(), 5, {"inbound"});
         if (!b) return b.error();
         // Reads back the id the panel assigned, which the request does not contain.
         return std::to_string(b->ID) + " " + b->Type;
       },
       "/api/v1/servers/5/traffic/blocks", R"({"data":{"id":12,"type":"inbound"}})", "12 inbound"},
      {"ListIPBlocks",
       [](const Client& c) -> mq::Result<std::string> {
         auto l = client::ListIPBlocks(c, Context(), "results=300");
         if (!l) return l.error();
         // Takes the second item, so the good answer must hold at least two; it also shows that
         // their order is kept.
         return std::to_string(l->size()) + " " + (*l)[1].Name;
       },
       "/api/v1/connectivity/ipblocks?results=300", R"({"data":[{"id":1,"name":"a"},{"id":2,"name":"b"}]})", "2 b"},
      {"ListServerTrafficBlocks with a query",
       [](const Client& c) -> mq::Result<std::string> {
         // The query is passed without its question mark, which the expected target shows in front
         // of it.
         auto l = client::ListServerTrafficBlocks(c, Context(), 5, "results=20");
         if (!l) return l.error();
         return std::to_string(l->size());
       },
       "/api/v1/servers/5/traffic/blocks?results=20", R"({"data":[{"id":1,"type":"outbound"}]})", "1"},
      {"ListServerTrafficBlocks without a query",
       [](const Client& c) -> mq::Result<std::string> {
         // An empty query must not leave a bare question mark at the end of the target.
         auto l = client::ListServerTrafficBlocks(c, Context(), 5, "");
         if (!l) return l.error();
         return std::to_string(l->size());
       },
       "/api/v1/servers/5/traffic/blocks", R"({"data":[]})", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Each answer gets its own scope and server, so the first request seen is the one this call
      // made.
      Answering panel(200, c.good);
      ASSERT_TRUE(panel.client);
      auto r = c.call(*panel.client);
      ASSERT_TRUE(r.ok()) << r.error().message();
      EXPECT_EQ(*r, c.read);
      // Guards the index on the next line.
      ASSERT_FALSE(panel.srv.seen().empty());
      EXPECT_EQ(panel.srv.seen()[0].target, c.target);
    }
    // Each text is wrong for single records and for lists alike: the first is not JSON, the second
    // has a text where a record or list belongs, and the third is a list, which is no record,
    // whose item 1 is no record either.
    for (const char* bad : {"not json", R"({"data":"a text"})", R"({"data":[1]})"}) {
      SCOPED_TRACE(bad);
      Answering panel(200, bad);
      ASSERT_TRUE(panel.client);
      auto r = c.call(*panel.client);
      ASSERT_FALSE(r.ok());
      EXPECT_TRUE(client::IsDecodeError(r.error())) << r.error().message();
      // The two kinds must exclude each other: a broken answer taken for a 404 would look like an
      // object that no longer exists.
      EXPECT_FALSE(IsNotFound(r.error()));
    }
    {
      // The body is valid JSON but not the record, so the status has to decide before any decoding
      // of a record is tried.
      Answering panel(404, R"({"message":"gone"})");
      ASSERT_TRUE(panel.client);
      auto r = c.call(*panel.client);
      ASSERT_FALSE(r.ok());
      EXPECT_TRUE(IsNotFound(r.error())) << r.error().message();
      EXPECT_FALSE(client::IsDecodeError(r.error()));
    }
  }
}

// A call that does not read its answer still fails with the request, and a
// 404 stays recognisable (destroying what the panel already removed).
TEST(NetworkingCalls, UnreadAnswersStillCarryFailedRequests) {
  Answering panel(404, R"({"message":"No query results"})");
  ASSERT_TRUE(panel.client);
  const Client* cl = panel.client.get();
  // The calls all run while this array is built, one after the other against the same server,
  // which answers each with the 404. Their statuses are checked afterwards.
  const mq::Status statuses[] = {
      client::CheckServer(*cl, Context(), 5),
      client::RemoveServerIPv4(*cl, Context(), 5),
      client::DisableServerFirewall(*cl, Context(), 5, "eth0"),
      client::DeleteServerTrafficBlock(*cl, Context(), 5, 1),
      client::RemoveServerNetworkWhitelist(*cl, Context(), 5, {"192.0.2.1"}),
  };
  // ASSERT before error() is read, since a status that is ok has no error to look at.
  for (const auto& s : statuses) {
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(IsNotFound(s.error())) << s.error().message();
    EXPECT_FALSE(client::IsDecodeError(s.error()));
  }
}

}  // namespace
