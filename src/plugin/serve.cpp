#include "plugin/serve.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <grpc/grpc.h>
#include <grpc/support/cpu.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "plugin/flags.h"
#include "plugin/golog.h"
#include "plugin/handshake.h"
#include "plugin/side_services.h"
#include "plugin/tls.h"
#include "support/io.h"

namespace mq::plugin {
namespace {

constexpr int kServedProtocol = 6;
// Plans of large states are far beyond gRPC's 4 MB default; the CLI's own
// plugin servers allow this much.
constexpr int kMaxMessageBytes = 256 << 20;
// The sync server runs each call on the thread that polled it and keeps at
// most this many threads polling between calls; above it a thread that ends
// a call exits, and the next call starts a new one. gRPC's default of two
// makes every call of a CLI at -parallelism=10 a thread start and exit: the
// threads that served calls stay for the next ones up to this bound.
constexpr int kMaxIdleCallThreads = 64;
// In-flight provider calls get this long to finish once serving ends; the
// CLI itself kills a plugin 2 s after asking it to stop.
constexpr auto kShutdownGrace = std::chrono::milliseconds(1500);

Error ErrnoError(const std::string& what) { return Error::New(what + ": " + std::strerror(errno)); }

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A private directory holding the socket; both go away with the object, so
// every way out of Serve (errors included) cleans up.
class SocketDir {
 public:
  SocketDir() = default;
  SocketDir(const SocketDir&) = delete;
  SocketDir& operator=(const SocketDir&) = delete;
  ~SocketDir() {
    if (!socket_.empty()) ::unlink(socket_.c_str());
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }

  Status Create() {
    const char* base = Env("PLUGIN_UNIX_SOCKET_DIR");
    if (base == nullptr) base = Env("TMPDIR");
    if (base == nullptr) base = "/tmp";
    std::string templ = std::string(base);
    while (templ.size() > 1 && templ.back() == '/') templ.pop_back();
    templ += "/mq-plugin-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    // mkdtemp makes the directory 0700: nobody else can reach the socket.
    if (::mkdtemp(buf.data()) == nullptr) return ErrnoError("creating a socket directory in " + std::string(base));
    dir_ = buf.data();
    std::string path = dir_ + "/plugin.sock";
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
      return Error::New("unix socket path " + path +
                        " is too long; set PLUGIN_UNIX_SOCKET_DIR or TMPDIR to a shorter directory");
    }
    socket_ = path;
    // The handshake line is '|'-separated and newline-terminated; such a
    // path would reach the CLI as a different one.
    if (path.find_first_of("|\n") != std::string::npos) {
      return Error::New("unix socket path " + path +
                        " contains '|' or a newline, which the plugin handshake cannot carry; set TMPDIR or "
                        "PLUGIN_UNIX_SOCKET_DIR to another directory");
    }
    return {};
  }

  // Lets members of `gid` (and only them, besides us) connect.
  Status ShareWithGroup(gid_t gid) {
    if (::chown(dir_.c_str(), static_cast<uid_t>(-1), gid) != 0 || ::chmod(dir_.c_str(), 0710) != 0 ||
        ::chown(socket_.c_str(), static_cast<uid_t>(-1), gid) != 0 || ::chmod(socket_.c_str(), 0660) != 0) {
      return ErrnoError("giving the plugin socket to group " + std::to_string(gid));
    }
    return {};
  }

  const std::string& socket() const { return socket_; }

 private:
  std::string dir_;
  std::string socket_;
};

Result<gid_t> LookUpGroup(const char* group) {
  std::string_view g(group);
  gid_t id = 0;
  auto [end, ec] = std::from_chars(g.data(), g.data() + g.size(), id);
  if (ec == std::errc() && end == g.data() + g.size()) return id;
  std::vector<char> buf(16384);
  struct group entry {};
  struct group* found = nullptr;
  int rc = ::getgrnam_r(group, &entry, buf.data(), buf.size(), &found);
  if (rc != 0 || found == nullptr) {
    return Error::New("PLUGIN_UNIX_SOCKET_GROUP: unknown group \"" + std::string(g) + "\"");
  }
  return found->gr_gid;
}

sigset_t ServeSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

enum class StopReason { kSignal, kShutdownCall, kClientGone, kError };

// The single place where the process waits for the end of serving: the
// signals arrive through a signalfd (they are blocked everywhere), the
// controller's Shutdown through an eventfd.
StopReason WaitForStop(int sigfd, int stopfd, bool watchStdout) {
  while (true) {
    pollfd fds[3] = {{sigfd, POLLIN, 0}, {stopfd, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
    int n = ::poll(fds, watchStdout ? 3 : 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return StopReason::kError;
    }
    if (fds[0].revents & POLLIN) return StopReason::kSignal;
    if (fds[1].revents & POLLIN) return StopReason::kShutdownCall;
    // The CLI reads our stdout for as long as it uses us; when the read end
    // closes, the CLI is gone and nobody will ever call Shutdown.
    if (watchStdout && (fds[2].revents & (POLLERR | POLLHUP))) return StopReason::kClientGone;
  }
}

}  // namespace

void BlockServeSignals() {
  sigset_t set = ServeSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

namespace {

// Accepts connections on our own listening socket and hands each to gRPC.
// The socket is listened on before gRPC starts, so the handshake line goes
// out at once and a CLI that connects early waits in the backlog.
class Acceptor {
 public:
  Acceptor(int listenFd, grpc::experimental::ExternalConnectionAcceptor* sink)
      : listen_(listenFd), sink_(sink), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  Acceptor(const Acceptor&) = delete;
  Acceptor& operator=(const Acceptor&) = delete;
  ~Acceptor() { Stop(); }

  Status Start() {
    if (wake_.get() < 0) return ErrnoError("eventfd");
    thread_ = std::thread([this] { Loop(); });
    return {};
  }

  // No connection is handed on after this returns.
  void Stop() {
    if (!thread_.joinable()) return;
    uint64_t one = 1;
    (void)!::write(wake_.get(), &one, sizeof one);
    thread_.join();
  }

 private:
  void Loop() {
    while (true) {
      pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents & POLLIN) return;
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        // A peer that gave up before being accepted: nothing to do. Anything
        // else (a shortage of descriptors above all) may pass: keep
        // listening, briefly backing off so as not to spin.
        if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) ::poll(nullptr, 0, 10);
        continue;
      }
      grpc::experimental::ExternalConnectionAcceptor::NewConnectionParameters conn;
      conn.listener_fd = listen_;
      conn.fd = fd;  // gRPC owns it from here, and closes it once refused
      sink_->HandleNewConnection(&conn);
    }
  }

  int listen_;
  grpc::experimental::ExternalConnectionAcceptor* sink_;
  Fd wake_;
  std::thread thread_;
};

Result<int> ListenUnix(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ErrnoError("creating the plugin socket");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    Error e = ErrnoError("listening on unix socket " + path);
    ::close(fd);
    return e;
  }
  return fd;
}

}  // namespace

Status Serve(const ServeOptions& options) {
  if (Status s = CheckProviderAddress(options.address); !s.ok()) return s;
  int version = options.protocolVersion == 0 ? kServedProtocol : options.protocolVersion;
  if (version != kServedProtocol) {
    return Error::New("plugin protocol version " + std::to_string(version) +
                      " is not supported; this server speaks version " + std::to_string(kServedProtocol));
  }
  if (options.provider == nullptr && !options.makeProvider) return Error::New("no provider service to serve");

  const char* clientCert = nullptr;
  if (!options.debug) {
    if (Status s = CheckMagicCookie(std::getenv(std::string(kMagicCookieKey).c_str())); !s.ok()) return s;
    if (auto v = NegotiateProtocolVersion(std::getenv("PLUGIN_PROTOCOL_VERSIONS"), version); !v.ok()) {
      return v.error();
    }
    clientCert = Env("PLUGIN_CLIENT_CERT");
  }

  BlockServeSignals();
  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, SIGTERM);
  if (options.debug) {
    sigaddset(&waited, SIGINT);
  } else {
    // The CLI turns Ctrl-C into a StopProvider call and ends us itself; the
    // terminal's SIGINT reaches the whole process group and must not kill us
    // in the middle of an apply.
    ::signal(SIGINT, SIG_IGN);
  }
  Fd sigfd(::signalfd(-1, &waited, SFD_CLOEXEC));
  if (sigfd.get() < 0) return ErrnoError("signalfd");
  Fd stopfd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (stopfd.get() < 0) return ErrnoError("eventfd");

  std::optional<ServerCertificate> cert;
  if (clientCert != nullptr) {
    if (Status s = CheckCertificatePem(clientCert); !s.ok()) return s;
    auto made = MakeServerCertificate();
    if (!made.ok()) return Error::Wrap("making the TLS certificate: ", made.error());
    cert = std::move(made).value();
  }

  SocketDir dir;
  if (Status s = dir.Create(); !s.ok()) return s;
  std::optional<gid_t> group;
  if (const char* g = Env("PLUGIN_UNIX_SOCKET_GROUP")) {
    auto gid = LookUpGroup(g);
    if (!gid.ok()) return gid.error();
    group = *gid;
  }
  auto listening = ListenUnix(dir.socket());
  if (!listening.ok()) return listening.error();
  Fd listenfd(*listening);
  if (group) {
    if (Status s = dir.ShareWithGroup(*group); !s.ok()) return s;
  }

  // The CLI may connect from here on; gRPC is started below.
  if (options.debug) {
    WriteAll(STDOUT_FILENO, DebugInstructions(options.address, version, ::getpid(), dir.socket()));
  } else {
    // Raw write: the handshake must be the first and a complete line on
    // stdout, whatever stdio buffering is in effect.
    std::fflush(stdout);
    WriteAll(STDOUT_FILENO, HandshakeLine(version, dir.socket(), cert ? cert->derBase64 : std::string()));
  }

  // Never released: the last grpc_shutdown joins gRPC's executor threads,
  // which can sit out a pending timer for many seconds, and the process ends
  // right after serving anyway.
  grpc_init();
  std::shared_ptr<grpc::ServerCredentials> credentials;
  if (cert) {
    grpc::SslServerCredentialsOptions ssl(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
    // Only the certificate the CLI gave us is trusted, not the system's CAs.
    ssl.pem_root_certs = clientCert;
    ssl.pem_key_cert_pairs.push_back({cert->keyPem, cert->certPem});
    credentials = grpc::SslServerCredentials(ssl);
  } else {
    credentials = grpc::InsecureServerCredentials();
  }

  std::unique_ptr<grpc::Service> made;
  grpc::Service* provider = options.provider;
  if (provider == nullptr) {
    made = options.makeProvider();
    provider = made.get();
    if (provider == nullptr) return Error::New("no provider service to serve");
  }

  LongStreams streams;
  int stopRaw = stopfd.get();
  ControllerService controller([stopRaw] {
    uint64_t one = 1;
    (void)!::write(stopRaw, &one, sizeof one);
  });
  StdioService stdio(streams);
  BrokerService broker(streams);
  HealthService health;

  auto calls = std::make_shared<CallTracker>();
  grpc::ServerBuilder builder;
  builder.experimental().SetInterceptorCreators(CallTracker::Interceptors(calls));
  std::unique_ptr<grpc::experimental::ExternalConnectionAcceptor> sink =
      builder.experimental().AddExternalConnectionAcceptor(
          grpc::ServerBuilder::experimental_type::ExternalConnectionType::FROM_FD, credentials);
  builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MAX_POLLERS, kMaxIdleCallThreads);
  builder.SetMaxReceiveMessageSize(kMaxMessageBytes);
  builder.SetMaxSendMessageSize(kMaxMessageBytes);
  builder.RegisterService(provider);
  builder.RegisterService(&controller);
  builder.RegisterService(&stdio);
  builder.RegisterService(&broker);
  builder.RegisterService(&health);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server) return Error::New("serving on unix socket " + dir.socket() + " failed");
  Acceptor acceptor(listenfd.get(), sink.get());
  if (Status s = acceptor.Start(); !s.ok()) {
    server->Shutdown(std::chrono::system_clock::now());
    server->Wait();
    return s;
  }

  struct stat out {};
  bool watchStdout = !options.debug && ::fstat(STDOUT_FILENO, &out) == 0 && S_ISFIFO(out.st_mode);
  WaitForStop(sigfd.get(), stopfd.get(), watchStdout);

  if (options.onStop) options.onStop();
  acceptor.Stop();
  streams.StopAll();
  // gRPC's own shutdown deadline also waits for idle connections, which
  // a client may keep open: wait for real calls only, then cut the rest.
  calls->WaitIdle(std::chrono::steady_clock::now() + kShutdownGrace);
  server->Shutdown(std::chrono::system_clock::now());
  server->Wait();
  return {};
}

int RunEntry(int argc, char** argv, const EntryOptions& options) {
  // Before anything can start a thread.
  BlockServeSignals();
  std::string program = argc > 0 ? argv[0] : "terraform-provider";
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  FlagParse flags = ParseFlags(args);
  switch (flags.outcome) {
    case FlagParse::Outcome::kHelp: std::fputs(Usage(program).c_str(), stderr); return 0;
    case FlagParse::Outcome::kError:
      std::fprintf(stderr, "%s\n%s", flags.error.c_str(), Usage(program).c_str());
      return 2;
    case FlagParse::Outcome::kOk: break;
  }
  ServeOptions serve;
  serve.address = options.address;
  serve.debug = flags.flags.debug;
  serve.makeProvider = options.makeProvider;
  serve.onStop = options.onStop;
  if (Status s = Serve(serve); !s.ok()) {
    LogToStderr(s.error().message());
    return 1;
  }
  return 0;
}

}  // namespace mq::plugin

// gRPC sizes its thread pools by the host's cores: on 16 it starts 16
// event-engine threads at once and would grow its executors to 32, for a
// process that serves one CLI over one connection. The calls themselves run
// on the sync server's own threads, which grow with the calls in flight;
// what the pools do here (timers, the transport's offloaded writes) needs
// no more than two. gRPC asks these two functions only, so they are
// defined here and take the place of its own.
namespace {
constexpr unsigned kGrpcCores = 2;
}  // namespace

extern "C" unsigned gpr_cpu_num_cores(void) { return kGrpcCores; }

// Only ever used as an index below gpr_cpu_num_cores (shards, stats).
extern "C" unsigned gpr_cpu_current_cpu(void) {
  int cpu = sched_getcpu();
  return cpu < 0 ? 0 : static_cast<unsigned>(cpu) % kGrpcCores;
}
