// marquellon-fake-panel's command line: the parser as a table, then the
// process itself as a user's CI script meets it (address and token on
// stdout, the token required, the loopback default, the stop signals).
#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "testing/fake_panel/cli.h"
#include "testing/fake_panel/test_certs.h"

// Exercises the fake panel's command line at two levels: the parser called directly with a table
// of arguments, then the built program run as a child process. For the second level, Start forks
// the program with its output on two pipes, WaitForStart reads until the address has been printed
// and takes it apart, and StatusOf sends single requests to it. A test then ends the child with a
// signal, or lets it exit by itself, and checks the status from Process::wait. The Process object
// owns the child and both pipes throughout, and its text buffers hold what the output checks read.
// The environment declared here is what Start copies for the child.
extern char** environ;

namespace mq::fake {
namespace {

// Each row is either a success or a refusal, decided by whether its error column is empty. In a
// refusal row the host, port and token columns are not compared, which is why they hold blanks.
TEST(CommandLineTest, ParsesOrRefusesWithAReason) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // nullptr stands for a variable that is not set. The parser gets the value as an argument, so
    // the table never has to touch the real environment.
    const char* envToken;
    // Expected on success.
    std::string host;
    int port;
    std::string token;  // "*" = generated
    bool allowRemote;
    // Expected on failure: a part of the message.
    std::string error;
  } cases[] = {
      {"defaults", {}, nullptr, "127.0.0.1", 0, "*", false, ""},
      {"token from the environment", {}, "env-token", "127.0.0.1", 0, "env-token", false, ""},
      {"flag beats the environment", {"--token", "T"}, "env-token", "127.0.0.1", 0, "T", false, ""},
      {"flag=value forms", {"--listen=127.0.0.2:8080", "--token=T"}, nullptr, "127.0.0.2", 8080, "T", false, ""},
      {"bare port", {"--listen", "9000", "--token", "T"}, nullptr, "127.0.0.1", 9000, "T", false, ""},
      {"IPv6 loopback", {"--listen", "[::1]:0", "--token", "T"}, nullptr, "::1", 0, "T", false, ""},
      {"localhost", {"--listen", "localhost:1", "--token", "T"}, nullptr, "localhost", 1, "T", false, ""},
      {"certificate and key",
       {"--tls-cert", "c.pem", "--tls-key", "k.pem", "--token", "T"},
       nullptr,
       "127.0.0.1",
       0,
       "T",
       false,
       ""},
      {"remote with the flag",
       {"--listen", "0.0.0.0:0", "--allow-remote", "--token", "T"},
       nullptr,
       "0.0.0.0",
       0,
       "T",
       true,
       ""},
      {"flag order does not matter",
       {"--allow-remote", "--listen", "192.0.2.7:80", "--token", "T"},
       nullptr,
       "192.0.2.7",
       80,
       "T",
       true,
       ""},
      {"remote without the flag", {"--listen", "0.0.0.0:0"}, nullptr, "", 0, "", false, "--allow-remote"},
      {"LAN address without the flag",
       {"--listen", "192.168.1.5:8080"},
       nullptr,
       "",
       0,
       "",
       false,
       "not a loopback address"},
      {"IPv6 any without the flag", {"--listen", "[::]:0"}, nullptr, "", 0, "", false, "--allow-remote"},
      {"IPv6 without brackets", {"--listen", "::1:80"}, nullptr, "", 0, "", false, "brackets"},
      {"no host", {"--listen", ":80"}, nullptr, "", 0, "", false, "host"},
      {"port too big", {"--listen", "127.0.0.1:65536"}, nullptr, "", 0, "", false, "invalid port"},
      {"port not a number", {"--listen", "127.0.0.1:http"}, nullptr, "", 0, "", false, "invalid port"},
      {"negative port", {"--listen", "127.0.0.1:-1"}, nullptr, "", 0, "", false, "invalid port"},
      {"listen without a value", {"--listen"}, nullptr, "", 0, "", false, "--listen needs a value"},
      {"token without a value", {"--token"}, nullptr, "", 0, "", false, "--token needs a value"},
      {"empty token", {"--token="}, nullptr, "", 0, "", false, "must not be empty"},
      {"seed without a value", {"--seed"}, nullptr, "", 0, "", false, "--seed needs a value"},
      {"unknown flag", {"--tls"}, nullptr, "", 0, "", false, "unknown argument \"--tls\""},
      {"certificate without its key", {"--tls-cert", "c.pem"}, nullptr, "", 0, "", false, "go together"},
      {"key without its certificate", {"--tls-key=k.pem"}, nullptr, "", 0, "", false, "go together"},
      {"TLS key without a value",
       {"--tls-cert", "c.pem", "--tls-key"},
       nullptr,
       "",
       0,
       "",
       false,
       "--tls-key needs a value"},
  };
  for (const auto& c : cases) {
    CliParse p = parseCommandLine(c.args, c.envToken);
    if (!c.error.empty()) {
      EXPECT_FALSE(p.options) << c.name;
      // Only a fragment of the message is compared, so the wording around it can change without
      // breaking the row.
      EXPECT_NE(p.error.find(c.error), std::string::npos) << c.name << ": " << p.error;
      continue;
    }
    // Must be an ASSERT: the next line dereferences the options, which are empty after a refusal.
    ASSERT_TRUE(p.options) << c.name << ": " << p.error;
    const CliOptions& o = *p.options;
    EXPECT_EQ(o.panel.host, c.host) << c.name;
    EXPECT_EQ(o.panel.port, c.port) << c.name;
    EXPECT_EQ(o.panel.allowRemote, c.allowRemote) << c.name;
    // A generated token differs from run to run, so only its form can be checked: 32 lower-case
    // hex digits, with tokenGenerated set. A token that was given must come back unchanged with
    // the flag off.
    if (std::string(c.token) == "*") {
      EXPECT_TRUE(o.tokenGenerated) << c.name;
      EXPECT_TRUE(std::regex_match(o.panel.token, std::regex("[0-9a-f]{32}"))) << o.panel.token;
    } else {
      EXPECT_FALSE(o.tokenGenerated) << c.name;
      EXPECT_EQ(o.panel.token, c.token) << c.name;
    }
  }
  // Two made-up tokens differ.
  EXPECT_NE(parseCommandLine({}, nullptr).options->panel.token, parseCommandLine({}, nullptr).options->panel.token);
}

TEST(CommandLineTest, HelpNamesEveryOption) {
  const std::string help = helpText();
  for (const char* flag : {"--listen", "--allow-remote", "--token", "MARQUELLON_FAKE_PANEL_TOKEN", "--tls-cert",
                           "--tls-key", "--seed", "--print-seed", "--help", "SIGTERM", "/_control"})
    EXPECT_NE(help.find(flag), std::string::npos) << flag;
  // Help is a successful parse with a flag set, not an error. That fits the exit status 0 expected
  // from the process further down.
  auto p = parseCommandLine({"--help"}, nullptr);
  ASSERT_TRUE(p.options);
  EXPECT_TRUE(p.options->help);
}

// ------------------------------------------------------------ the process

struct Process {
  // Above 0 only while there is a child to signal and reap. wait() sets it back to -1 after
  // reaping, because the system may give the number to another process and the destructor would
  // then kill that one.
  pid_t pid = -1;
  // Read ends of the child's stdout and stderr pipes; -1 means not open, and poll() skips negative
  // descriptors.
  int out = -1;
  int err = -1;
  // Everything read so far. Nothing clears these, so a check after wait() also sees the text that
  // WaitForStart read earlier.
  std::string stdoutText, stderrText;

  // A failed ASSERT leaves the test early with the child still running. SIGKILL cannot be caught,
  // so the blocking waitpid after it does not depend on the child's signal handling, and it leaves
  // no zombie behind.
  ~Process() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (out >= 0) close(out);
    if (err >= 0) close(err);
  }

  // Reads what is available on both pipes until `done` holds, the pipes
  // close or the time is up.
  template <typename Done>
  void readUntil(Done done, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the first poll, so text that is already buffered ends the
    // call without any waiting.
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
      // The 100 ms limit brings the loop back to its condition and deadline even when the child
      // prints nothing. An interrupted poll also lands here and is simply tried again.
      if (poll(fds, 2, 100) <= 0) continue;
      bool open = false;
      for (int i = 0; i < 2; ++i) {
        // A pipe with no event this round still counts as open. POLLHUP has to be accepted too,
        // since a closed pipe may report only that, and the read that follows then returns 0 for
        // end of file.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) {
          open = open || fds[i].fd >= 0;
          continue;
        }
        char buf[4096];
        ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n > 0) {
          (i == 0 ? stdoutText : stderrText).append(buf, static_cast<size_t>(n));
          open = true;
        }
      }
      // Reached with open still false only when neither pipe gave data and neither is merely idle,
      // so more waiting would bring nothing.
      if (!open) break;
    }
  }

  // Waits for the exit; returns the exit status, or -signal.
  int wait() {
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // WNOHANG keeps this from blocking, so the pipes are emptied between checks. A child with more
    // output than a pipe can hold would otherwise block in its write and never exit.
    while (std::chrono::steady_clock::now() < deadline) {
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        pid = -1;
        // The child may have written its last lines just before exiting. The condition never
        // holds, so this reads until both pipes end or 200 ms pass, and callers can check the full
        // text after wait().
        readUntil([] { return false; }, 200);
        // Exit statuses are 0 or more and signals come back negative, so a child killed by an
        // unhandled SIGTERM gives -15 and cannot be taken for a normal exit.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      readUntil([] { return false; }, 20);
    }
    // Neither an exit status (at most 255) nor a negated signal can be 999, so a timeout fails
    // every comparison. pid is kept, and the destructor then kills the child.
    return 999;
  }
};

std::unique_ptr<Process> Start(const std::vector<std::string>& args, const std::string& envToken = "") {
  auto p = std::make_unique<Process>();
  int outPipe[2], errPipe[2];
  // O_CLOEXEC closes the original pipe ends in the child when it executes the program. The copies
  // that dup2 makes as descriptors 1 and 2 do not carry the flag, so they stay open.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return p;
  std::vector<std::string> envStrings;
  // A token set in the shell that runs the tests is left out, or the default case would find a
  // given token instead of making one up. The variable goes back in only when the caller passes a
  // value.
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("MARQUELLON_FAKE_PANEL_TOKEN=", 0) != 0) envStrings.emplace_back(*e);
  if (!envToken.empty()) envStrings.push_back("MARQUELLON_FAKE_PANEL_TOKEN=" + envToken);
  std::vector<std::string> argv{MQ_FAKE_PANEL_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  // These point into the strings of argv and envStrings, which therefore must not change or go
  // away before execve. Both arrays need the closing nullptr.
  std::vector<char*> cargs, cenv;
  for (auto& s : argv) cargs.push_back(s.data());
  cargs.push_back(nullptr);
  for (auto& s : envStrings) cenv.push_back(s.data());
  cenv.push_back(nullptr);
  // All allocation is done before the fork. The child then makes only plain system calls, which
  // matters if another thread held a lock, such as the allocator's, at that moment.
  p->pid = fork();
  if (p->pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    execve(cargs[0], cargs.data(), cenv.data());
    // Reached only if execve failed. _exit skips the exit handlers and stdio buffers copied from
    // the test process, and 127 is the shell's usual status for a command that could not be run.
    _exit(127);
  }
  // The parent has to drop its write ends, or the pipes would never report end of file and
  // readUntil could not notice that the child is gone.
  close(outPipe[1]);
  close(errPipe[1]);
  p->out = outPipe[0];
  p->err = errPipe[0];
  return p;
}

// "listening on URL" and, when made up, "token: T".
struct Started {
  // Stays empty when no address line was printed, so the tests assert on it before they use the
  // other members.
  std::string url, host, token;
  int port = 0;
};

Started WaitForStart(Process& p, bool tokenLine) {
  p.readUntil([&] {
    // Counts newlines and not bytes, so a line that has arrived only in part is not parsed. With a
    // generated token two lines are awaited, otherwise just the address.
    size_t lines = std::count(p.stdoutText.begin(), p.stdoutText.end(), '\n');
    return lines >= (tokenLine ? 2u : 1u);
  });
  Started s;
  std::smatch m;
  if (std::regex_search(p.stdoutText, m, std::regex(R"(^listening on (https?://(\S+):(\d+))\n)"))) {
    s.url = m[1];
    s.host = m[2];
    s.port = std::stoi(m[3]);
  }
  if (std::regex_search(p.stdoutText, m, std::regex(R"(\ntoken: (\S+)\n)"))) s.token = m[1];
  return s;
}

// Returns the HTTP status, or -1 when no answer came at all, which is how the tests see that a
// stopped panel no longer listens. Each call uses a new client, so an old connection cannot hide
// that.
int StatusOf(const std::string& url, const std::string& path, const std::string& token) {
  httplib::Client client(url);
  client.set_connection_timeout(2);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  auto res = client.Get(path, headers);
  return res ? res->status : -1;
}

TEST(PanelProcessTest, DefaultsToLoopbackAndAMadeUpTokenThatGuardsTheControlInterface) {
  auto p = Start({});
  Started s = WaitForStart(*p, true);
  ASSERT_FALSE(s.url.empty()) << p->stdoutText << p->stderrText;
  EXPECT_EQ(s.host, "127.0.0.1");
  ASSERT_TRUE(std::regex_match(s.token, std::regex("[0-9a-f]{32}"))) << p->stdoutText;
  EXPECT_EQ(p->stderrText, "");  // no warning on loopback

  // The refusals cover no token, the token that panel_test.cpp uses for its in-process panel, and
  // the right token with one character added, so matching a prefix is not enough.
  EXPECT_EQ(StatusOf(s.url, "/_control/requests", ""), 401);
  EXPECT_EQ(StatusOf(s.url, "/_control/requests", "test-token"), 401);
  EXPECT_EQ(StatusOf(s.url, "/_control/faults", s.token + "x"), 401);
  EXPECT_EQ(StatusOf(s.url, "/api/v1/servers", ""), 401);
  EXPECT_EQ(StatusOf(s.url, "/_control/requests", s.token), 200);
  EXPECT_EQ(StatusOf(s.url, "/api/v1/servers", s.token), 200);

  kill(p->pid, SIGTERM);
  // Status 0 shows that the program handled the signal and returned normally; the default action
  // would give -15.
  EXPECT_EQ(p->wait(), 0) << p->stderrText;
  // The socket is closed with the process: nothing answers any more.
  EXPECT_EQ(StatusOf(s.url, "/_control/requests", s.token), -1);
}

TEST(PanelProcessTest, StopsCleanlyOnSigintAndSigtermWithAGivenToken) {
  for (int sig : {SIGINT, SIGTERM}) {
    for (bool fromEnv : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "signal " << sig << (fromEnv ? ", token from env" : ", --token"));
      auto p = fromEnv ? Start({"--listen", "127.0.0.1:0"}, "env-secret")
                       : Start({"--listen", "127.0.0.1:0", "--token", "flag-secret"});
      Started s = WaitForStart(*p, false);
      ASSERT_FALSE(s.url.empty()) << p->stdoutText << p->stderrText;
      EXPECT_EQ(p->stdoutText.find("token"), std::string::npos) << "a given token is not printed";
      const std::string token = fromEnv ? "env-secret" : "flag-secret";
      // A client's idle keep-alive connection only holds up the exit until
      // the panel's keep-alive timeout (5 s) ends it.
      httplib::Client held(s.url);
      held.set_keep_alive(true);
      auto res = held.Get("/api/v1/servers", {{"Authorization", "Bearer " + token}});
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200);
      // Only one of the four combinations keeps its connection open, because waiting for the
      // keep-alive timeout can take about 5 s. That still fits in the 10 s that wait() allows.
      const bool holdConnection = sig == SIGTERM && fromEnv;
      if (!holdConnection) held.stop();
      kill(p->pid, sig);
      EXPECT_EQ(p->wait(), 0) << p->stderrText;
      EXPECT_EQ(StatusOf(s.url, "/api/v1/servers", token), -1);
    }
  }
}

// Tests listen on loopback only, so the allowed case uses a documentation
// address the machine does not have: the flag lets it past the check, the
// warning comes first, and then the bind fails.
TEST(PanelProcessTest, RemoteAddressesNeedTheFlagAndWarn) {
  for (const char* listen : {"0.0.0.0:0", "192.0.2.1:0", "[::]:0"}) {
    auto p = Start({"--listen", listen, "--token", "T"});
    // Status 2 means the arguments were refused. Status 1, expected below for the failed bind,
    // means they were accepted but the panel could not start.
    EXPECT_EQ(p->wait(), 2) << listen;
    EXPECT_NE(p->stderrText.find("--allow-remote"), std::string::npos) << p->stderrText;
    EXPECT_EQ(p->stdoutText, "");
  }
  auto p = Start({"--listen", "192.0.2.1:0", "--allow-remote", "--token", "T"});
  EXPECT_EQ(p->wait(), 1);
  EXPECT_NE(p->stderrText.find("warning: 192.0.2.1 is not a loopback address"), std::string::npos) << p->stderrText;
  EXPECT_NE(p->stderrText.find("cannot bind 192.0.2.1"), std::string::npos) << p->stderrText;
  EXPECT_EQ(p->stdoutText, "");
}

TEST(PanelProcessTest, SpeaksHTTPSWithTheTLSFlags) {
  char tmpl[] = "/tmp/mq-cli-tls-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  TestCA ca(dir, "ca");
  CertFiles files = ca.issue("panel", {"127.0.0.1"});
  auto p = Start({"--tls-cert", files.cert, "--tls-key", files.key});
  Started s = WaitForStart(*p, true);
  ASSERT_EQ(s.url.rfind("https://127.0.0.1:", 0), 0u) << p->stdoutText << p->stderrText;
  httplib::SSLClient client("127.0.0.1", s.port);
  client.set_ca_cert_path(ca.certFile().c_str());
  client.enable_server_certificate_verification(true);
  auto res = client.Get("/_control/requests", {{"Authorization", "Bearer " + s.token}});
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  res = client.Get("/_control/requests");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  kill(p->pid, SIGTERM);
  EXPECT_EQ(p->wait(), 0) << p->stderrText;

  // Both files exist and can be read but are swapped, so the failure has to come from loading them
  // as certificate and key.
  auto bad = Start({"--tls-cert", files.key, "--tls-key", files.cert});
  EXPECT_EQ(bad->wait(), 1);
  EXPECT_NE(bad->stderrText.find("TLS"), std::string::npos) << bad->stderrText;
  std::filesystem::remove_all(dir);
}

TEST(PanelProcessTest, SeedFilesHelpAndBadArguments) {
  const std::string dir = ::testing::TempDir();
  const std::string good = dir + "/mq-cli-seed.json";
  const std::string bad = dir + "/mq-cli-bad-seed.json";
  // The stream is a temporary and closes at the end of the statement, so the file is complete
  // before a child opens it.
  std::ofstream(good)
      << R"({"users": [{"id": 7, "name": "Only One", "email": "one@example.test", "extRelationId": "x7"}]})";
  // Valid JSON of the wrong shape: "users" is an object where an array is needed. This reaches the
  // check of the structure and not the JSON parser's own error.
  std::ofstream(bad) << R"({"users": {"id": 7}})";

  {
    auto p = Start({"--seed", good, "--token", "T"});
    Started s = WaitForStart(*p, false);
    ASSERT_FALSE(s.url.empty()) << p->stderrText;
    httplib::Client client(s.url);
    auto res = client.Get("/api/v1/users/x7/byExtRelation", {{"Authorization", "Bearer T"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("Only One"), std::string::npos) << res->body;
    EXPECT_EQ(StatusOf(s.url, "/api/v1/servers/1", "T"), 404);  // nothing of the default seed
    kill(p->pid, SIGTERM);
    EXPECT_EQ(p->wait(), 0);
  }
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string stdoutHas, stderrHas;
  } cases[] = {
      {{"--seed", bad}, 1, "", "must be an array of objects"},
      {{"--seed", dir + "/nonexistent.json"}, 1, "", "cannot read seed file"},
      {{"--listen", "127.0.0.1:99999"}, 2, "", "invalid port"},
      {{"--frobnicate"}, 2, "", "--help"},
      {{"--help"}, 0, "--allow-remote", ""},
      {{"--print-seed"}, 0, "\"hypervisorGroups\"", ""},
  };
  // All of these runs end by themselves, so wait() is called without WaitForStart or a signal.
  for (const auto& c : cases) {
    auto p = Start(c.args);
    EXPECT_EQ(p->wait(), c.status) << c.args[0] << ": " << p->stderrText;
    if (!c.stdoutHas.empty()) {
      EXPECT_NE(p->stdoutText.find(c.stdoutHas), std::string::npos) << p->stdoutText;
    }
    if (!c.stderrHas.empty()) {
      EXPECT_NE(p->stderrText.find(c.stderrHas), std::string::npos) << p->stderrText;
    }
    // A failed run must leave stdout empty, so a script that reads the address from there does not
    // pick up an error text.
    if (c.status != 0) {
      EXPECT_EQ(p->stdoutText, "") << c.args[0];
    }
  }
  // --print-seed gives exactly the built-in seed, ready to edit and load.
  auto p = Start({"--print-seed"});
  EXPECT_EQ(p->wait(), 0);
  // Compares the whole text, which relies on wait() collecting all output, including what is still
  // in the pipe after the exit.
  EXPECT_EQ(p->stdoutText, defaultSeed());
}

}  // namespace
}  // namespace mq::fake
