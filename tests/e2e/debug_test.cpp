// Debug mode: the provider started by hand, the CLI attached to it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "e2e/harness.h"

namespace mq::e2e {
namespace {

TEST(DebugMode, CLIAttachesThroughReattachLineAndInterruptEndsIt) {
  // O_CLOEXEC closes both pipe ends at exec, but the copy dup2 puts on descriptor 1 does not
  // inherit the flag, so the provider holds the pipe only as its stdout.
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  // Under wine: the released .exe, started by wine, prints the Windows
  // shells' lines and takes the interrupt as a console Ctrl-C.
  const char* wine = std::getenv("MQ_E2E_WINE");
  const bool underWine = UnderWine() && wine != nullptr;
  const std::string binary = underWine ? std::string(std::getenv("MQ_E2E_PROVIDER_DIR")) +
                                             "/terraform-provider-marquellon.exe"
                                       : ProviderDir() + "/terraform-provider-marquellon";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    if (underWine) {
      execl(wine, wine, binary.c_str(), "-debug", static_cast<char*>(nullptr));
    } else {
      execl(binary.c_str(), binary.c_str(), "-debug", static_cast<char*>(nullptr));
    }
    // Reached only when exec fails; _exit keeps the forked copy of the test process from running
    // its exit handlers or going on with the test.
    _exit(127);
  }
  // With the parent's write end still open, read would never report end of file after the child
  // exits.
  close(out[1]);

  // Read until the export line appears.
  std::string text, value;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(underWine ? 60 : 10);
  while (value.empty() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    // The 200 ms limit lets the loop recheck its deadline while the provider prints nothing.
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[4096];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    const std::string prefix = underWine ? "PowerShell:\t$env:TF_REATTACH_PROVIDERS='"
                                         : "export TF_REATTACH_PROVIDERS='";
    auto at = text.find(prefix);
    if (at == std::string::npos) continue;
    // A read may end in the middle of the line, so the value is taken only once its closing quote
    // and newline are in; until then text keeps growing.
    auto end = text.find("'\n", at + prefix.size());
    if (end == std::string::npos) continue;
    value = text.substr(at + prefix.size(), end - at - prefix.size());
  }
  ASSERT_FALSE(value.empty()) << "no reattach line in:\n" << text;
  EXPECT_TRUE(Contains(value, "\"registry.terraform.io/marquellon/marquellon\""));
  EXPECT_TRUE(Contains(value, "\"Test\":true"));

  Workspace ws;
  ws.Config(R"hcl(
data "marquellon_servers" "all" {}
output "n" { value = length(data.marquellon_servers.all.servers) }
)hcl");
  RunResult r = ws.Tofu({"apply", "-auto-approve", "-input=false"}, {{"TF_REATTACH_PROVIDERS", value}});
  EXPECT_EQ(r.exitCode, 0) << r.all();
  EXPECT_FALSE(ws.Requests().empty()) << "the attached provider served the plan";
  EXPECT_EQ(ws.Output("n").asInt(), 2);

  ASSERT_EQ(kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Death by an unhandled SIGINT would make WIFEXITED false, so this and the zero status require
  // an orderly shutdown.
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Kept open until the provider has exited, so that its late output cannot hit a broken pipe.
  close(out[0]);
}

}  // namespace
}  // namespace mq::e2e
