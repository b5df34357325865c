#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#endif

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "plugin/transport.h"
#include "support/io.h"

namespace mq::plugin {
namespace {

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
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Close-on-exec (and non-blocking) for a descriptor made without the
// flags, where the system takes none at creation (macOS).
[[maybe_unused]] bool SetFlags(int fd, bool nonBlocking) {
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return false;
  if (!nonBlocking) return true;
  int fl = ::fcntl(fd, F_GETFL);
  return fl >= 0 && ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) == 0;
}

// A descriptor that turns readable once Notify is called, from any thread:
// an eventfd on Linux, a pipe where there is none (macOS).
class Wakeup {
 public:
  Status Open() {
#ifdef __linux__
    read_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (read_.get() < 0) return ErrnoError("eventfd");
#else
    int fds[2];
    if (::pipe(fds) != 0) return ErrnoError("pipe");
    read_.Reset(fds[0]);
    write_.Reset(fds[1]);
    if (!SetFlags(fds[0], true) || !SetFlags(fds[1], true)) return ErrnoError("pipe flags");
#endif
    return {};
  }
  int ReadEnd() const { return read_.get(); }
  void Notify() {
#ifdef __linux__
    uint64_t one = 1;
    (void)!::write(read_.get(), &one, sizeof one);
#else
    char one = 1;
    (void)!::write(write_.get(), &one, 1);
#endif
  }

 private:
  Fd read_;
  Fd write_;
};

int SocketCloseOnExec(int domain, int type) {
#ifdef __linux__
  return ::socket(domain, type | SOCK_CLOEXEC, 0);
#else
  int fd = ::socket(domain, type, 0);
  if (fd >= 0 && !SetFlags(fd, false)) {
    ::close(fd);
    return -1;
  }
  return fd;
#endif
}

// accept4 where there is one; accept and fcntl elsewhere (the provider
// starts no programs, so nothing can inherit the descriptor in between).
int AcceptNonBlocking(int listenFd) {
#ifdef __linux__
  return ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
#else
  int fd = ::accept(listenFd, nullptr, nullptr);
  if (fd >= 0 && !SetFlags(fd, true)) {
    ::close(fd);
    return -1;
  }
  return fd;
#endif
}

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

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

Result<int> ListenUnix(const std::string& path) {
  int fd = SocketCloseOnExec(AF_UNIX, SOCK_STREAM);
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

// Accepts connections on our own listening socket and hands each to gRPC.
// The socket is listened on before gRPC starts, so the handshake line goes
// out at once and a CLI that connects early waits in the backlog.
class UnixListener final : public Listener {
 public:
  UnixListener() = default;
  UnixListener(const UnixListener&) = delete;
  UnixListener& operator=(const UnixListener&) = delete;
  ~UnixListener() override { Stop(); }

  Status Bind() {
    if (Status s = wake_.Open(); !s.ok()) return s;
    if (Status s = dir_.Create(); !s.ok()) return s;
    std::optional<gid_t> group;
    if (const char* g = Env("PLUGIN_UNIX_SOCKET_GROUP")) {
      auto gid = LookUpGroup(g);
      if (!gid.ok()) return gid.error();
      group = *gid;
    }
    auto listening = ListenUnix(dir_.socket());
    if (!listening.ok()) return listening.error();
    listen_.Reset(*listening);
    if (group) {
      if (Status s = dir_.ShareWithGroup(*group); !s.ok()) return s;
    }
    return {};
  }

  void Attach(grpc::ServerBuilder& builder, const std::shared_ptr<grpc::ServerCredentials>& credentials) override {
    sink_ = builder.experimental().AddExternalConnectionAcceptor(
        grpc::ServerBuilder::experimental_type::ExternalConnectionType::FROM_FD, credentials);
  }

  Status Start() override {
    thread_ = std::thread([this] { Loop(); });
    return {};
  }

  ListenAddress Address() const override { return {"unix", dir_.socket()}; }

  void Stop() override {
    if (!thread_.joinable()) return;
    wake_.Notify();
    thread_.join();
  }

 private:
  void Loop() {
    while (true) {
      pollfd fds[2] = {{listen_.get(), POLLIN, 0}, {wake_.ReadEnd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents & POLLIN) return;
      int fd = AcceptNonBlocking(listen_.get());
      if (fd < 0) {
        // A peer that gave up before being accepted: nothing to do. Anything
        // else (a shortage of descriptors above all) may pass: keep
        // listening, briefly backing off so as not to spin.
        if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) ::poll(nullptr, 0, 10);
        continue;
      }
      grpc::experimental::ExternalConnectionAcceptor::NewConnectionParameters conn;
      conn.listener_fd = listen_.get();
      conn.fd = fd;  // gRPC owns it from here, and closes it once refused
      sink_->HandleNewConnection(&conn);
    }
  }

  // Declared first: the socket file goes after the descriptor is closed.
  SocketDir dir_;
  Fd listen_;
  Wakeup wake_;
  std::unique_ptr<grpc::experimental::ExternalConnectionAcceptor> sink_;
  std::thread thread_;
};

#ifndef __linux__
// Where there is no signalfd (macOS): a thread of its own takes the blocked
// signals with sigwait and wakes the poll. Closing sends the thread one of
// its signals, which it takes as the word to end.
class SignalWaiter {
 public:
  SignalWaiter() = default;
  SignalWaiter(const SignalWaiter&) = delete;
  SignalWaiter& operator=(const SignalWaiter&) = delete;
  ~SignalWaiter() {
    if (!thread_.joinable()) return;
    closing_ = true;
    ::pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
  }

  Status Open(const sigset_t& waited) {
    if (Status s = wake_.Open(); !s.ok()) return s;
    waited_ = waited;
    thread_ = std::thread([this] {
      int sig = 0;
      while (!closing_) {
        if (::sigwait(&waited_, &sig) == 0 && !closing_) wake_.Notify();
      }
    });
    return {};
  }
  int ReadEnd() const { return wake_.ReadEnd(); }

 private:
  Wakeup wake_;
  sigset_t waited_{};
  std::atomic<bool> closing_{false};
  std::thread thread_;
};
#endif

// The single place where the process waits for the end of serving: the
// signals arrive through a signalfd (they are blocked everywhere; a sigwait
// thread where there is no signalfd), the controller's Shutdown through a
// wake-up descriptor.
class SignalStopWatch final : public StopWatch {
 public:
  Status Install(bool debug) {
    BlockStopSignals();
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGTERM);
    if (debug) {
      sigaddset(&waited, SIGINT);
    } else {
      // The terminal's SIGINT reaches the whole process group and must not
      // kill us in the middle of an apply.
      ::signal(SIGINT, SIG_IGN);
    }
#ifdef __linux__
    sig_.Reset(::signalfd(-1, &waited, SFD_CLOEXEC));
    if (sig_.get() < 0) return ErrnoError("signalfd");
#else
    if (Status s = sig_.Open(waited); !s.ok()) return s;
#endif
    return stop_.Open();
  }

  void Notify() override { stop_.Notify(); }

  StopReason Wait(bool watchClient) override {
    while (true) {
#ifdef __linux__
      const int sigFd = sig_.get();
#else
      const int sigFd = sig_.ReadEnd();
#endif
      pollfd fds[3] = {{sigFd, POLLIN, 0}, {stop_.ReadEnd(), POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
      int n = ::poll(fds, watchClient ? 3 : 2, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        return StopReason::kError;
      }
      if (fds[0].revents & POLLIN) return StopReason::kSignal;
      if (fds[1].revents & POLLIN) return StopReason::kShutdownCall;
      // The CLI reads our stdout for as long as it uses us; when the read
      // end closes, the CLI is gone and nobody will ever call Shutdown.
      if (watchClient && (fds[2].revents & (POLLERR | POLLHUP))) return StopReason::kClientGone;
    }
  }

 private:
#ifdef __linux__
  Fd sig_;
#else
  SignalWaiter sig_;
#endif
  Wakeup stop_;
};

}  // namespace

Result<std::unique_ptr<Listener>> Listener::Open() {
  auto l = std::make_unique<UnixListener>();
  if (Status s = l->Bind(); !s.ok()) return s.error();
  return std::unique_ptr<Listener>(std::move(l));
}

Result<std::unique_ptr<StopWatch>> StopWatch::Open(bool debug) {
  auto w = std::make_unique<SignalStopWatch>();
  if (Status s = w->Install(debug); !s.ok()) return s.error();
  return std::unique_ptr<StopWatch>(std::move(w));
}

void BlockStopSignals() {
  sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool StdoutIsPipe() {
  struct stat out {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && S_ISFIFO(out.st_mode);
}

long ProcessId() { return static_cast<long>(::getpid()); }

void WriteStdout(std::string_view text) {
  std::fflush(stdout);
  WriteAll(STDOUT_FILENO, text);
}

}  // namespace mq::plugin

#endif  // _WIN32
