// Package, template, IP block, ISO, DNS service and queue item lookups under
// the real CLI.
#include "e2e/harness.h"

namespace mq::e2e {
namespace {

// One apply reads all eight data sources against the records the panel is seeded with, and outputs
// carry the results out for comparison. The requests and the state are checked next, and the
// closing no-changes check requires a second read to give the same values.
TEST(CatalogueData, EveryLookupInOneConfigurationThenNoChanges) {
  Workspace ws;
  ws.Config(R"(
data "marquellon_package" "small" {
  id = 1
}
data "marquellon_packages" "all" {}
data "marquellon_package_templates" "medium" {
  package_id = 2
}
data "marquellon_ip_block" "ams" {
  id = 1
}
data "marquellon_ip_blocks" "all" {}
data "marquellon_iso" "rescue" {
  id = 1
}
data "marquellon_dns_service" "primary" {
  id = 1
}
data "marquellon_queue_item" "failed" {
  id = 2
}
output "small" { value = data.marquellon_package.small }
output "package_names" { value = [for p in data.marquellon_packages.all.packages : p.name] }
output "large" { value = data.marquellon_packages.all.packages[2] }
output "templates" { value = data.marquellon_package_templates.medium.templates }
output "ams" { value = data.marquellon_ip_block.ams }
output "block_names" { value = [for b in data.marquellon_ip_blocks.all.ip_blocks : b.name] }
output "iso" { value = data.marquellon_iso.rescue.name }
output "dns" { value = data.marquellon_dns_service.primary }
output "queue" { value = data.marquellon_queue_item.failed }
)");
  ws.Apply();

  // The whole object is compared, so an additional or missing attribute fails here as well as a
  // wrong value.
  EXPECT_EQ(ws.Output("small"), *fake::Json::parse(R"({"id":1,"name":"Small","enabled":true,"cpu_cores":1,
      "memory":1024,"storage":20,"traffic":1000,"network_speed_inbound":1000,"network_speed_outbound":1000,
      "ipv4":1})"));
  EXPECT_EQ(ws.Output("package_names"), *fake::Json::parse(R"(["Small","Medium","Large","Legacy"])"));
  // Index 2 is the third package in panel order. Its traffic of 0 has to come through as the
  // number 0, not as null.
  EXPECT_EQ(ws.Output("large"), *fake::Json::parse(R"({"id":3,"name":"Large","enabled":true,"cpu_cores":8,
      "memory":16384,"storage":320,"traffic":0,"network_speed_inbound":10000,"network_speed_outbound":10000,
      "ipv4":2})"));
  // Package 2 has three templates, while package 3 in the paging test below also has 201, so the
  // answer depends on package_id.
  EXPECT_EQ(ws.Output("templates"), *fake::Json::parse(R"([{"id":101,"name":"Debian 12"},
      {"id":102,"name":"Ubuntu 24.04"},{"id":103,"name":"Rocky Linux 9"}])"));
  EXPECT_EQ(ws.Output("ams"), *fake::Json::parse(R"({"id":1,"name":"AMS public v4","type":4,
      "gateway":"203.0.113.1","netmask":"255.255.255.0","enabled":true})"));
  EXPECT_EQ(ws.Output("block_names"), *fake::Json::parse(R"(["AMS public v4","FRA public v4","Lab"])"));
  EXPECT_EQ(ws.Output("iso").asString(), "systemrescue-11.00-amd64.iso");
  EXPECT_EQ(ws.Output("dns"), *fake::Json::parse(R"({"id":1,"name":"Primary DNS","type":"powerdns"})"));
  // The creation time is kept as the panel's text, offset included.
  EXPECT_EQ(ws.Output("queue"), *fake::Json::parse(R"({"id":2,"status":"failed","action":"backup",
      "created_at":"2024-05-03T02:00:00+00:00"})"));

  // Without `results` every list asks for 300 and keeps results null.
  EXPECT_EQ(GetsStartingWith(ws, "/api/v1/packages?"), std::vector<std::string>{"/api/v1/packages?results=300"});
  // This prefix stops before the package ID, so a request for any other package would turn up in
  // the list and fail the comparison.
  EXPECT_EQ(GetsStartingWith(ws, "/api/v1/media/templates/"),
            std::vector<std::string>{"/api/v1/media/templates/fromServerPackageSpec/2?results=300"});
  // The question mark keeps the single-block read of /connectivity/ipblocks/1 out of the match;
  // only list requests are compared.
  EXPECT_EQ(GetsStartingWith(ws, "/api/v1/connectivity/ipblocks?"),
            std::vector<std::string>{"/api/v1/connectivity/ipblocks?results=300"});
  for (const char* address : {"data.marquellon_packages.all", "data.marquellon_package_templates.medium",
                              "data.marquellon_ip_blocks.all"}) {
    EXPECT_TRUE(ws.StateOf(address)["results"].isNull()) << address;
  }
  ws.ExpectNoChanges();
}

// Small `results` values force several pages. Four seeded and eight added packages make 12, which
// at 5 per page takes three requests; four templates at 1 per page take four; three seeded and
// three added blocks at 2 per page take three.
TEST(CatalogueData, ListsOverSeveralPagesInPageOrder) {
  Workspace ws;
  // Name, enabled flag and storage vary with i, so a dropped, repeated or reordered record changes
  // the output. For i = 3 the record is bulk-3, disabled, with storage 13.
  for (int i = 0; i < 8; ++i) {
    fake::Json p = fake::Json::object();
    p["name"] = "bulk-" + std::to_string(i);
    p["enabled"] = i % 2 == 0;
    p["primaryStorage"] = 10 + i;
    ws.panel().insert("packages", std::move(p));
  }
  for (int i = 0; i < 3; ++i) {
    // These blocks leave out the ipv4 object on purpose, which is what makes their gateway empty
    // in the output below.
    fake::Json b = fake::Json::object();
    b["name"] = "v6-" + std::to_string(i);
    b["type"] = 6;
    b["enabled"] = true;
    ws.panel().insert("ipBlocks", std::move(b));
  }
  ws.Config(R"(
data "marquellon_packages" "all" {
  results = 5
}
data "marquellon_package_templates" "large" {
  package_id = 3
  results    = 1
}
data "marquellon_ip_blocks" "all" {
  results = 2
}
output "packages" { value = [for p in data.marquellon_packages.all.packages : "${p.name}/${p.storage}/${p.enabled}"] }
output "templates" { value = [for t in data.marquellon_package_templates.large.templates : t.id] }
output "blocks" { value = [for b in data.marquellon_ip_blocks.all.ip_blocks : "${b.name}/${b.type}/${b.gateway}"] }
)");
  ws.Apply();

  // Each entry joins name, storage and enabled. The seeded packages come first, then the added
  // ones in insertion order, across the page borders after the fifth and tenth entries.
  EXPECT_EQ(ws.Output("packages"),
            *fake::Json::parse(R"(["Small/20/true","Medium/80/true","Large/320/true","Legacy/10/false",
      "bulk-0/10/true","bulk-1/11/false","bulk-2/12/true","bulk-3/13/false","bulk-4/14/true","bulk-5/15/false",
      "bulk-6/16/true","bulk-7/17/false"])"));
  // With one template per page, each ID comes from a different response, so this order is the
  // order of the pages.
  EXPECT_EQ(ws.Output("templates"), *fake::Json::parse("[101,102,103,201]"));
  // IPv4 and IPv6 blocks side by side; a block without ipv4 has empty texts.
  EXPECT_EQ(ws.Output("blocks"), *fake::Json::parse(R"(["AMS public v4/4/203.0.113.1","FRA public v4/4/198.51.100.1",
      "Lab/4/192.0.2.1","v6-0/6/","v6-1/6/","v6-2/6/"])"));

  // `results` rides on every page request; the page number is appended.
  EXPECT_EQ(GetsStartingWith(ws, "/api/v1/packages?"),
            (std::vector<std::string>{"/api/v1/packages?results=5", "/api/v1/packages?results=5&page=2",
                                      "/api/v1/packages?results=5&page=3"}));
  // The first request has no page parameter, and later ones add it to this same text. Four
  // templates give exactly four requests, so there is no further request to find out that the list
  // has ended.
  const std::string t = "/api/v1/media/templates/fromServerPackageSpec/3?results=1";
  EXPECT_EQ(GetsStartingWith(ws, "/api/v1/media/templates/"),
            (std::vector<std::string>{t, t + "&page=2", t + "&page=3", t + "&page=4"}));
  EXPECT_EQ(GetsStartingWith(ws, "/api/v1/connectivity/ipblocks?"),
            (std::vector<std::string>{"/api/v1/connectivity/ipblocks?results=2",
                                      "/api/v1/connectivity/ipblocks?results=2&page=2",
                                      "/api/v1/connectivity/ipblocks?results=2&page=3"}));
  // A configured `results` is stored as written, unlike the null that is kept when it is left out.
  EXPECT_EQ(ws.StateOf("data.marquellon_packages.all").getInt("results"), 5);
  EXPECT_EQ(ws.StateOf("data.marquellon_package_templates.large").getInt("results"), 1);
  EXPECT_EQ(ws.StateOf("data.marquellon_ip_blocks.all").getInt("results"), 2);
  ws.ExpectNoChanges();
}

// A collection without records must become an empty list rather than null. The seeded blocks and
// packages are removed first; one package without templates is then added, because the template
// lookup needs a package that exists.
TEST(CatalogueData, EmptyCollectionsGiveEmptyLists) {
  Workspace ws;
  for (const auto& b : ws.panel().list("ipBlocks")) ws.panel().remove("ipBlocks", b.getInt("id"));
  for (const auto& p : ws.panel().list("packages")) ws.panel().remove("packages", p.getInt("id"));
  fake::Json bare = fake::Json::object();
  bare["name"] = "No templates";
  // The panel assigns the ID, so it is kept here and put in place of %PACKAGE% in the
  // configuration.
  const int64_t id = ws.panel().insert("packages", std::move(bare));
  ws.Config(Fill(R"hcl(
data "marquellon_packages" "all" {}
data "marquellon_ip_blocks" "all" {}
data "marquellon_package_templates" "none" {
  package_id = %PACKAGE%
}
)hcl",
                 {{"PACKAGE", std::to_string(id)}}));
  ws.Apply();
  // Comparing with an empty array, instead of checking for a size of 0, keeps a null from passing.
  EXPECT_EQ(ws.StateOf("data.marquellon_ip_blocks.all")["ip_blocks"], fake::Json::array());
  EXPECT_EQ(ws.StateOf("data.marquellon_package_templates.none")["templates"], fake::Json::array());
  // The one package left is the one added above, after the seeded ones were removed.
  EXPECT_EQ(ws.StateOf("data.marquellon_packages.all")["packages"].size(), 1u);
  ws.ExpectNoChanges();
}

// Answers the panel could give that the lookups must read as documented.
TEST(CatalogueData, RecordShapes) {
  Workspace ws;
  // Registers a fixed 200 JSON answer for one GET path below /api/v1. The answers have to be in
  // place before the apply, and the IDs in the configuration must match these paths, or the
  // panel's own records would be read instead.
  auto answer = [&](const std::string& path, const std::string& body) {
    ws.panel().injectFault({"GET", "/api/v1" + path, 200, body, "application/json", 0, -1});
  };
  // storage comes from primaryStorage only; a missing key reads as 0.
  answer("/packages/50", R"({"data":{"id":50,"name":"Odd","storage":7,"primaryStorage":50}})");
  // A type-6 block without an ipv4 object.
  answer("/connectivity/ipblocks/6", R"({"data":{"id":6,"name":"v6","type":6,"enabled":true}})");
  // The record's id wins over the requested one.
  answer("/media/iso/1", R"({"data":{"id":9,"name":"other.iso"}})");
  // No data at all: every attribute is a known zero value.
  answer("/dns/services/3", R"({"data":null})");
  // created but no status; keys in another letter case still match.
  answer("/queue/4", R"({"data":{"ID":4,"Action":"reboot","created":"2024-06-01 12:00:00"}})");
  ws.Config(R"(
data "marquellon_package" "odd" {
  id = 50
}
data "marquellon_ip_block" "v6" {
  id = 6
}
data "marquellon_iso" "other" {
  id = 1
}
data "marquellon_dns_service" "empty" {
  id = 3
}
data "marquellon_queue_item" "partial" {
  id = 4
}
)");
  ws.Apply();
  fake::Json pkg = ws.StateOf("data.marquellon_package.odd");
  // The answer carries both keys with different numbers, so a 7 here would mean that `storage` had
  // been read.
  EXPECT_EQ(pkg.getInt("storage"), 50);
  // Null is ruled out separately, so that the 0 expected on the next line is known to be a real
  // value.
  EXPECT_FALSE(pkg["network_speed_inbound"].isNull());
  EXPECT_EQ(pkg.getInt("network_speed_inbound"), 0);
  EXPECT_FALSE(pkg.getBool("enabled"));
  // Gateway and netmask are empty texts rather than null when the block has no ipv4 object.
  EXPECT_EQ(ws.StateOf("data.marquellon_ip_block.v6"), *fake::Json::parse(R"({"id":6,"name":"v6","type":6,
      "gateway":"","netmask":"","enabled":true})"));
  EXPECT_EQ(ws.StateOf("data.marquellon_iso.other"), *fake::Json::parse(R"({"id":9,"name":"other.iso"})"));
  EXPECT_EQ(ws.StateOf("data.marquellon_dns_service.empty"), *fake::Json::parse(R"({"id":0,"name":"","type":""})"));
  // `created` fills created_at and is copied unparsed: this text has a space and no offset, unlike
  // the seeded item's time in the first test. The missing status becomes an empty text.
  EXPECT_EQ(ws.StateOf("data.marquellon_queue_item.partial"), *fake::Json::parse(R"({"id":4,"status":"",
      "action":"reboot","created_at":"2024-06-01 12:00:00"})"));
}

// A 404 for an ID the panel does not know, a 500, and bodies that do not
// decode (not JSON, a quoted number, a 204 without body) each end the read
// with one error and no state.
TEST(CatalogueData, FailuresNameTheStep) {
  // Each case holds a label, a configuration with a single data source named x, the path to break,
  // and two error titles: the first for a failed request, the second for a body that does not
  // decode. A new data source needs both titles here.
  const std::vector<ReadFailure> cases = {
      {"package", R"hcl(
data "marquellon_package" "x" {
  id = 1
}
)hcl",
       "/packages/1", "Error Reading Package", "Error Parsing Package Response"},
      {"packages", R"hcl(
data "marquellon_packages" "x" {}
)hcl",
       "/packages", "Error Reading Packages", "Error Parsing Packages Response"},
      {"package templates", R"hcl(
data "marquellon_package_templates" "x" {
  package_id = 1
}
)hcl",
       "/media/templates/fromServerPackageSpec/1", "Error Reading Package Templates",
       "Error Parsing Package Templates Response"},
      {"ip block", R"hcl(
data "marquellon_ip_block" "x" {
  id = 1
}
)hcl",
       "/connectivity/ipblocks/1", "Error Reading IP Block", "Error Parsing IP Block Response"},
      {"ip blocks", R"hcl(
data "marquellon_ip_blocks" "x" {}
)hcl",
       "/connectivity/ipblocks", "Error Reading IP Blocks", "Error Parsing IP Blocks Response"},
      {"iso", R"hcl(
data "marquellon_iso" "x" {
  id = 1
}
)hcl",
       "/media/iso/1", "Error Reading ISO", "Error Parsing ISO Response"},
      {"dns service", R"hcl(
data "marquellon_dns_service" "x" {
  id = 1
}
)hcl",
       "/dns/services/1", "Error Reading DNS Service", "Error Parsing DNS Service Response"},
      {"queue item", R"hcl(
data "marquellon_queue_item" "x" {
  id = 1
}
)hcl",
       "/queue/1", "Error Reading Queue Item", "Error Parsing Queue Item Response"},
  };
  // The flag is true for the answers that have a success status but no usable body, where the
  // parsing title applies. The last text is the status message expected with the reading title; it
  // is empty for the parsing cases. A 204 belongs to these because an empty body is not valid
  // JSON.
  const std::vector<BadAnswer> answers = {
      {500, R"({"message":"Database unavailable."})", false, "Marquellon API error 500"},
      {404, R"({"message":"Gone missing."})", false, "Marquellon API error 404"},
      {200, "<html>maintenance</html>", true, ""},
      {204, "", true, ""},
  };
  ExpectReadFailures(cases, answers);

  // The panel's own 404 for an unknown ID, and a block whose type is text.
  Workspace ws;
  ws.Config(R"hcl(
data "marquellon_package" "gone" {
  id = 999
}
)hcl");
  // A data source whose arguments are all known is read while planning, so the error shows without
  // an apply.
  RunResult r = ws.Plan();
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(Contains(r.all(), "Error Reading Package"));
  // The panel's own message has to reach the user along with the title, not just the status.
  EXPECT_TRUE(Contains(r.all(), "Package not found."));

  // Runs the single lookup first and the list second, each in a workspace of its own, as both must
  // reject the altered block.
  for (const bool list : {false, true}) {
    Workspace typed;
    // The text "4" must not be converted to the number 4. In the list round this one record makes
    // the entire lookup fail, although the other blocks are unchanged.
    typed.panel().update("ipBlocks", 2, [](fake::Json& b) { b["type"] = "4"; });
    typed.Config(list ? R"hcl(
data "marquellon_ip_blocks" "all" {}
)hcl"
                      : R"hcl(
data "marquellon_ip_block" "fra" {
  id = 2
}
)hcl");
    r = typed.Plan();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Contains(r.all(), list ? "Error Parsing IP Blocks Response" : "Error Parsing IP Block Response"));
  }
}

}  // namespace
}  // namespace mq::e2e
