// Secrets under the CLI's most verbose logging: the API token, generated
// passwords, tokens and VNC urls may live in state, but never in what the
// CLI prints, logs or reports, whatever the command.
#include <set>

#include "e2e/harness.h"

namespace mq::e2e {
namespace {

const char* kSecretsConfig = R"(
resource "marquellon_server_password_reset" "root" {
  server_id = 1
  user      = "root"
}

resource "marquellon_user_password_reset" "u" {
  ext_relation_id = "ext-1"
}

resource "marquellon_user_auth_token" "t" {
  ext_relation_id = "ext-1"
}

resource "marquellon_user_server_auth_token" "st" {
  ext_relation_id = "ext-1"
  server_id       = 1
}

data "marquellon_server_vnc" "console" {
  server_id = 1
}

# The lookup's url reaches the plan through a resource attribute, the way a
# user would wire it into another resource.
resource "marquellon_server_password_reset" "chained" {
  server_id = 1
  user      = "root"
  triggers  = { console = sha256(data.marquellon_server_vnc.console.url) }
}
)";

// What the CLI said, with the command that said it, for the failure message.
struct Said {
  std::string command;
  std::string text;
};

void ExpectNoSecret(const std::vector<Said>& said, const std::set<std::string>& secrets) {
  for (const auto& s : said) {
    for (const auto& secret : secrets) {
      ASSERT_GE(secret.size(), 8u) << "too short to be a meaningful needle: " << secret;
      EXPECT_EQ(s.text.find(secret), std::string::npos)
          << "`" << s.command << "` printed a secret (" << secret.size() << " characters)";
    }
  }
}

TEST(Secrets, NeverInOutputOrTraceLogs) {
  Workspace ws;
  ws.Config(kSecretsConfig);
  // The provider's own lines as it wrote them, besides the CLI's copy.
  const std::string providerStderr = ws.CaptureProviderStderr();
  const std::map<std::string, std::string> trace = {{"TF_LOG", "TRACE"}};
  std::vector<Said> said;
  auto runAt = [&](const std::string& level, const std::string& name, std::vector<std::string> args, int wantExit) {
    RunResult r = ws.Tofu(std::move(args), {{"TF_LOG", level}});
    EXPECT_EQ(r.exitCode, wantExit) << name << ":\n" << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
    // Logs go to stderr; an empty log would mean the knob did nothing.
    EXPECT_NE(r.err.find("[" + level + "]"), std::string::npos) << name << " wrote no " << level << " log";
    said.push_back({name + " at " + level, r.all()});
  };
  auto run = [&](const std::string& name, std::vector<std::string> args, int wantExit) {
    runAt("TRACE", name, std::move(args), wantExit);
  };

  run("plan", {"plan", "-input=false"}, 0);
  run("apply", {"apply", "-auto-approve", "-input=false"}, 0);
  // The panel hands out a new console url on every read, so the chained
  // reset plans a replacement: a diff that shows values derived from it.
  run("plan (replacing the chained reset)", {"plan", "-detailed-exitcode", "-input=false"}, 2);
  run("refresh", {"apply", "-refresh-only", "-auto-approve", "-input=false"}, 0);
  runAt("DEBUG", "plan", {"plan", "-input=false"}, 0);

  // The secrets, from where they belong: the state.
  std::set<std::string> secrets = {ws.panel().token()};
  const struct {
    const char* address;
    std::vector<const char*> attributes;
  } holders[] = {
      {"marquellon_server_password_reset.root", {"password"}},
      {"marquellon_server_password_reset.chained", {"password"}},
      {"marquellon_user_auth_token.t", {"token", "url"}},
      {"marquellon_user_server_auth_token.st", {"token", "url"}},
      {"data.marquellon_server_vnc.console", {"url"}},
  };
  for (const auto& h : holders) {
    fake::Json state = ws.StateOf(h.address);
    for (const char* a : h.attributes) {
      std::string v = state.getString(a);
      EXPECT_FALSE(v.empty()) << h.address << "." << a << " is not in state";
      if (!v.empty()) secrets.insert(v);
    }
  }
  // The user password reset keeps nothing of the answer; the password the
  // panel made up must not surface either.
  auto generated = [&] {
    for (const auto& u : ws.panel().list("users"))
      if (u.getString("_password").size() >= 8) secrets.insert(u.getString("_password"));
  };
  generated();
  ASSERT_GT(secrets.size(), 8u) << "the user password reset made no password";

  // The query part of a token url is the token itself; catch it printed
  // alone as well as inside the url.
  for (const auto& s : std::set<std::string>(secrets)) {
    if (auto q = s.find("token="); q != std::string::npos) secrets.insert(s.substr(q + 6));
  }

  // A replacement of every trigger reruns the resets and token generations
  // with the old secrets in the prior state.
  ws.Config(std::string(kSecretsConfig) + R"hcl(
# again
)hcl");
  run("replace",
      {"apply", "-auto-approve", "-input=false", "-replace=marquellon_server_password_reset.root",
       "-replace=marquellon_user_password_reset.u", "-replace=marquellon_user_auth_token.t",
       "-replace=marquellon_user_server_auth_token.st"},
      0);
  generated();
  for (const char* address : {"marquellon_server_password_reset.root"}) {
    std::string v = ws.StateOf(address).getString("password");
    if (!v.empty()) secrets.insert(v);
  }
  for (const char* address : {"marquellon_user_auth_token.t", "marquellon_user_server_auth_token.st"}) {
    std::string v = ws.StateOf(address).getString("token");
    if (!v.empty()) secrets.insert(v);
  }

  // A failing call: its diagnostic quotes the panel's answer, not the
  // request's credentials.
  ws.panel().injectFault({.method = "GET",
                          .path = "/api/v1/servers/1/vnc",
                          .status = 500,
                          .body = R"({"message":"console-unavailable"})"});
  RunResult failed = ws.Tofu({"plan", "-input=false"}, trace);
  EXPECT_NE(failed.exitCode, 0);
  EXPECT_NE(failed.err.find("console-unavailable"), std::string::npos) << "the failure was not reported";
  said.push_back({"plan (failing lookup)", failed.all()});
  ws.panel().clearFaults();

  run("destroy", {"destroy", "-auto-approve", "-input=false"}, 0);
  // The provider did log its calls and the bodies that carry the secrets.
  const std::string own = ReadText(providerStderr);
  EXPECT_NE(own.find("\"@message\":\"API response body\""), std::string::npos) << "no bodies were logged";
  EXPECT_NE(own.find("/authenticationTokens"), std::string::npos) << "the token calls were not logged";
  said.push_back({"the provider's own stderr", own});
  ExpectNoSecret(said, secrets);
}

// The token given through the environment rather than the block is kept out
// of the logs just the same.
TEST(Secrets, EnvironmentTokenNotLogged) {
  Workspace ws;
  ws.Config(R"hcl(
data "marquellon_server_vnc" "console" {
  server_id = 1
}
)hcl",
            R"hcl(
provider "marquellon" {}
)hcl");
  std::map<std::string, std::string> env = {{"TF_LOG", "TRACE"},
                                            {"MARQUELLON_ENDPOINT", ws.panel().baseURL()},
                                            {"MARQUELLON_API_TOKEN", ws.panel().token()}};
  RunResult r = ws.Tofu({"apply", "-auto-approve", "-input=false"}, env);
  ASSERT_EQ(r.exitCode, 0) << r.err.substr(r.err.size() > 20000 ? r.err.size() - 20000 : 0);
  std::string url = ws.StateOf("data.marquellon_server_vnc.console").getString("url");
  ASSERT_FALSE(url.empty());
  ExpectNoSecret({{"apply", r.all()}}, {ws.panel().token(), url});
}

}  // namespace
}  // namespace mq::e2e
