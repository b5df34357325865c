// The fault matrix: every API call of every resource type, answered by the
// fake panel with a 500, a dropped connection, an answer slower than the
// (shortened) request limit, an undecodable body and a field of the wrong
// JSON type. Each case must end in the call's own diagnostic, a state that
// matches what the panel holds, and a clean convergence once the fault is
// lifted.
//
// The calls of one phase are run in batches: batch i faults the i-th call of
// every resource at once, in one configuration holding just those
// resources, so a whole batch costs a handful of CLI runs. Each phase and
// fault kind is its own test so that ctest spreads them over the cores.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <set>

#include "e2e/harness.h"
#include "e2e/type_fixtures.h"

namespace mq::e2e {
namespace {

// Short enough that the slow cases cost little, long enough that an
// ordinary answer of the in-process panel never comes near it on a loaded
// machine.
constexpr int kTimeoutMs = 2000;
// Has to stay well above kTimeoutMs. With 2000 against 5000 the client gives up three seconds
// before the panel ends the connection; a delay below the limit would show up as a plain dropped
// connection, without the timeout wording RunBatch looks for.
constexpr int kSlowMs = 5000;

// The first three kinds fail the request itself. The last two come back with status 200, so the
// call gets past its status check and trips over the body, which is why RunBatch expects
// parseSummary for them and not summary.
enum class Kind { Status500, Drop, Slow, Undecodable, WrongType };

// The result goes unchanged into the generated test names, so it may hold only letters, digits and
// underscores.
const char* PhaseName(Phase p) {
  switch (p) {
    case Phase::Create: return "create";
    case Phase::Read: return "read";
    case Phase::Update: return "update";
    case Phase::Delete: return "delete";
  }
  return "?";
}

// Used in traces as it stands and in test names with each other character turned into an
// underscore. Two kinds must therefore still differ after that step, because gtest refuses
// duplicate names.
const char* KindName(Kind k) {
  switch (k) {
    case Kind::Status500: return "500 with a body";
    case Kind::Drop: return "dropped connection";
    case Kind::Slow: return "slower than the limit";
    case Kind::Undecodable: return "undecodable body";
    case Kind::WrongType: return "field of the wrong JSON type";
  }
  return "?";
}

// Sets an attribute for each follow-up call in the creation rows: name, CPU throttle, VNC,
// suspension, backup plan, custom XML and owner. Without one of them its call would not be made,
// the fault would go unmet and that row would fail. The owner is 2 while user_id is 1, so a change
// of owner is really asked for.
const char* kServer =
    R"hcl(
resource "marquellon_server" "f" {
  package_id = 1
  user_id = 1
  hypervisor_id = 1
  name = "%NAME%"
  cpu_throttle = 50
  vnc_enabled = true
  suspended = true
  backup_plan_id = 1
  custom_xml = "<domain/>"
  owner_user_id = 2
}
)hcl";
// Changes in place through its port: Block fills in 22 for the first configuration and 443 for the
// second.
const char* kFirewall =
    R"hcl(
resource "marquellon_server_firewall" "f" {
  server_id = 1
  interface_name = "eth0"
  rules = [{ action = "accept", direction = "in", protocol = "tcp", port = "%PORT%", ip = "0.0.0.0/0" }]
}
)hcl";

// One block per resource type; %NAME%/%PORT% differ between the first and
// the second configuration (the update phase) where the type updates in place.
using Type = TypeFixtures::FaultType;
using Row = TypeFixtures::FaultRow;

// The search starts again from the beginning after each replacement, so the value must not contain
// the key, or the loop would not end. "/api/v1/servers/{server}" with the value "7" becomes
// "/api/v1/servers/7".
std::string ReplaceAll(std::string s, const std::string& key, const std::string& value) {
  for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
  return s;
}

// A local static, so the table is built on the first call and is ready when the registration below
// asks for it during static initialisation. The third field is the text that replaces the
// placeholder in the second configuration; it is empty for the types that have no Update row.
const std::vector<Type>& Types() {
  static const std::vector<Type> types = {
      {"marquellon_server.f", kServer, "fault-web-2"},
      {"marquellon_server_build.f",
       R"hcl(
resource "marquellon_server_build" "f" {
  server_id = 1
  name = "b"
  osid = 101
}
)hcl",
       ""},
      {"marquellon_server_power_action.f",
       R"hcl(
resource "marquellon_server_power_action" "f" {
  server_id = 1
  action = "shutdown"
}
)hcl",
       ""},
      {"marquellon_server_password_reset.f",
       R"hcl(
resource "marquellon_server_password_reset" "f" {
  server_id = 1
  user = "root"
}
)hcl",
       ""},
      {"marquellon_server_firewall.f", kFirewall, "443"},
      {"marquellon_server_network_whitelist.f",
       R"hcl(
resource "marquellon_server_network_whitelist" "f" {
  server_id = 1
  ip = "203.0.113.7"
}
)hcl",
       ""},
      {"marquellon_server_ipv4.f", R"hcl(
resource "marquellon_server_ipv4" "f" {
  server_id = 1
}
)hcl",
       ""},
      {"marquellon_server_traffic_block.f",
       R"hcl(
resource "marquellon_server_traffic_block" "f" {
  server_id = 1
  type = "inbound"
}
)hcl",
       ""},
      {"marquellon_ip_block_range.f",
       R"hcl(
resource "marquellon_ip_block_range" "f" {
  ip_block_id = 3
  start_ip = "192.0.2.10"
  end_ip = "192.0.2.20"
  gateway = "192.0.2.1"
  netmask = "255.255.255.0"
}
)hcl",
       ""},
      {"marquellon_user.f",
       R"hcl(
resource "marquellon_user" "f" {
  name = "%NAME%"
  email = "fault@example.test"
  ext_relation_id = "fault-user"
}
)hcl",
       "Fault Two"},
      {"marquellon_ssh_key.f",
       R"hcl(
resource "marquellon_ssh_key" "f" {
  user_id = 1
  name = "fault-key"
  public_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIFaultKeyForTestsOnly000000000000000000 f@box"
}
)hcl",
       ""},
      {"marquellon_user_auth_token.f",
       R"hcl(
resource "marquellon_user_auth_token" "f" {
  ext_relation_id = "ext-1"
}
)hcl",
       ""},
      {"marquellon_user_server_auth_token.f",
       R"hcl(
resource "marquellon_user_server_auth_token" "f" {
  ext_relation_id = "ext-1"
  server_id = 1
}
)hcl",
       ""},
      {"marquellon_user_password_reset.f",
       R"hcl(
resource "marquellon_user_password_reset" "f" {
  ext_relation_id = "ext-1"
}
)hcl",
       ""},
      {"marquellon_self_service_credit.f",
       R"hcl(
resource "marquellon_self_service_credit" "f" {
  amount = 10.5
  currency_code = "USD"
  user_id = 1
}
)hcl",
       ""},
      {"marquellon_self_service_resource_pack.f",
       R"hcl(
resource "marquellon_self_service_resource_pack" "f" {
  name = "%NAME%"
  user_id = 1
  pack_id = 1
}
)hcl",
       "fault-pack-2"},
      {"marquellon_self_service_hourly_group_profile.f",
       R"hcl(
resource "marquellon_self_service_hourly_group_profile" "f" {
  user_id = 1
  group_id = 1
  profile_id = 1
}
)hcl",
       ""},
      {"marquellon_self_service_resource_group_profile.f",
       R"hcl(
resource "marquellon_self_service_resource_group_profile" "f" {
  user_id = 1
  group_id = 4
  profile_id = 1
}
)hcl",
       ""},
      {"marquellon_self_service_hourly_resource_pack.f",
       R"hcl(
resource "marquellon_self_service_hourly_resource_pack" "f" {
  user_id = 1
  group_id = 2
  resource_pack_id = 9
}
)hcl",
       ""},
      {"marquellon_self_service_pack_servers_action.f",
       R"hcl(
resource "marquellon_self_service_pack_servers_action" "f" {
  pack_id = 1
  action = "suspend"
}
)hcl",
       ""},
  };
  return types;
}

// Searches the whole registry and not just Types(), because a batch also holds rows that other
// files registered. An address nobody registered throws, since there is no block to run the row
// with.
const Type& TypeOf(const std::string& address) {
  for (const auto& e : TypeFixtures::Get().faults)
    if (e.type.address == address) return e.type;
  throw std::runtime_error("no type " + address);
}

// Builds the resource block for the first or the second configuration. For marquellon_user.f the
// name is "Fault One" at first and "Fault Two" after the update. A block without a placeholder
// comes out the same both times, so such a resource has nothing to change in the update phase.
std::string Block(const Type& t, bool second) {
  // The last name is the fallback for types registered elsewhere too, not just for the resource
  // pack.
  const std::string name = t.address == "marquellon_server.f" ? "fault-web"
                           : t.address == "marquellon_user.f" ? "Fault One"
                                                              : "fault-pack";
  // Both placeholders take the same update text, so a block that changes in place should use one
  // of them, not both.
  return ReplaceAll(ReplaceAll(t.block, "%NAME%", second ? t.update : name), "%PORT%", second ? t.update : "22");
}

// The order of a type's rows within a phase matters: row i of each type lands in batch i. The
// trailing true is keepsObject. It marks follow-up calls that run when the panel already holds the
// object, so a failure there must leave the resource in state, while a failed first call must
// leave nothing. A {server} in a path is filled in by RunBatch, because the id is known only after
// the server has been created.
const std::vector<Row>& Rows() {
  using enum Phase;
  static const std::vector<Row> rows = {
      // Creation, in each type's order of calls.
      {Create, "marquellon_server.f", "POST", "/api/v1/servers", "Error Creating Server", OnJunk::Parse,
       "Error Parsing Server Response"},
      {Create, "marquellon_server.f", "PUT", "/api/v1/servers/*/modify/name", "Error Setting Server Name",
       OnJunk::Ignored, "", true},
      {Create, "marquellon_server.f", "PUT", "/api/v1/servers/*/modify/cpuThrottle", "Error Setting CPU Throttle",
       OnJunk::Ignored, "", true},
      {Create, "marquellon_server.f", "POST", "/api/v1/servers/*/vnc", "Error Enabling VNC", OnJunk::Ignored, "",
       true},
      {Create, "marquellon_server.f", "POST", "/api/v1/servers/*/suspend", "Error Suspending Server", OnJunk::Ignored,
       "", true},
      {Create, "marquellon_server.f", "PUT", "/api/v1/servers/*/backups/plan/1", "Error Setting Backup Plan",
       OnJunk::Ignored, "", true},
      {Create, "marquellon_server.f", "POST", "/api/v1/servers/*/customXML", "Error Setting Custom XML",
       OnJunk::Ignored, "", true},
      {Create, "marquellon_server.f", "PUT", "/api/v1/servers/*/owner/2", "Error Changing Server Owner",
       OnJunk::Ignored, "", true},
      {Create, "marquellon_server_build.f", "POST", "/api/v1/servers/1/build", "Error Building Server"},
      {Create, "marquellon_server_power_action.f", "POST", "/api/v1/servers/1/power/shutdown",
       "Error Performing Server Power Action"},
      {Create, "marquellon_server_password_reset.f", "POST", "/api/v1/servers/1/resetPassword",
       "Error Resetting Server Password", OnJunk::EmptySecret},
      {Create, "marquellon_server_firewall.f", "POST", "/api/v1/servers/1/firewall/eth0/enable",
       "Error enabling server firewall"},
      {Create, "marquellon_server_firewall.f", "POST", "/api/v1/servers/1/firewall/eth0/rules",
       "Error setting firewall rules", OnJunk::Ignored, "", true},
      {Create, "marquellon_server_network_whitelist.f", "POST", "/api/v1/servers/1/networkWhitelist",
       "Error adding network whitelist entry"},
      {Create, "marquellon_server_ipv4.f", "POST", "/api/v1/servers/1/ipv4", "Error adding IPv4 to server"},
      {Create, "marquellon_server_traffic_block.f", "POST", "/api/v1/servers/1/traffic/blocks",
       "Error Creating Traffic Block", OnJunk::Parse, "Error Parsing Response"},
      {Create, "marquellon_ip_block_range.f", "POST", "/api/v1/connectivity/ipblocks/3/ipv4",
       "Error Creating IP Block Range"},
      {Create, "marquellon_user.f", "POST", "/api/v1/users", "Error creating user", OnJunk::Parse,
       "Error parsing user response"},
      {Create, "marquellon_ssh_key.f", "POST", "/api/v1/ssh_keys", "Error Creating SSH Key", OnJunk::Parse,
       "Error Parsing Response"},
      {Create, "marquellon_user_auth_token.f", "POST", "/api/v1/users/ext-1/authenticationTokens",
       "Error Generating User Auth Token", OnJunk::EmptySecret},
      {Create, "marquellon_user_server_auth_token.f", "POST", "/api/v1/users/ext-1/serverAuthenticationTokens/1",
       "Error Generating User Server Auth Token", OnJunk::EmptySecret},
      {Create, "marquellon_user_password_reset.f", "POST", "/api/v1/users/ext-1/byExtRelation/resetPassword",
       "Error Resetting User Password", OnJunk::EmptySecret},
      {Create, "marquellon_self_service_credit.f", "POST", "/api/v1/selfService/credit", "Error Creating Credit",
       OnJunk::Parse, "Error Parsing Response"},
      {Create, "marquellon_self_service_resource_pack.f", "POST", "/api/v1/selfService/resourcePack",
       "Error Creating Resource Pack", OnJunk::Parse, "Error Parsing Response"},
      {Create, "marquellon_self_service_hourly_group_profile.f", "POST", "/api/v1/selfService/hourlyGroupProfile",
       "Error Creating Hourly Group Profile"},
      {Create, "marquellon_self_service_resource_group_profile.f", "POST", "/api/v1/selfService/resourceGroupProfile",
       "Error Creating Resource Group Profile Association"},
      {Create, "marquellon_self_service_hourly_resource_pack.f", "PUT",
       "/api/v1/selfService/hourlyResourcePack/byUser/1/group/2/resourcePack/9",
       "Error Setting Hourly Resource Pack"},
      {Create, "marquellon_self_service_pack_servers_action.f", "POST",
       "/api/v1/selfService/resourcePack/1/servers/suspend", "Error Suspending Pack Servers"},

      // Refresh.
      {Read, "marquellon_server.f", "GET", "/api/v1/servers/{server}", "Error Reading Server", OnJunk::Parse,
       "Error Parsing Server Response"},
      {Read, "marquellon_server_build.f", "GET", "/api/v1/servers/1", "Error Reading Server"},
      {Read, "marquellon_server_firewall.f", "GET", "/api/v1/servers/1/firewall/eth0",
       "Error reading server firewall", OnJunk::Parse, "Error parsing firewall response"},
      {Read, "marquellon_user.f", "GET", "/api/v1/users/fault-user/byExtRelation", "Error reading user",
       OnJunk::Parse, "Error parsing user response"},
      {Read, "marquellon_ssh_key.f", "GET", "/api/v1/ssh_keys/*", "Error Reading SSH Key", OnJunk::Parse,
       "Error Parsing Response"},
      {Read, "marquellon_self_service_resource_pack.f", "GET", "/api/v1/selfService/resourcePack/*",
       "Error Reading Resource Pack", OnJunk::Parse, "Error Parsing Response"},

      // In-place updates.
      {Update, "marquellon_server.f", "PUT", "/api/v1/servers/{server}/modify/name", "Error Modifying Server Name"},
      {Update, "marquellon_server_firewall.f", "POST", "/api/v1/servers/1/firewall/eth0/rules",
       "Error updating firewall rules"},
      {Update, "marquellon_user.f", "PUT", "/api/v1/users/fault-user/byExtRelation", "Error updating user",
       OnJunk::Parse, "Error parsing user response"},
      {Update, "marquellon_self_service_resource_pack.f", "PUT", "/api/v1/selfService/resourcePack/*",
       "Error Updating Resource Pack"},

      // Destruction.
      {Delete, "marquellon_server.f", "DELETE", "/api/v1/servers/{server}?delay=0", "Error Deleting Server"},
      {Delete, "marquellon_server_firewall.f", "POST", "/api/v1/servers/1/firewall/eth0/disable",
       "Error disabling server firewall"},
      {Delete, "marquellon_server_network_whitelist.f", "DELETE", "/api/v1/servers/1/networkWhitelist",
       "Error removing network whitelist entry"},
      {Delete, "marquellon_server_ipv4.f", "DELETE", "/api/v1/servers/1/ipv4", "Error removing IPv4 from server"},
      {Delete, "marquellon_server_traffic_block.f", "DELETE", "/api/v1/servers/1/traffic/blocks/*",
       "Error Deleting Traffic Block"},
      {Delete, "marquellon_user.f", "DELETE", "/api/v1/users/fault-user/byExtRelation", "Error deleting user"},
      {Delete, "marquellon_ssh_key.f", "DELETE", "/api/v1/ssh_keys/*", "Error Deleting SSH Key"},
      {Delete, "marquellon_self_service_credit.f", "DELETE", "/api/v1/selfService/credit/*",
       "Error Cancelling Credit"},
      {Delete, "marquellon_self_service_resource_pack.f", "DELETE", "/api/v1/selfService/resourcePack/*",
       "Error Deleting Resource Pack"},
      {Delete, "marquellon_self_service_hourly_group_profile.f", "DELETE",
       "/api/v1/selfService/hourlyGroupProfile/**", "Error Deleting Hourly Group Profile"},
      {Delete, "marquellon_self_service_resource_group_profile.f", "DELETE",
       "/api/v1/selfService/resourceGroupProfile/**", "Error Deleting Resource Group Profile Association"},
  };
  return rows;
}

// The tables above, registered like the fault entries of any other file.
[[maybe_unused]] const bool kRegistered = [] {
  // Runs before main, so the entries are in the registry before a test reads it. Rows are joined
  // to types by exact address, and a row whose address is not in Types() joins no entry and is
  // never run. A new type therefore needs its line in both tables.
  for (const Type& t : Types()) {
    TypeFixtures::FaultEntry e{t, {}};
    for (const Row& r : Rows())
      if (r.address == t.address) e.rows.push_back(r);
    TypeFixtures::Get().faults.push_back(std::move(e));
  }
  return true;
}();

// A call that ignores its answer succeeds on a 200 with a junk body, so there is no diagnostic to
// expect and the pair is left out. The name change during creation, for example, is run with the
// 500, the drop and the slow answer, but with neither of the junk kinds.
bool Applies(const Row& r, Kind k) {
  return !((k == Kind::Undecodable || k == Kind::WrongType) && r.junk == OnJunk::Ignored);
}

// The path comes as an argument because the row's own path may still hold {server}. Fields not set
// here keep the defaults of fake::Fault.
fake::Fault FaultFor(const Row& r, Kind k, const std::string& path) {
  fake::Fault f;
  f.method = r.method;
  f.path = path;
  switch (k) {
    case Kind::Status500:
      f.status = 500;
      // Detail() quotes this body word for word, so the two have to change together.
      f.body = R"({"message":"panel exploded"})";
      break;
    case Kind::Drop: f.drop = true; break;
    case Kind::Slow:
      // The panel never acts on it: like a request stuck in front of it.
      f.delayMs = kSlowMs;
      f.drop = true;
      break;
    case Kind::Undecodable:
      // The status has to be a success; with an error status the call would report its ordinary
      // summary and the decoder would not be reached.
      f.status = 200;
      f.body = "<html>maintenance</html>";
      f.contentType = "text/html";
      break;
    case Kind::WrongType:
      // The body is well-formed JSON, so the failure comes from the type of a field and not from
      // the syntax, which the undecodable kind covers.
      f.status = 200;
      // Every key any answer of these calls carries, each with a type it
      // never has.
      f.body = R"({"data":{"id":"seven","uuid":7,"hostname":7,"name":7,"enabled":"yes","rules":"none",)"
               R"("token":7,"password":7,"url":7,"email":7,"extRelationId":7}})";
      break;
  }
  return f;
}

// Keeps the CLI's many lines of output on one line of a failure message. Unlike the harness
// function of the same name it does not fold runs of blanks.
std::string Flat(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

// The used flag lets rows with the same summary each claim their own diagnostic. In the first
// creation batch the traffic block, the SSH key, the credit and the resource pack all expect
// "Error Parsing Response" when the body is junk; without the flag a single such error would
// satisfy all four.
struct Found {
  std::string address;  // empty where the CLI attaches none (apply, destroy)
  Diag diag;
  bool used = false;
};

// Error diagnostics of a -json run, none of them claimed yet.
std::vector<Found> Errors(const RunResult& r) {
  std::vector<Found> out;
  // The returned vector lives until the loop ends, so its strings can be moved out.
  for (auto& e : ErrorDiagnostics(r)) out.push_back({std::move(e.address), std::move(e.diag)});
  return out;
}

// The diagnostic of `address`: by its address where the CLI names it,
// otherwise the first one not yet claimed with the summary the call gives.
const Diag* Take(std::vector<Found>& errors, const std::string& address, const std::string& summary) {
  // The address goes first and the summary is not compared here, so an error with the wrong
  // summary is still returned and RunBatch can report the difference. The result points into the
  // vector, which must not grow while the pointer is in use.
  for (auto& f : errors)
    if (!f.used && f.address == address) return f.used = true, &f.diag;
  // Limited to diagnostics without an address, so an error that names another resource is never
  // taken for this one.
  for (auto& f : errors)
    if (!f.used && f.address.empty() && f.diag.summary == summary) return f.used = true, &f.diag;
  return nullptr;
}

// Collects one address per line. Empty lines are skipped and a last line without a newline still
// counts, so an empty state gives an empty set.
std::set<std::string> StateList(Workspace& ws) {
  std::set<std::string> out;
  std::string s = ws.Tofu({"state", "list"}).out;
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find('\n', start);
    if (end == std::string::npos) end = s.size();
    if (end > start) out.insert(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Sizes of every collection, to see that nothing was created twice.
std::map<std::string, size_t> Sizes(Workspace& ws) {
  // The counts are copied out inside the callback, so nothing refers to the store once it returns
  // and two snapshots can be compared later.
  std::map<std::string, size_t> out;
  ws.panel().withStore([&](fake::Store& s) {
    for (const auto& name : s.collectionNames()) out[name] = s.findCollection(name)->items.size();
  });
  return out;
}

// The text that must occur in the detail of a failed call. A drop surfaces while the body is read,
// a time limit while the request is still being executed, so the two cannot pass for each other.
// The junk kinds give an empty text and RunBatch checks them in another way.
std::string Detail(Kind k) {
  switch (k) {
    case Kind::Status500:
      return R"(Marquellon API error 500 (500 Internal Server Error): {"message":"panel exploded"})";
    case Kind::Drop: return "reading response body: ";
    case Kind::Slow: return "executing request: ";
    default: return "";
  }
}

// Runs one batch: the rows (one per resource) with fault kind `k`. Returns
// how many cases held.
int RunBatch(Phase phase, Kind k, const std::vector<const Row*>& batch) {
  // Each batch has its own directory and panel, so neither objects nor faults carry over from
  // another batch.
  Workspace ws;
  // Goes into the workspace's environment and so holds for each CLI run of the batch, including
  // the set-up and the recovery.
  ws.env["MQ_TEST_HTTP_TIMEOUT_MS"] = std::to_string(kTimeoutMs);
  std::string first, second;
  for (const Row* r : batch) {
    const Type& t = TypeOf(r->address);
    first += Block(t, false);
    // The second configuration differs from the first in the update phase only; otherwise both
    // hold the same text.
    second += Block(t, phase == Phase::Update);
  }
  // The baseline for the comparison after the final destroy, so it has to be taken before the
  // set-up creates anything.
  const auto seedSizes = Sizes(ws);

  std::string serverID;
  std::map<std::string, fake::Json> before;
  // Reading, updating and deleting need existing objects, so they are created first, with no fault
  // in place. Creation starts from an empty state.
  if (phase != Phase::Create) {
    ws.Config(first);
    ws.Apply();
    for (const Row* r : batch) before[r->address] = ws.StateOf(r->address);
    // Asks with count() because operator[] would add an entry for a server that is not in the
    // batch. Without a server the id stays empty.
    if (before.count("marquellon_server.f")) serverID = std::to_string(before["marquellon_server.f"].getInt("id"));
  }
  // Unlike seedSizes this includes the set-up's objects; the read phase compares against it.
  const auto sizesBefore = Sizes(ws);
  // In the update phase the state still matches the first configuration at this point, so the run
  // below finds a difference and makes the update calls.
  ws.Config(phase == Phase::Update ? second : first);

  // Must come after the set-up, which would otherwise run into the faults itself.
  for (const Row* r : batch) ws.panel().injectFault(FaultFor(*r, k, ReplaceAll(r->path, "{server}", serverID)));
  // All three commands print JSON lines, which Errors() needs. Reading uses plan because its
  // refresh makes the GET calls without applying anything.
  RunResult run = phase == Phase::Read     ? ws.Tofu({"plan", "-json", "-input=false"})
                  : phase == Phase::Delete ? ws.Tofu({"destroy", "-auto-approve", "-json", "-input=false"})
                                           : ws.Tofu({"apply", "-auto-approve", "-json", "-input=false"});
  // Lifted straight after the faulted run, so the recovery at the end of the batch meets a panel
  // that answers normally.
  ws.panel().clearFaults();
  auto errors = Errors(run);
  // Taken before the recovery, which would change what the failed run left in state.
  const auto state = StateList(ws);

  int held = 0;
  for (const Row* r : batch) {
    SCOPED_TRACE(std::string(PhaseName(phase)) + " " + r->address + " " + r->method + " " + r->path + ": " +
                 KindName(k));
    bool ok = true;
    // Records the failure and carries on, so one bad case does not hide the others of its batch.
    // It also clears ok, which keeps the case out of the count that RunMatrix compares.
    auto check = [&ok](bool cond, const std::string& what) {
      if (cond) return;
      ok = false;
      ADD_FAILURE() << what;
    };
    const bool junk = k == Kind::Undecodable || k == Kind::WrongType;
    // Calls that return a secret accept a junk body: the resource is created and its secret is
    // left empty. For them an error is the failure.
    const bool succeeds = junk && r->junk == OnJunk::EmptySecret;
    const std::string want = junk ? r->parseSummary : r->summary;
    const Diag* e = Take(errors, r->address, want);
    // A diagnostic found for such a resource counts as unexpected, whatever its summary says.
    if (succeeds) {
      check(e == nullptr, "unexpected error: " + Flat(run.all()));
      check(state.count(r->address) == 1, "not in state");
      fake::Json s = ws.StateOf(r->address);
      for (const char* key : {"password", "token", "url"}) {
        // Types differ in which of these attributes they have, so one that is missing from the
        // state is passed over.
        if (s.find(key) != nullptr) check(s.getString(key).empty(), std::string(key) + " is not empty");
      }
    } else if (e == nullptr) {
      check(false, "no error diagnostic for the address; output: " + Flat(run.all()));
    } else {
      // Not redundant after Take(): a diagnostic found by its address may carry another summary.
      check(e->summary == want, "summary " + e->summary + ", want " + want + "; detail " + e->detail);
      if (junk) {
        // The wording depends on how the body failed to decode, so it only has to be there.
        check(!e->detail.empty(), "empty detail");
      } else {
        check(e->detail.find(Detail(k)) != std::string::npos, "detail " + e->detail + " lacks " + Detail(k));
      }
      if (k == Kind::Slow) {
        // The search text lacks its first letter so that it matches both "Timeout" and "timeout".
        // The check is needed because "executing request: " alone does not tell that the time
        // limit was the cause.
        check(e->detail.find("imeout") != std::string::npos || e->detail.find("timed out") != std::string::npos,
              "the detail does not name the time limit: " + e->detail);
      }
      // The state tells what happened.
      const bool exists = phase != Phase::Create || r->keepsObject;
      // A failed POST to /api/v1/servers must leave no address in state, whereas a failed name
      // change after it must leave one. Outside creation the object existed before, so it has to
      // stay listed, also after a failed delete.
      check(state.count(r->address) == (exists ? 1u : 0u), exists ? "forgotten by state" : "in state");
      if (phase != Phase::Create && exists) {
        // Compares all attributes. After a failed rename, for instance, the state must still show
        // the old name, or the next run would see nothing left to change.
        check(ws.StateOf(r->address) == before[r->address], "a failed call changed the state");
      }
    }
    if (ok) ++held;
  }
  // A batch fails as a whole as soon as one of its rows is meant to fail. One made up only of
  // secret-returning calls with a junk body is meant to exit with 0.
  const bool anyFails = std::any_of(batch.begin(), batch.end(), [k](const Row* r) {
    return !((k == Kind::Undecodable || k == Kind::WrongType) && r->junk == OnJunk::EmptySecret);
  });
  EXPECT_EQ(run.exitCode != 0, anyFails) << "the run's exit status tells whether it failed";
  // A plan must leave the panel as it was, also when its refresh fails.
  if (phase == Phase::Read) {
    EXPECT_EQ(Sizes(ws), sizesBefore);
  }

  // Lifted: the next run converges without repeating anything.
  if (phase == Phase::Delete) {
    // Destroys what the failed run left behind. An apply in this phase would first create again
    // the objects that were already deleted.
    ws.Destroy();
  } else {
    // Finishes the calls that failed. The plan after it must be empty, which shows that the
    // recovery stored everything it did.
    ws.Apply();
    ws.ExpectNoChanges();
    ws.Destroy();
  }
  // Every object the types here make and remove is gone again: a duplicate
  // would be left behind. Ranges, hourly packs and the build queue are never
  // cleared by destroy, so they are left out.
  auto after = Sizes(ws);
  for (const auto& [name, size] : after) {
    if (name == "ipBlocks" || name == "hourlyResourcePacks" || name == "queue") continue;
    // A collection the seed does not hold starts empty.
    const auto seeded = seedSizes.find(name);
    // Compared with the seed and not with zero, because the seed's own objects outlive the
    // destroy.
    EXPECT_EQ(size, seeded == seedSizes.end() ? 0u : seeded->second) << "collection " << name << " after destroy";
  }
  return held;
}

// Splits the rows of one phase into batches and runs them. With this file's rows, creation under a
// 500 takes eight batches: the first holds all 20 types, the second the server and the firewall,
// the other six the server alone. With a junk body one batch is enough, because the follow-up rows
// do not apply.
void RunMatrix(Phase phase, Kind k) {
  // Batch i holds the i-th row of each resource for this phase.
  std::map<std::string, std::vector<const Row*>> perType;
  // The lists hold pointers into the registry, so nothing may be registered while a matrix test
  // runs.
  for (const auto& e : TypeFixtures::Get().faults)
    for (const Row& r : e.rows)
      if (r.phase == phase && Applies(r, k)) perType[r.address].push_back(&r);
  size_t batches = 0;
  // The type with the most rows sets the number of batches.
  for (const auto& [_, rows] : perType) batches = std::max(batches, rows.size());
  int cases = 0, held = 0;
  for (size_t i = 0; i < batches; ++i) {
    std::vector<const Row*> batch;
    // Types that have run out of rows drop out of the later batches. The map is sorted by address,
    // so the blocks come in the same order in each run.
    for (const auto& [_, rows] : perType)
      if (i < rows.size()) batch.push_back(rows[i]);
    cases += static_cast<int>(batch.size());
    held += RunBatch(phase, k, batch);
  }
  std::cout << "fault matrix " << PhaseName(phase) << " / " << KindName(k) << ": " << held << " of " << cases
            << " cases held\n";
  // Each case that did not hold has already reported its own failure; this adds the total.
  EXPECT_EQ(held, cases);
}

// Every resource type the provider offers is in the matrix, or left out
// with its reason where it is registered.
TEST(FaultMatrixTypes, EveryResourceTypeIsInTheMatrixOrLeftOut) {
  const std::set<std::string> resources = ProviderTypes("resource_schemas");
  // Stops here, because with an empty list each entry below would be reported as unknown to the
  // provider.
  ASSERT_FALSE(resources.empty());
  std::set<std::string> have;
  for (const auto& e : TypeFixtures::Get().faults) {
    // Cuts the address at the dot: "marquellon_user.f" gives "marquellon_user".
    const std::string type = e.type.address.substr(0, e.type.address.find('.'));
    EXPECT_TRUE(resources.count(type)) << type << " is in the fault matrix but not offered by the provider";
    // An entry without rows would count as covered although RunMatrix makes no case from it.
    EXPECT_FALSE(e.rows.empty()) << type << " is in the fault matrix without a call";
    // The resources of a batch share one configuration. They can all be called f because each has
    // a type of its own.
    EXPECT_EQ(e.type.address, type + ".f") << "the matrix names each resource <type>.f";
    have.insert(type);
  }
  // Exempt types join the same set, so the comparison below treats them as dealt with. The check
  // before the insert catches a type that is in both lists.
  for (const auto& [type, reason] : TypeFixtures::Get().faultExempt) {
    EXPECT_FALSE(reason.empty()) << type << " is left out of the fault matrix without a reason";
    EXPECT_FALSE(have.count(type)) << type << " is both in the fault matrix and left out of it";
    have.insert(type);
  }
  // An empty text means that no type is missing; otherwise the message names what to register.
  EXPECT_EQ(TypeFixtures::Missing(resources, have,
                                  "fault matrix entry: register a TypeFixtures::FaultEntry in its test, "
                                  "or leave it out with Registered(type, reason)"),
            "");
}

// The phase comes first in the tuple and the kind second; the test body and the name generator
// both read it by position.
class FaultMatrix : public ::testing::TestWithParam<std::tuple<Phase, Kind>> {};

TEST_P(FaultMatrix, DiagnosticStateAndConvergence) { RunMatrix(std::get<0>(GetParam()), std::get<1>(GetParam())); }

// Four phases times five kinds make 20 tests, which can run independently because each batch has
// its own workspace.
INSTANTIATE_TEST_SUITE_P(All, FaultMatrix,
                         ::testing::Combine(::testing::Values(Phase::Create, Phase::Read, Phase::Update,
                                                              Phase::Delete),
                                            ::testing::Values(Kind::Status500, Kind::Drop, Kind::Slow,
                                                              Kind::Undecodable, Kind::WrongType)),
                         [](const auto& info) {
                           std::string n = std::string(PhaseName(std::get<0>(info.param))) + "_";
                           // Test names allow only letters, digits and underscores, so creation
                           // under a 500 becomes "create_500_with_a_body". The cast matters
                           // because isalnum is undefined for negative char values.
                           for (char c : std::string(KindName(std::get<1>(info.param))))
                             n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

}  // namespace
}  // namespace mq::e2e
