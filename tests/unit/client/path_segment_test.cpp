// How the typed calls put a text identifier into a path: one segment,
// escaped, that no dot can move.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client/client.h"
#include "client/records.h"
#include "testing/fake_panel/panel.h"

namespace mq::client {
namespace {

TEST(PathSegment, EscapesEverythingButTheSafeCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"eth0", "eth0"},
      {"br/0 x", "br%2F0%20x"},
      {"a+b:c=d@e$f&g~h.i-j_k", "a+b:c=d@e$f&g~h.i-j_k"},
      {"cust/3 alpha", "cust%2F3%20alpha"},
      {"?#%", "%3F%23%25"},
      {"\xc3\xa9", "%C3%A9"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(PathSegment(in), want) << in;
}

// A dot segment taken from the configuration must not move the request to
// another path once the client joins and cleans it.
TEST(PathSegment, DotSegmentsStayInPlaceThroughTheClient) {
  fake::Panel panel;
  auto c = Client::New(panel.baseURL(), panel.token());
  ASSERT_TRUE(c.ok());
  for (const std::string name : {"..", "."}) {
    panel.clearRequests();
    (void)(*c)->Get(Context(), "/servers/1/firewall/" + PathSegment(name));
    auto reqs = panel.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].rawPath, "/api/v1/servers/1/firewall/" + PathSegment(name)) << name;
  }
}

}  // namespace
}  // namespace mq::client
