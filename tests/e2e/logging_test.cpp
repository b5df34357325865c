// What an operator reaches for when a run goes wrong: the provider's lines in
// the CLI's log, the User-Agent the panel sees, and opt-in retries.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "e2e/harness.h"

namespace mq::e2e {
namespace {

// The UserAgent test puts " Terraform/" and a version after this text and compares the result with
// the header the panel received. The provider's own version is part of it, so a build that reports
// another number than 1.0.0 fails there until this line changes too.
const std::string kProviderPrefix = "terraform-provider-marquellon/1.0.0";

// Reads the example from the source tree at run time, so what the Logging test applies is the
// example itself and not a copy. If it cannot be opened the result is an empty string; nothing is
// reported here.
std::string Quickstart() {
  std::ifstream f(SourceDir() + "/examples/quickstart/main.tf");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// "GET /servers?results=300" for each API call the panel recorded.
std::vector<std::string> PanelCalls(const Workspace& ws) {
  std::vector<std::string> out;
  for (const auto& r : ws.Requests()) {
    std::string target = r.target;
    // The provider logs paths without the API base, so the seven characters of "/api/v1" come off:
    // "/api/v1/servers?results=300" becomes "/servers?results=300".
    if (target.starts_with("/api/v1")) target = target.substr(7);
    out.push_back(r.method + " " + target);
  }
  // The CLI runs resources in parallel, so the panel may record calls in another order than the
  // provider logs them. Both lists are sorted, and repeats stay in: a call made twice must be
  // logged twice.
  std::sort(out.begin(), out.end());
  return out;
}

// The same from the provider's "API call" lines; checks each line's shape.
std::vector<std::string> LoggedCalls(const std::vector<fake::Json>& lines) {
  // Exactly six fraction digits are required, which DayMicros depends on when it reads the
  // fraction as a count of microseconds.
  static const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}(Z|[+-]\d\d:\d\d))");
  std::vector<std::string> out;
  for (const auto& l : lines) {
    EXPECT_FALSE(l.getString("@level").empty());
    EXPECT_FALSE(l.getString("@message").empty());
    EXPECT_TRUE(std::regex_match(l.getString("@timestamp"), stamp)) << l.getString("@timestamp");
    // The checks above hold for each line the provider writes, RPC lines included; from here on
    // only the API calls matter.
    if (l.getString("@message") != "API call") continue;
    EXPECT_EQ(l.getString("@level"), "debug");
    EXPECT_EQ(l.getString("@module"), "marquellon");
    EXPECT_GE(l.getInt("status"), 200);
    EXPECT_TRUE(l.contains("bytes") && l.contains("duration_ms")) << "fields missing";
    std::string query = l.getString("query");
    // The provider logs the query apart from the path. The "?" goes in only when there is a query,
    // so that the text equals the panel's target.
    out.push_back(l.getString("method") + " " + l.getString("path") + (query.empty() ? "" : "?" + query));
  }
  std::sort(out.begin(), out.end());
  return out;
}

size_t CountMessage(const std::vector<fake::Json>& lines, const std::string& message) {
  return std::count_if(lines.begin(), lines.end(),
                       [&](const fake::Json& l) { return l.getString("@message") == message; });
}

// One apply runs with logging off, then a plan and an apply at DEBUG, then a plan at TRACE. The
// DEBUG rounds hold three records of the same run against each other: the provider's captured
// stderr, the requests the panel saw and the log the CLI wrote.
TEST(Logging, ApiCallsAndRpcsInTheCLIsLogNothingWhenOff) {
  Workspace ws;
  ws.WriteFile("main.tf", Quickstart());
  const std::string capture = ws.CaptureProviderStderr();
  // The example is written to the workspace unaltered, so the panel's address and token reach the
  // provider through the environment.
  ws.env["MARQUELLON_ENDPOINT"] = ws.panel().baseURL();
  ws.env["MARQUELLON_API_TOKEN"] = ws.panel().token();

  // Off: not a byte on stderr, though the apply makes its API calls.
  const std::map<std::string, std::string> off = {{"TF_LOG", ""}, {"TF_LOG_PROVIDER", ""}};
  RunResult quiet = ws.Tofu({"apply", "-auto-approve", "-input=false"}, off);
  ASSERT_EQ(quiet.exitCode, 0) << quiet.all();
  // Without this check, an apply that never reached the panel would also leave the capture empty
  // and pass the next line for the wrong reason.
  EXPECT_FALSE(ws.Requests().empty());
  EXPECT_EQ(ReadText(capture), "");
  // A change for the apply below.
  ws.WriteFile("main.tf", std::regex_replace(Quickstart(), std::regex("quickstart-web"), "quickstart-web-2"));

  // The plan comes first and leaves the rename pending, so the apply after it still has a change
  // to send.
  for (const char* command : {"plan", "apply"}) {
    SCOPED_TRACE(command);
    // Panel record and capture file both start empty in each round. The comparison below is
    // between whole lists, so a call left over on one side would break it.
    ws.ClearRequests();
    std::ofstream(capture, std::ios::trunc).close();
    const std::string logPath = ws.dir() + "/" + command + ".log";
    std::vector<std::string> args = {command, "-input=false"};
    // The plan command does not accept -auto-approve.
    if (std::string(command) == "apply") args.push_back("-auto-approve");
    // TF_LOG_PATH sends the CLI's log to a file of its own, one per command, so that it can be
    // counted apart from the provider's raw lines in the capture.
    RunResult r = ws.Tofu(args, {{"TF_LOG", "DEBUG"}, {"TF_LOG_PATH", logPath}});
    ASSERT_EQ(r.exitCode, 0) << r.all();

    // What the provider wrote: JSON lines only, one per API call the panel
    // saw, and one per RPC.
    size_t notJson = 0;
    auto lines = JsonLines(capture, &notJson);
    EXPECT_EQ(notJson, 0u) << ReadText(capture);
    const auto calls = PanelCalls(ws);
    // Two empty lists would compare equal on the next line, so there must be calls to compare.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(LoggedCalls(lines), calls);
    EXPECT_GT(CountMessage(lines, "Served RPC"), 2u);
    EXPECT_EQ(CountMessage(lines, "API request"), 0u) << "bodies at DEBUG";

    // ...re-logged by the CLI, at their level, attributed to the provider.
    const std::string log = ReadText(logPath);
    size_t inLog = 0;
    // Each hit moves the start on by one character; otherwise find would return the same line
    // forever.
    for (size_t at = 0;
         (at = log.find("[DEBUG] provider.terraform-provider-marquellon: API call:", at)) != std::string::npos; at++)
      inLog++;
    EXPECT_EQ(inLog, calls.size()) << log.substr(0, 3000);
    EXPECT_TRUE(Contains(log, "@module=marquellon"));
    EXPECT_TRUE(Contains(log, "provider.terraform-provider-marquellon: Served RPC:"));
  }

  // TRACE adds the bodies.
  std::ofstream(capture, std::ios::trunc).close();
  RunResult traced = ws.Tofu({"plan", "-input=false"}, {{"TF_LOG", "TRACE"}});
  ASSERT_EQ(traced.exitCode, 0) << traced.all();
  auto lines = JsonLines(capture);
  bool sawBody = false;
  for (const auto& l : lines) {
    if (l.getString("@message") == "API response body") {
      EXPECT_EQ(l.getString("@level"), "trace");
      // One body with a "data" member is enough, since other answers may come without one.
      sawBody = sawBody || l.getString("body").find("\"data\"") != std::string::npos;
    }
  }
  EXPECT_TRUE(sawBody) << ReadText(capture).substr(0, 3000);
}

// The CLI's version from ConfigureProvider. Terraform sends its own;
// OpenTofu sends the Terraform version it stands in for.
TEST(UserAgent, NamesTheProviderAndTheCLIVersion) {
  Workspace ws;
  ws.Config(R"hcl(
data "marquellon_server" "s" {
  id = 1
}
)hcl");
  ws.Apply();
  auto requests = ws.Requests();
  ASSERT_FALSE(requests.empty());
  // Both CLIs are expected to send this much. What follows is compared exactly under Terraform,
  // which can be asked for its version, and only by its shape of three dotted numbers under
  // OpenTofu.
  std::string want = kProviderPrefix + " Terraform/";
  if (IsTerraform()) {
    RunResult v = ws.Tofu({"version", "-json"});
    auto j = fake::Json::parse(v.out);
    ASSERT_TRUE(j.has_value()) << v.out;
    want += j->getString("terraform_version");
  }
  static const std::regex anyVersion(R"(\d+\.\d+\.\d+)");
  for (const auto& r : requests) {
    if (IsTerraform()) {
      EXPECT_EQ(r.userAgent, want) << r.method << " " << r.target;
    } else {
      // An assertion, because the substr below starts at want.size() and throws when the header is
      // shorter than that.
      ASSERT_TRUE(r.userAgent.starts_with(want)) << r.userAgent;
      EXPECT_TRUE(std::regex_match(r.userAgent.substr(want.size()), anyVersion)) << r.userAgent;
    }
  }
}

// The provider block for the workspace's panel with `settings` lines added.
std::string RetryingProvider(Workspace& ws, const std::string& settings) {
  // The closing brace follows the settings directly, so a non-empty value has to end with a line
  // break. An empty one gives a block with just the endpoint and token.
  return Fill(R"hcl(
provider "marquellon" {
  endpoint  = "%ENDPOINT%"
  api_token = "%TOKEN%"
%SETTINGS%}
)hcl",
              {{"ENDPOINT", ws.panel().baseURL()}, {"TOKEN", ws.panel().token()}, {"SETTINGS", settings}});
}

// Each comparison adds 1 or 0. The target is compared in full, with the "/api/v1" that PanelCalls
// cuts off and with any query.
size_t Matching(const Workspace& ws, const std::string& method, const std::string& target) {
  size_t n = 0;
  for (const auto& r : ws.Requests()) n += r.method == method && r.target == target;
  return n;
}

// Microseconds of a line's @timestamp within its day (the runs are short).
int64_t DayMicros(const std::string& stamp) {
  // The scan starts after the 11 characters of the date and its "T". A time of 00:01:02.500000
  // gives 62 seconds and 500000 microseconds, so 62500000.
  int h = 0, m = 0, s = 0, us = 0;
  // NOLINTNEXTLINE(bugprone-unchecked-string-to-number-conversion): the count of fields read is checked
  if (std::sscanf(stamp.c_str() + 11, "%d:%d:%d.%d", &h, &m, &s, &us) != 4) return -1;
  // The fraction is added as a plain integer, which is right for six digits only. The zone is
  // ignored, so only the difference between two stamps of one run means anything.
  return ((h * 60 + m) * 60 + s) * int64_t{1000000} + us;
}

// The blocks share a workspace and a capture file, so the later ones clear what they count before
// they run. The retry limit comes from the provider block first, then from the environment, and in
// the last block from nowhere.
TEST(Retries, BusyPanelRetriedWhenAskedOnlyThen) {
  Workspace ws;
  const std::string capture = ws.CaptureProviderStderr();
  const std::string body = R"hcl(
data "marquellon_server" "s" {
  id = 1
}
)hcl";
  const std::map<std::string, std::string> debug = {{"TF_LOG", "DEBUG"}};

  {
    SCOPED_TRACE("max_retries = 3, 503 twice then 200: three requests");
    ws.Config(body, RetryingProvider(ws, R"hcl(
  max_retries = 3
)hcl"));
    // The fault answers two requests and is then used up, so the third gets the panel's real
    // answer. Two retries stay within the limit of 3.
    ws.panel().injectFault(Answer("GET", "/api/v1/servers/1", 503, "", 2));
    ws.Apply(debug);
    EXPECT_EQ(Matching(ws, "GET", "/api/v1/servers/1"), 3u);
    auto lines = JsonLines(capture);
    std::vector<int64_t> waits;
    for (const auto& l : lines)
      if (l.getString("@message") == "Retrying API call") {
        EXPECT_EQ(l.getString("reason"), "503 Service Unavailable");
        // A line without wait_ms counts as -1 and so fails the lower bounds below.
        waits.push_back(l.getInt("wait_ms", -1));
      }
    ASSERT_EQ(waits.size(), 2u);
    // One second doubled per retry, jittered down by at most a half.
    EXPECT_GE(waits[0], 500);
    EXPECT_LE(waits[0], 1000);
    EXPECT_GE(waits[1], 1000);
    EXPECT_LE(waits[1], 2000);
  }
  {
    SCOPED_TRACE("Retry-After: 1 is waited for (max retries from the environment)");
    ws.ClearRequests();
    std::ofstream(capture, std::ios::trunc).close();
    ws.Config(body);
    fake::Fault busy = Answer("GET", "/api/v1/servers/1", 429, "", 1);
    busy.retryAfter = "1";
    ws.panel().injectFault(busy);
    auto env = debug;
    env["MARQUELLON_MAX_RETRIES"] = "1";
    ws.Apply(env);
    EXPECT_EQ(Matching(ws, "GET", "/api/v1/servers/1"), 2u);
    std::vector<int64_t> at;
    for (const auto& l : JsonLines(capture)) {
      if (l.getString("@message") == "Retrying API call") {
        // The panel's wait is taken as it is: exactly 1000 ms, where the provider's own first wait
        // could be anything from 500 to 1000.
        EXPECT_EQ(l.getInt("wait_ms"), 1000);
        EXPECT_TRUE(l.getBool("retry_after"));
      }
      if (l.getString("@message") == "API call" && l.getString("path") == "/servers/1")
        at.push_back(DayMicros(l.getString("@timestamp")));
    }
    ASSERT_EQ(at.size(), 2u);
    // The bound is 990000 microseconds and not 1000000, which leaves 10 ms for the imprecision of
    // timers and stamps.
    EXPECT_GE(at[1] - at[0], 990000) << "the second request came before the second the panel asked for";
  }
  {
    SCOPED_TRACE("default: the first 503 fails as before");
    ws.ClearRequests();
    ws.Config(body);
    // The fault could answer two requests, so a retry would show up as a second call in the count
    // below. The unused answer is cleared at the end.
    ws.panel().injectFault(Answer("GET", "/api/v1/servers/1", 503, "", 2));
    RunResult r = ApplyFails(ws);
    EXPECT_TRUE(Contains(Flat(r), "Marquellon API error 503"));
    EXPECT_EQ(Matching(ws, "GET", "/api/v1/servers/1"), 1u);
    ws.panel().clearFaults();
  }
}

TEST(Retries, PostWhoseConnectionDroppedAfterSendingIsNotSentAgain) {
  Workspace ws;
  ws.Config(R"hcl(
resource "marquellon_ssh_key" "k" {
  user_id = 1
  name = "k"
  public_key = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIA k"
}
)hcl",
            RetryingProvider(ws, R"hcl(
  max_retries    = 3
  retry_max_wait = 2
)hcl"));
  // With the connection dropped, the provider cannot tell whether the panel stored the key.
  // Sending the POST again could create a second one, so one request is expected even with three
  // retries allowed.
  fake::Fault dropped = Answer("POST", "/api/v1/ssh_keys", 200, "", 1);
  dropped.drop = true;
  ws.panel().injectFault(dropped);
  RunResult r = ApplyFails(ws);
  EXPECT_EQ(Matching(ws, "POST", "/api/v1/ssh_keys"), 1u) << Flat(r);
}

TEST(Retries, InvalidSettingsAreDiagnostics) {
  Workspace ws;
  ws.Config(R"hcl(
data "marquellon_server" "s" {
  id = 1
}
)hcl",
            RetryingProvider(ws, R"hcl(
  max_retries = -1
)hcl"));
  RunResult r = ApplyFails(ws);
  EXPECT_TRUE(Contains(Flat(r), "max_retries must be from 0 to 100, got -1."));
  ws.Config(R"hcl(
data "marquellon_server" "s" {
  id = 1
}
)hcl");
  // The configuration no longer sets max_retries, so the environment's value is the one that gets
  // read, and "three" is not a number.
  RunResult env = ws.Tofu({"apply", "-auto-approve", "-input=false"}, {{"MARQUELLON_MAX_RETRIES", "three"}});
  EXPECT_NE(env.exitCode, 0);
  EXPECT_TRUE(Contains(Flat(env), "Invalid MARQUELLON_MAX_RETRIES Value"));
  // Nothing clears the record between the two runs, so this covers both: each bad setting is
  // refused before any request goes out.
  EXPECT_TRUE(ws.Requests().empty());
}

}  // namespace
}  // namespace mq::e2e
