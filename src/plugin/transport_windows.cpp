#ifdef _WIN32

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <atomic>
#include <cstdio>
#include <string>

#include "plugin/transport.h"

namespace mq::plugin {
namespace {

Error LastError(const std::string& what) { return Error::New(what + ": error " + std::to_string(::GetLastError())); }

// There are no unix sockets for the CLI on Windows: the plugin listens on
// loopback TCP, on a port gRPC picks, and says "tcp" in the handshake. The
// port is known once the server has started.
class TcpListener final : public Listener {
 public:
  void Attach(grpc::ServerBuilder& builder, const std::shared_ptr<grpc::ServerCredentials>& credentials) override {
    builder.AddListeningPort("127.0.0.1:0", credentials, &port_);
  }

  Status Start() override {
    if (port_ <= 0) return Error::New("listening on tcp 127.0.0.1 failed: no port was bound");
    return {};
  }

  ListenAddress Address() const override {
    return {"tcp", port_ > 0 ? "127.0.0.1:" + std::to_string(port_) : std::string()};
  }

  // gRPC's listener ends with the server's shutdown.
  void Stop() override {}

 private:
  int port_ = 0;
};

// The console's control events stand in for signals: Ctrl-C (debug mode
// only; otherwise the CLI, which gets it too, stops us itself), Ctrl-Break,
// the console closing, logoff and shutdown.
std::atomic<HANDLE> g_signalled{nullptr};
std::atomic<bool> g_stopOnInterrupt{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT && !g_stopOnInterrupt.load()) return TRUE;
  if (HANDLE h = g_signalled.load()) ::SetEvent(h);
  return TRUE;
}

// The process that started us: the CLI, whose end means nobody will call
// Shutdown.
HANDLE OpenParentProcess() {
  const DWORD self = ::GetCurrentProcessId();
  HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return nullptr;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  DWORD parent = 0;
  for (BOOL ok = ::Process32First(snap, &entry); ok; ok = ::Process32Next(snap, &entry)) {
    if (entry.th32ProcessID == self) {
      parent = entry.th32ParentProcessID;
      break;
    }
  }
  ::CloseHandle(snap);
  return parent == 0 ? nullptr : ::OpenProcess(SYNCHRONIZE, FALSE, parent);
}

class ConsoleStopWatch final : public StopWatch {
 public:
  ~ConsoleStopWatch() override {
    g_signalled.store(nullptr);
    for (HANDLE h : {signalled_, shutdown_, parent_}) {
      if (h != nullptr) ::CloseHandle(h);
    }
  }

  Status Open(bool debug) {
    signalled_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    shutdown_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (signalled_ == nullptr || shutdown_ == nullptr) return LastError("CreateEvent");
    g_stopOnInterrupt.store(debug);
    g_signalled.store(signalled_);
    if (!::SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) return LastError("SetConsoleCtrlHandler");
    return {};
  }

  void Notify() override { ::SetEvent(shutdown_); }

  StopReason Wait(bool watchClient) override {
    if (watchClient && parent_ == nullptr) parent_ = OpenParentProcess();
    HANDLE handles[3] = {signalled_, shutdown_, parent_};
    DWORD n = watchClient && parent_ != nullptr ? 3 : 2;
    switch (::WaitForMultipleObjects(n, handles, FALSE, INFINITE)) {
      case WAIT_OBJECT_0: return StopReason::kSignal;
      case WAIT_OBJECT_0 + 1: return StopReason::kShutdownCall;
      case WAIT_OBJECT_0 + 2: return StopReason::kClientGone;
      default: return StopReason::kError;
    }
  }

 private:
  HANDLE signalled_ = nullptr;
  HANDLE shutdown_ = nullptr;
  HANDLE parent_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<Listener>> Listener::Open() { return std::unique_ptr<Listener>(new TcpListener()); }

Result<std::unique_ptr<StopWatch>> StopWatch::Open(bool debug) {
  auto w = std::make_unique<ConsoleStopWatch>();
  if (Status s = w->Open(debug); !s.ok()) return s.error();
  return std::unique_ptr<StopWatch>(std::move(w));
}

void BlockStopSignals() {}

bool StdoutIsPipe() { return ::GetFileType(::GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_PIPE; }

long ProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

// Straight to the handle: the C runtime's text mode would turn "\n" into
// "\r\n".
void WriteStdout(std::string_view text) {
  std::fflush(stdout);
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  while (!text.empty()) {
    DWORD written = 0;
    DWORD chunk = text.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size());
    if (!::WriteFile(out, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace mq::plugin

#endif  // _WIN32
