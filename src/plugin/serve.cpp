#include "plugin/serve.h"

#if defined(__linux__)
#include <sched.h>
#endif

#include <grpc/grpc.h>
#include <grpc/support/cpu.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "plugin/flags.h"
#include "plugin/golog.h"
#include "plugin/handshake.h"
#include "plugin/side_services.h"
#include "plugin/tls.h"
#include "plugin/transport.h"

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

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : nullptr;
}

}  // namespace

void BlockServeSignals() { BlockStopSignals(); }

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

  auto stop = StopWatch::Open(options.debug);
  if (!stop.ok()) return stop.error();
  StopWatch& stopWatch = **stop;

  std::optional<ServerCertificate> cert;
  if (clientCert != nullptr) {
    if (Status s = CheckCertificatePem(clientCert); !s.ok()) return s;
    auto made = MakeServerCertificate();
    if (!made.ok()) return Error::Wrap("making the TLS certificate: ", made.error());
    cert = std::move(made).value();
  }

  auto listening = Listener::Open();
  if (!listening.ok()) return listening.error();
  Listener& listener = **listening;

  // The CLI may connect once the address is out; gRPC is started below.
  bool announced = false;
  auto announce = [&] {
    const ListenAddress at = listener.Address();
    if (announced || at.address.empty()) return;
    announced = true;
    if (options.debug) {
      WriteStdout(DebugInstructions(options.address, version, ProcessId(), at));
    } else {
      // The handshake must be the first and a complete line on stdout,
      // whatever stdio buffering is in effect.
      WriteStdout(HandshakeLine(version, at, cert ? cert->derBase64 : std::string()));
    }
  };
  announce();

  // Made before gRPC starts, so that what the service prepares on a thread
  // of its own goes on while gRPC does.
  std::unique_ptr<grpc::Service> made;
  grpc::Service* provider = options.provider;
  if (provider == nullptr) {
    made = options.makeProvider();
    provider = made.get();
    if (provider == nullptr) return Error::New("no provider service to serve");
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

  LongStreams streams;
  ControllerService controller([&stopWatch] { stopWatch.Notify(); });
  StdioService stdio(streams);
  BrokerService broker(streams);
  HealthService health;

  auto calls = std::make_shared<CallTracker>();
  grpc::ServerBuilder builder;
  builder.experimental().SetInterceptorCreators(CallTracker::Interceptors(calls));
  listener.Attach(builder, credentials);
  builder.SetSyncServerOption(grpc::ServerBuilder::SyncServerOption::MAX_POLLERS, kMaxIdleCallThreads);
  builder.SetMaxReceiveMessageSize(kMaxMessageBytes);
  builder.SetMaxSendMessageSize(kMaxMessageBytes);
  builder.RegisterService(provider);
  builder.RegisterService(&controller);
  builder.RegisterService(&stdio);
  builder.RegisterService(&broker);
  builder.RegisterService(&health);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (!server) {
    const ListenAddress at = listener.Address();
    return Error::New("serving on " + at.network + " " + (at.address.empty() ? "127.0.0.1" : at.address) + " failed");
  }
  if (Status s = listener.Start(); !s.ok()) {
    server->Shutdown(std::chrono::system_clock::now());
    server->Wait();
    return s;
  }
  announce();

  stopWatch.Wait(!options.debug && StdoutIsPipe());

  if (options.onStop) options.onStop();
  listener.Stop();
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

#if defined(__linux__)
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
#endif
