// The hypervisor and hypervisor group data sources under the real CLI.
#include <cstdint>
#include <limits>
#include <map>

#include "e2e/harness.h"

namespace mq::e2e {
namespace {

// Returns the logged GET calls whose path starts with `prefix`, in log order and with the verb and
// /api/v1 still in front. The rfind call with position 0 can match only at the start, so it works
// as a starts-with test. The prefix "/compute/hypervisors?" thus picks the list requests but not
// "/compute/hypervisors/groups?results=300".
std::vector<std::string> Gets(const Workspace& ws, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& c : ws.Calls())
    if (c.rfind("GET /api/v1" + prefix, 0) == 0) out.push_back(c);
  return out;
}

// Builds one resource entry. The three figures need not add up; callers rely on that to tell `max`
// apart from the other two.
fake::Json Metric(int64_t max, int64_t allocated, int64_t free) {
  fake::Json m = fake::Json::object();
  m["max"] = max;
  m["allocated"] = allocated;
  m["free"] = free;
  return m;
}

// A hypervisor of `group` with the given maximum figures; allocated and free
// are set to unrelated values so that a sum over them would show.
int64_t AddHypervisor(Workspace& ws, int64_t group, int64_t cpu, int64_t memory, int64_t storage) {
  fake::Json hv = fake::Json::object();
  hv["name"] = "hv-test";
  hv["type"] = "kvm";
  hv["hostname"] = "hv-test.example.test";
  hv["enabled"] = true;
  hv["groupId"] = group;
  // The nested `_resources` object comes into being with this first assignment. Allocated is the
  // same for every host: two hosts with 16 and 32 cores sum to 48 over max but to 14 over
  // allocated.
  hv["_resources"]["cpuCores"] = Metric(cpu, 7, 3);
  hv["_resources"]["memory"] = Metric(memory, 1000, 5);
  hv["_resources"]["localStorage"] = Metric(storage, 11, 13);
  return ws.panel().insert("hypervisors", std::move(hv));
}

// Returns the ID the panel assigned. AddHypervisor needs it as its group, so the group has to be
// added first.
int64_t AddGroup(Workspace& ws, const std::string& name) {
  fake::Json g = fake::Json::object();
  g["name"] = name;
  g["enabled"] = true;
  return ws.panel().insert("hypervisorGroups", std::move(g));
}

// Reads the six data sources from one configuration, two of them twice: a hypervisor with full
// data and one with only a name, and a group with hosts and one without.
TEST(HypervisorData, EveryLookupIntoOutputsThenNoChanges) {
  Workspace ws;
  const int64_t group = AddGroup(ws, "Example");
  AddHypervisor(ws, group, 16, 64, 100);
  AddHypervisor(ws, group, 32, 128, 200);
  // A hypervisor the panel reports without `enabled`.
  fake::Json bare = fake::Json::object();
  // Only the name is set, so type and hostname must read as empty texts and enabled as false. With
  // no groupId, this host also stays out of the sums for the Example group.
  bare["name"] = "hv-bare";
  const int64_t bareID = ws.panel().insert("hypervisors", std::move(bare));

  // The IDs of the added records are known only at run time, so Fill puts them in place of %BARE%
  // and %GROUP%.
  ws.Config(Fill(R"hcl(
data "marquellon_hypervisor" "one" {
  id = 1
}
data "marquellon_hypervisor" "bare" {
  id = %BARE%
}
data "marquellon_hypervisors" "all" {}
data "marquellon_hypervisor_group" "fra" {
  id = 2
}
data "marquellon_hypervisor_groups" "all" {}
data "marquellon_hypervisor_group_resources" "example" {
  id = %GROUP%
}
data "marquellon_hypervisor_group_resources" "reserve" {
  id = 3
}
output "one" { value = data.marquellon_hypervisor.one }
output "bare" { value = data.marquellon_hypervisor.bare }
output "names" { value = [for h in data.marquellon_hypervisors.all.hypervisors : h.name] }
output "fra" { value = data.marquellon_hypervisor_group.fra }
output "groups" { value = data.marquellon_hypervisor_groups.all.groups }
output "example" { value = data.marquellon_hypervisor_group_resources.example }
output "reserve" { value = data.marquellon_hypervisor_group_resources.reserve }
)hcl",
                 {{"BARE", std::to_string(bareID)}, {"GROUP", std::to_string(group)}}));
  ws.Apply();

  EXPECT_EQ(ws.Output("one"), *fake::Json::parse(R"({"id":1,"name":"hv-ams-01","type":"kvm",
      "hostname":"hv-ams-01.dc.example.test","enabled":true})"));
  EXPECT_EQ(ws.Output("bare"), *fake::Json::parse(R"({"id":)" + std::to_string(bareID) +
                                                  R"(,"name":"hv-bare","type":"","hostname":"","enabled":false})"));
  // Four seeded hosts come first, then the two of the Example group, then the bare one, in the
  // order they were inserted.
  EXPECT_EQ(ws.Output("names"),
            *fake::Json::parse(R"(["hv-ams-01","hv-ams-02","hv-fra-01","hv-old-01","hv-test","hv-test","hv-bare"])"));
  EXPECT_EQ(ws.Output("fra"), *fake::Json::parse(R"({"id":2,"name":"Frankfurt","enabled":true})"));
  fake::Json groups = ws.Output("groups");
  // Three seeded groups and the added one. ASSERT ends the test on a wrong size, before the lines
  // below index into the list.
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_EQ(groups.elements()[2], *fake::Json::parse(R"({"id":3,"name":"Reserve","enabled":false})"));
  EXPECT_EQ(groups.elements()[3].getString("name"), "Example");

  // Only the `max` figures are summed.
  fake::Json example = ws.Output("example");
  // 16 + 32 = 48 cores, 64 + 128 = 192 memory and 100 + 200 = 300 storage, from the two hosts
  // added above.
  EXPECT_EQ(example.getInt("cpu_cores"), 48);
  EXPECT_EQ(example.getInt("memory"), 192);
  EXPECT_EQ(example.getInt("storage"), 300);
  EXPECT_EQ(example.getInt("id"), group);
  EXPECT_TRUE(example["results"].isNull());
  // The sums over no hosts are known zeros, not nulls, and the read is not an error.
  EXPECT_EQ(ws.Output("reserve"),
            *fake::Json::parse(R"({"id":3,"results":null,"cpu_cores":0,"memory":0,"storage":0})"))
      << "a group without hypervisors has no capacity";

  // The question mark leaves out both the single reads and the group paths, which share the
  // beginning of this path.
  EXPECT_EQ(Gets(ws, "/compute/hypervisors?"),
            std::vector<std::string>{"GET /api/v1/compute/hypervisors?results=300"});
  EXPECT_EQ(Gets(ws, "/compute/hypervisors/groups?"),
            std::vector<std::string>{"GET /api/v1/compute/hypervisors/groups?results=300"});
  // The prefix would also match a read of the group record itself. The single expected entry shows
  // that capacity is worked out from the resources path alone.
  EXPECT_EQ(Gets(ws, "/compute/hypervisors/groups/3"),
            std::vector<std::string>{"GET /api/v1/compute/hypervisors/groups/3/resources?results=300"});
  EXPECT_TRUE(ws.StateOf("data.marquellon_hypervisors.all")["results"].isNull());
  EXPECT_TRUE(ws.StateOf("data.marquellon_hypervisor_groups.all")["results"].isNull());
  ws.ExpectNoChanges();
}

// Four seeded and five added hosts make nine, which at 4 per page takes three requests. Three
// groups at 2 per page take two, and the seven hosts of group 1 at 3 per page take three.
TEST(HypervisorData, ListsOverSeveralPagesInPageOrder) {
  Workspace ws;
  for (int i = 0; i < 5; ++i) AddHypervisor(ws, 1, 1, 1, 1);
  ws.Config(R"(
data "marquellon_hypervisors" "all" {
  results = 4
}
data "marquellon_hypervisor_groups" "all" {
  results = 2
}
data "marquellon_hypervisor_group_resources" "ams" {
  id      = 1
  results = 3
}
output "ids" { value = [for h in data.marquellon_hypervisors.all.hypervisors : h.id] }
output "groups" { value = [for g in data.marquellon_hypervisor_groups.all.groups : g.name] }
output "ams" { value = data.marquellon_hypervisor_group_resources.ams }
)");
  ws.Apply();
  EXPECT_EQ(ws.Output("ids"), *fake::Json::parse("[1,2,3,4,5,6,7,8,9]")) << "more than `results`, in page order";
  EXPECT_EQ(ws.Output("groups"), *fake::Json::parse(R"(["Amsterdam","Frankfurt","Reserve"])"));
  // Group 1: the two seeded hypervisors and the five added ones, over three pages.
  fake::Json ams = ws.Output("ams");
  // The seeded hosts give 64 + 32 and each added host gives 1, so the sum is 101. A sum that left
  // out any page would come out lower, because each host adds a positive amount.
  EXPECT_EQ(ams.getInt("cpu_cores"), 64 + 32 + 5);
  EXPECT_EQ(ams.getInt("memory"), 262144 + 131072 + 5);
  EXPECT_EQ(ams.getInt("storage"), 4000 + 2000 + 5);
  EXPECT_EQ(ams.getInt("results"), 3);

  // The pages hold 4, 4 and 1 hosts; the short last page is still requested, and nothing after it.
  EXPECT_EQ(Gets(ws, "/compute/hypervisors?"),
            (std::vector<std::string>{"GET /api/v1/compute/hypervisors?results=4",
                                      "GET /api/v1/compute/hypervisors?results=4&page=2",
                                      "GET /api/v1/compute/hypervisors?results=4&page=3"}));
  EXPECT_EQ(Gets(ws, "/compute/hypervisors/groups?"),
            (std::vector<std::string>{"GET /api/v1/compute/hypervisors/groups?results=2",
                                      "GET /api/v1/compute/hypervisors/groups?results=2&page=2"}));
  // The slash after the ID limits the match to group 1; without it, an ID such as 10 would match
  // too.
  EXPECT_EQ(Gets(ws, "/compute/hypervisors/groups/1/"),
            (std::vector<std::string>{"GET /api/v1/compute/hypervisors/groups/1/resources?results=3",
                                      "GET /api/v1/compute/hypervisors/groups/1/resources?results=3&page=2",
                                      "GET /api/v1/compute/hypervisors/groups/1/resources?results=3&page=3"}));
  EXPECT_EQ(ws.StateOf("data.marquellon_hypervisors.all").getInt("results"), 4);
  EXPECT_EQ(ws.StateOf("data.marquellon_hypervisor_groups.all").getInt("results"), 2);
  ws.ExpectNoChanges();
}

// Once all groups and hosts are removed, both lists must be stored as empty arrays rather than
// null, and a second plan must find nothing to change.
TEST(HypervisorData, EmptyCollectionsGiveEmptyLists) {
  Workspace ws;
  for (const auto& g : ws.panel().list("hypervisorGroups")) ws.panel().remove("hypervisorGroups", g.getInt("id"));
  for (const auto& h : ws.panel().list("hypervisors")) ws.panel().remove("hypervisors", h.getInt("id"));
  ws.Config(R"(
data "marquellon_hypervisors" "all" {}
data "marquellon_hypervisor_groups" "all" {}
)");
  ws.Apply();
  EXPECT_EQ(ws.StateOf("data.marquellon_hypervisors.all")["hypervisors"], fake::Json::array());
  EXPECT_EQ(ws.StateOf("data.marquellon_hypervisor_groups.all")["groups"], fake::Json::array());
  ws.ExpectNoChanges();
}

// A sum outside the signed 64-bit range must end in an error instead of a wrapped number, and a
// sum exactly on either limit must be accepted.
TEST(HypervisorData, CapacityBeyondTheIntegerRangeIsAnError) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  // Element i of each array goes to host i of the group, and `what` is the resource name expected
  // in the error text.
  struct Case {
    const char* name;
    int64_t cpu[2], memory[2], storage[2];
    std::string what;
  };
  // Just one resource leaves the range in each case: kMax + 1 above it, or kMin - 1 below it. The
  // other two sums are 1 + 1 = 2, so the error can name only the intended resource.
  const std::vector<Case> cases = {
      {"cpu above the maximum", {kMax, 1}, {1, 1}, {1, 1}, "CPU cores"},
      {"storage below the minimum", {1, 1}, {1, 1}, {kMin, -1}, "storage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    const int64_t group = AddGroup(ws, "Huge");
    for (int i = 0; i < 2; ++i) AddHypervisor(ws, group, c.cpu[i], c.memory[i], c.storage[i]);
    ws.Config(Fill(R"hcl(
data "marquellon_hypervisor_group_resources" "huge" {
  id = %GROUP%
}
)hcl",
                   {{"GROUP", std::to_string(group)}}));
    auto errors = PlanErrors(ws);
    // Indexing adds an empty entry when no error was reported for this address, so a missing error
    // shows up as a wrong summary below.
    const Diag& d = errors["data.marquellon_hypervisor_group_resources.huge"];
    EXPECT_EQ(d.summary, "Error Parsing Hypervisor Group Resources Response");
    EXPECT_EQ(d.detail, "The summed " + c.what + " of the group's hypervisors does not fit in a 64-bit integer.");
  }

  // The largest figures that still fit are kept exactly.
  Workspace ws;
  const int64_t group = AddGroup(ws, "Edge");
  // Cores add up to (kMax - 1) + 1 = kMax and memory to (kMin + 1) - 1 = kMin. Both lie on the
  // limit, so a range check that is too strict by one would fail here. Going through a double
  // would also show, as kMax has no exact double.
  AddHypervisor(ws, group, kMax - 1, kMin + 1, 0);
  AddHypervisor(ws, group, 1, -1, 0);
  ws.Config(Fill(R"hcl(
data "marquellon_hypervisor_group_resources" "edge" {
  id = %GROUP%
}
)hcl",
                 {{"GROUP", std::to_string(group)}}));
  // Applied rather than only planned, because the exact figures are read back from the state.
  ws.Apply();
  fake::Json state = ws.StateOf("data.marquellon_hypervisor_group_resources.edge");
  EXPECT_EQ(state.getInt("cpu_cores"), kMax);
  EXPECT_EQ(state.getInt("memory"), kMin);
}

// All five data sources stand in one configuration, so a single plan per failure case yields an
// error for each of them, looked up by address.
TEST(HypervisorData, FailuresNameTheDataSourceAndTheCause) {
  struct Member {
    std::string address;
    std::string object;  // as named in the summaries
    bool takesID;        // false for the lists of the whole panel
  };
  const std::vector<Member> members = {
      {"data.marquellon_hypervisor.x", "Hypervisor", true},
      {"data.marquellon_hypervisors.x", "Hypervisors", false},
      {"data.marquellon_hypervisor_group.x", "Hypervisor Group", true},
      {"data.marquellon_hypervisor_groups.x", "Hypervisor Groups", false},
      {"data.marquellon_hypervisor_group_resources.x", "Hypervisor Group Resources", true},
  };
  // Wrong for every record here: a quoted id, and resources that are no object.
  const std::string wrongTypes = R"({"current_page":1,"last_page":1,"data":[{"id":"seven","resources":5}]})";
  for (const auto& c : LookupFailures("unknown ids", wrongTypes)) {
    SCOPED_TRACE(c.name);
    Workspace ws;
    const std::string id = std::to_string(c.id);
    // The same ID goes to the three data sources that take one; the two lists ignore it.
    ws.Config(Fill(R"hcl(
data "marquellon_hypervisor" "x" {
  id = %ID%
}
data "marquellon_hypervisors" "x" {}
data "marquellon_hypervisor_group" "x" {
  id = %ID%
}
data "marquellon_hypervisor_groups" "x" {}
data "marquellon_hypervisor_group_resources" "x" {
  id = %ID%
}
)hcl",
                   {{"ID", id}}));
    // Without a fault, the panel's own answer to the given ID decides the outcome.
    if (c.fault) ws.panel().injectFault(*c.fault);
    auto errors = PlanErrors(ws);
    for (const auto& m : members) {
      // An unknown ID cannot affect the lists of the whole panel, so they must report no error in
      // that case. In the other cases the lists are expected to fail like the rest.
      if (c.id == 999 && !m.takesID) {
        EXPECT_EQ(errors.count(m.address), 0u) << m.address;
        continue;
      }
      ExpectLookupError(errors, m.address, m.object, c);
    }
    // The command prints one address per entry, so empty output means that the state records
    // nothing.
    EXPECT_EQ(ws.Tofu({"state", "list"}).out, "") << "nothing is saved after a failure";
  }
}

}  // namespace
}  // namespace mq::e2e
