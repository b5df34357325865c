// mq-bench-plugin: starts a provider as the CLI does and measures a call.
//
//   mq-bench-plugin schema CALLS BINARY
//     median microseconds of a GetProviderSchema call over the provider's
//     socket (plaintext, after a warm-up), then the provider's own CPU
//     microseconds per call.
//
// Figures are printed on stdout. Start-up is measured by mq-bench-start
// (bench/goprovider/startclient), a client of the CLI's own kind: a new
// channel of this one starts threads of its own that would be counted.
#include <grpcpp/grpcpp.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tfplugin6.grpc.pb.h"

extern char** environ;

namespace {

constexpr const char* kCookie =
    "TF_PLUGIN_MAGIC_COOKIE=d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2";

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void Drain(int fd) {
  char buf[65536];
  while (read(fd, buf, sizeof buf) > 0) {
  }
  close(fd);
}

struct Started {
  pid_t pid = -1;
  std::string line;
};

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "mq-bench-plugin: %s\n", why.c_str());
  std::exit(1);
}

// Runs the provider with the plugin environment and reads its first line.
Started Start(const std::string& binary) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    if (v.rfind("PLUGIN_", 0) == 0 || v.rfind("TF_PLUGIN_", 0) == 0) continue;
    env.push_back(v);
  }
  env.push_back(kCookie);
  env.push_back("PLUGIN_PROTOCOL_VERSIONS=6");
  env.push_back("PLUGIN_MIN_PORT=10000");
  env.push_back("PLUGIN_MAX_PORT=25000");
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string arg0 = binary;
  char* argv[] = {arg0.data(), nullptr};

  // Both outputs go to pipes that are read to the end, as the CLI does:
  // a provider may log on stderr and must never block on it.
  int fds[2], errs[2];
  if (pipe(fds) != 0 || pipe(errs) != 0) Die("pipe failed");
  Started s;
  s.pid = fork();
  if (s.pid < 0) Die("fork failed");
  if (s.pid == 0) {
    dup2(fds[1], 1);
    dup2(errs[1], 2);
    close(fds[0]);
    close(fds[1]);
    close(errs[0]);
    close(errs[1]);
    execve(binary.c_str(), argv, envp.data());
    _exit(127);
  }
  close(fds[1]);
  close(errs[1]);
  std::thread(Drain, errs[0]).detach();
  char c;
  while (true) {
    ssize_t n = read(fds[0], &c, 1);
    if (n <= 0) Die("no handshake line from " + binary);
    if (c == '\n') break;
    s.line += c;
  }
  std::thread(Drain, fds[0]).detach();
  return s;
}

// User plus system time of a running process, in seconds.
double ProcessCpu(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(f);
  }
  return ticks / sysconf(_SC_CLK_TCK);
}

void Stop(pid_t pid) {
  kill(pid, SIGKILL);
  int status;
  waitpid(pid, &status, 0);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<std::string> SplitLine(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream ss(line);
  for (std::string p; std::getline(ss, p, '|');) parts.push_back(p);
  return parts;
}

std::shared_ptr<grpc::Channel> Connect(const std::vector<std::string>& parts) {
  if (parts.size() < 5 || parts[4] != "grpc") Die("unexpected handshake");
  std::string target = parts[2] == "unix" ? "unix:" + parts[3] : parts[3];
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(256 << 20);
  return grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), args);
}

int Schema(int calls, const std::string& binary) {
  Started s = Start(binary);
  // CORE|APP|NETWORK|ADDRESS|PROTOCOL[|CERT]
  auto channel = Connect(SplitLine(s.line));
  auto stub = tfplugin6::Provider::NewStub(channel);
  std::vector<double> us;
  size_t last = 0;
  double cpu0 = 0;
  for (int i = 0; i < calls + 20; ++i) {
    if (i == 20) cpu0 = ProcessCpu(s.pid);
    grpc::ClientContext ctx;
    tfplugin6::GetProviderSchema::Request req;
    tfplugin6::GetProviderSchema::Response resp;
    double t0 = Now();
    grpc::Status st = stub->GetProviderSchema(&ctx, req, &resp);
    double t = Now() - t0;
    if (!st.ok()) Die("GetProviderSchema: " + st.error_message());
    last = resp.ByteSizeLong();
    if (i >= 20) us.push_back(t * 1e6);
  }
  double cpu = ProcessCpu(s.pid) - cpu0;
  Stop(s.pid);
  std::fprintf(stderr, "%s: GetProviderSchema answers %zu bytes\n", binary.c_str(), last);
  std::printf("%.1f %.1f\n", Median(us), cpu * 1e6 / calls);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  std::string mode = argc > 1 ? argv[1] : "";
  if (argc >= 4 && mode == "schema") return Schema(std::atoi(argv[2]), argv[3]);
  std::fprintf(stderr, "usage: mq-bench-plugin schema CALLS BINARY\n");
  return 2;
}
