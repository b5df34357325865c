// mq-bench-plugin: starts a provider as the CLI does and measures it.
//
//   mq-bench-plugin startup RUNS BINARY [CLIENT_CERT_PEM_FILE CLIENT_KEY_PEM_FILE]
//     median milliseconds from exec to the complete handshake line, then
//     from exec to the first answered RPC (GetMetadata over a new channel,
//     as the CLI's first call); with a client certificate the provider must
//     make its own for AutoMTLS, and the call goes over mutual TLS with it.
//   mq-bench-plugin schema CALLS BINARY
//     median microseconds of a GetProviderSchema call over the provider's
//     socket (plaintext, after a warm-up), then the provider's own CPU
//     microseconds per call.
//
// Figures are printed on stdout.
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
  double t0 = 0;
  double seconds = 0;
};

[[noreturn]] void Die(const std::string& why) {
  std::fprintf(stderr, "mq-bench-plugin: %s\n", why.c_str());
  std::exit(1);
}

// Runs the provider with the plugin environment and reads its first line.
Started Start(const std::string& binary, const std::string& clientCert) {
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
  if (!clientCert.empty()) env.push_back("PLUGIN_CLIENT_CERT=" + clientCert);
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
  double t0 = Now();
  s.t0 = t0;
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
  s.seconds = Now() - t0;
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

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  if (text.empty()) Die("empty file " + path);
  return text;
}

std::vector<std::string> SplitLine(const std::string& line) {
  std::vector<std::string> parts;
  std::stringstream ss(line);
  for (std::string p; std::getline(ss, p, '|');) parts.push_back(p);
  return parts;
}

// The handshake's certificate: DER in base64 without padding, as PEM.
std::string CertificatePem(const std::string& b64) {
  std::string padded = b64;
  while (padded.size() % 4 != 0) padded += '=';
  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  for (size_t i = 0; i < padded.size(); i += 64) pem += padded.substr(i, 64) + "\n";
  return pem + "-----END CERTIFICATE-----\n";
}

std::shared_ptr<grpc::Channel> Connect(const std::vector<std::string>& parts, const std::string& cert,
                                       const std::string& key) {
  if (parts.size() < 5 || parts[4] != "grpc") Die("unexpected handshake");
  std::string target = parts[2] == "unix" ? "unix:" + parts[3] : parts[3];
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(256 << 20);
  std::shared_ptr<grpc::ChannelCredentials> creds = grpc::InsecureChannelCredentials();
  if (!cert.empty()) {
    if (parts.size() < 6 || parts[5].empty()) Die("no server certificate in the handshake");
    grpc::SslCredentialsOptions ssl;
    ssl.pem_root_certs = CertificatePem(parts[5]);
    ssl.pem_cert_chain = cert;
    ssl.pem_private_key = key;
    creds = grpc::SslCredentials(ssl);
    // Both twins' certificates are made out to localhost, as the CLI expects.
    args.SetSslTargetNameOverride("localhost");
  }
  return grpc::CreateCustomChannel(target, creds, args);
}

void FirstCall(const std::shared_ptr<grpc::Channel>& channel) {
  auto stub = tfplugin6::Provider::NewStub(channel);
  grpc::ClientContext ctx;
  ctx.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
  tfplugin6::ProviderMetadata::Request req;
  tfplugin6::ProviderMetadata::Response resp;
  grpc::Status st = stub->GetMetadata(&ctx, req, &resp);
  if (!st.ok()) Die("GetMetadata: " + st.error_message());
}

int Startup(int runs, const std::string& binary, const std::string& certFile, const std::string& keyFile) {
  std::string cert, key;
  if (!certFile.empty()) {
    cert = ReadFile(certFile);
    key = ReadFile(keyFile);
  }
  // gRPC's own start in this process is not the provider's: done before.
  Connect({"1", "6", "unix", "/nonexistent", "grpc"}, "", "");
  // One start not counted: it brings the binary into the page cache.
  {
    Started s = Start(binary, cert);
    FirstCall(Connect(SplitLine(s.line), cert, key));
    Stop(s.pid);
  }
  std::vector<double> line, rpc;
  for (int i = 0; i < runs; ++i) {
    Started s = Start(binary, cert);
    // AutoMTLS: the line must carry the server's certificate.
    if (!cert.empty() && s.line.back() == '|') Die("no server certificate in the handshake of " + binary);
    FirstCall(Connect(SplitLine(s.line), cert, key));
    double answered = Now() - s.t0;
    Stop(s.pid);
    line.push_back(s.seconds * 1000);
    rpc.push_back(answered * 1000);
  }
  std::printf("%.2f %.2f\n", Median(line), Median(rpc));
  return 0;
}

int Schema(int calls, const std::string& binary) {
  Started s = Start(binary, "");
  // CORE|APP|NETWORK|ADDRESS|PROTOCOL[|CERT]
  auto channel = Connect(SplitLine(s.line), "", "");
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
  if (argc == 4 && mode == "startup") return Startup(std::atoi(argv[2]), argv[3], "", "");
  if (argc == 6 && mode == "startup") return Startup(std::atoi(argv[2]), argv[3], argv[4], argv[5]);
  if (argc >= 4 && mode == "schema") return Schema(std::atoi(argv[2]), argv[3]);
  std::fprintf(stderr,
               "usage: mq-bench-plugin startup RUNS BINARY [CLIENT_CERT CLIENT_KEY]\n"
               "       mq-bench-plugin schema CALLS BINARY\n");
  return 2;
}
