// The plugin server seen from the CLI's side: the test server is started as
// a child process, its handshake read from stdout, and gRPC clients connect
// to the socket it names.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

#include "child.h"
#include "grpc_broker.grpc.pb.h"
#include "grpc_controller.grpc.pb.h"
#include "grpc_health.grpc.pb.h"
#include "grpc_stdio.grpc.pb.h"
#include "plugin/handshake.h"
#include "plugin/tls.h"
#include "probe.grpc.pb.h"

namespace mqtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kCookie(mq::plugin::kMagicCookieValue);

// Turns the certificate field of the handshake line into the PEM that gRPC credentials take. The
// padding the field lacks is put back first: 6 characters become 8 with two = signs. The body is
// then cut into lines of 64, so 100 characters give lines of 64 and 36, as substr stops at the end
// by itself.
std::string Pem(std::string base64NoPad) {
  while (base64NoPad.size() % 4 != 0) base64NoPad += '=';
  std::string pem = "-----BEGIN CERTIFICATE-----\n";
  for (size_t i = 0; i < base64NoPad.size(); i += 64) pem += base64NoPad.substr(i, 64) + "\n";
  return pem + "-----END CERTIFICATE-----\n";
}

struct Handshake {
  std::string socket;
  std::string cert;  // base64 DER, empty without TLS
};

std::optional<Handshake> ParseHandshake(const std::string& line) {
  // The path may not contain |, because that separates the fields. The certificate group may be
  // empty, as in plaintext mode, but its separator must be there. A tcp address does not match.
  static const std::regex re(R"(^1\|6\|unix\|(/[^|]+)\|grpc\|([A-Za-z0-9+/]*)$)");
  std::smatch m;
  if (!std::regex_match(line, m, re)) return std::nullopt;
  return Handshake{m[1], m[2]};
}

// One TMPDIR per test, so "nothing was left behind" is checkable.
class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name into this array, so it has to be writable. The base must also
    // be short, as a Unix socket path has to fit in about a hundred bytes.
    char templ[] = "/tmp/mq-plugin-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    tmp_ = templ;
  }
  void TearDown() override { fs::remove_all(tmp_); }

  // The usual environment for plugin mode. Callers get a copy and add their own variables. TMPDIR
  // points at the test's directory, which is what gives TmpIsEmpty its meaning.
  std::map<std::string, std::string> PluginEnv() const {
    return {{"TF_PLUGIN_MAGIC_COOKIE", kCookie}, {"PLUGIN_PROTOCOL_VERSIONS", "5,6"}, {"TMPDIR", tmp_}};
  }

  bool TmpIsEmpty() const { return fs::is_empty(tmp_); }

  // Reads the first stdout line and parses it. ASSERT cannot be used in a function that returns a
  // value, so a failure is recorded and an empty Handshake returned; an empty socket in the result
  // means the start failed.
  Handshake StartAndHandshake(Child& child) {
    auto line = child.ReadStdoutLine(5s);
    // Reading stderr can take 200 ms, but gtest evaluates the message only on failure, so a good
    // start does not pay for it.
    EXPECT_TRUE(line.has_value()) << "no handshake; stderr: " << child.ReadStderr(200ms);
    auto hs = ParseHandshake(line.value_or(""));
    EXPECT_TRUE(hs.has_value()) << "bad handshake line: " << line.value_or("");
    return hs.value_or(Handshake{});
  }

  std::string tmp_;
};

std::shared_ptr<grpc::Channel> Connect(const std::string& socket,
                                       const std::shared_ptr<grpc::ChannelCredentials>& creds = nullptr) {
  grpc::ChannelArguments args;
  // The target is a socket path, which gives a TLS client no host name to compare; the override
  // makes it check the certificate for localhost.
  args.SetSslTargetNameOverride("localhost");
  // A gRPC client refuses incoming messages above 4 MB by default, and the echo test gets 20 MB
  // back; 64 << 20 is 64 MB.
  args.SetMaxReceiveMessageSize(64 << 20);
  // Each test builds fresh channels; sharing a subchannel between them would
  // hide a refused handshake behind an existing connection.
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  return grpc::CreateCustomChannel("unix:" + socket, creds ? creds : grpc::InsecureChannelCredentials(), args);
}

// Returns the raw status, so a test can expect a refusal as well as success. The 3 s deadline
// bounds a call to a server that does not answer.
grpc::Status CheckHealth(const std::shared_ptr<grpc::Channel>& ch, grpc::health::v1::HealthCheckResponse* out,
                         const std::string& service = "plugin") {
  auto stub = grpc::health::v1::Health::NewStub(ch);
  grpc::ClientContext ctx;
  ctx.set_deadline(std::chrono::system_clock::now() + 3s);
  grpc::health::v1::HealthCheckRequest req;
  req.set_service(service);
  return stub->Check(&ctx, req, out);
}

// A failed ASSERT leaves this helper but not the calling test, which goes on to its next step.
void ExpectServing(const std::shared_ptr<grpc::Channel>& ch) {
  grpc::health::v1::HealthCheckResponse resp;
  grpc::Status s = CheckHealth(ch, &resp);
  ASSERT_TRUE(s.ok()) << s.error_message();
  EXPECT_EQ(resp.status(), grpc::health::v1::HealthCheckResponse::SERVING);
}

// An OK status means that the request was answered, not that the process has ended, so the tests
// follow this call with Wait.
grpc::Status CallShutdown(const std::shared_ptr<grpc::Channel>& ch) {
  auto stub = plugin::GRPCController::NewStub(ch);
  grpc::ClientContext ctx;
  ctx.set_deadline(std::chrono::system_clock::now() + 3s);
  ::plugin::Empty in, out;
  return stub->Shutdown(&ctx, in, &out);
}

// ---------------------------------------------------------------- refusals

TEST_F(ServeTest, RefusesToStartWithoutTheCliEnvironment) {
  // Appending without a slash makes this a sibling of the test's directory, not a child, so
  // TmpIsEmpty is not affected by it. TearDown does not reach it either, hence the removal at the
  // end of the test. The | in its name is the field separator of the handshake line.
  const fs::path odd = tmp_ + "|odd";
  fs::create_directory(odd);
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string stderrHas;
  } cases[] = {
      {"no cookie", {{"PLUGIN_PROTOCOL_VERSIONS", "5,6"}}, "not meant to be run directly"},
      {"wrong cookie", {{"TF_PLUGIN_MAGIC_COOKIE", "1234"}}, "not meant to be run directly"},
      {"only protocol 5 offered",
       {{"TF_PLUGIN_MAGIC_COOKIE", kCookie}, {"PLUGIN_PROTOCOL_VERSIONS", "5"}},
       "speaks only version 6"},
      {"bad address",
       {{"TF_PLUGIN_MAGIC_COOKIE", kCookie}, {"MQ_TEST_PROVIDER_ADDRESS", "marquellon"}},
       "invalid provider address \"marquellon\""},
      {"client certificate is not PEM",
       {{"TF_PLUGIN_MAGIC_COOKIE", kCookie}, {"PLUGIN_CLIENT_CERT", "garbage"}},
       "PLUGIN_CLIENT_CERT does not hold a valid PEM certificate"},
      {"socket directory the handshake line cannot carry",
       {{"TF_PLUGIN_MAGIC_COOKIE", kCookie}, {"PLUGIN_UNIX_SOCKET_DIR", odd}},
       "which the plugin handshake cannot carry"},
  };
  // The message part excludes newlines and a single one must end the text, so a second line of
  // output fails the match.
  static const std::regex logLine(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} [^\n]+\n$)");
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.env["TMPDIR"] = tmp_;
    Child child({}, c.env);
    // Waiting for the exit first means that all output is already in the pipes, and the reads
    // below can end at EOF instead of using up their timeouts.
    EXPECT_EQ(child.Wait(5s), 1);
    std::string err = child.ReadStderr(1s);
    EXPECT_NE(err.find(c.stderrHas), std::string::npos) << err;
    EXPECT_TRUE(std::regex_match(err, logLine)) << "not one Go log line: " << err;
    EXPECT_EQ(child.ReadStdoutUntil("\n", 100ms), "");
    EXPECT_TRUE(TmpIsEmpty() && fs::is_empty(odd)) << "a socket directory was left";
  }
  fs::remove_all(odd);
}

// ---------------------------------------------------------------- plaintext

// The handshake line goes out before gRPC and the provider are set up; a
// client that connects at once waits and is then served.
TEST_F(ServeTest, ClientConnectingBeforeSetUpEndsIsServed) {
  auto env = PluginEnv();
  env["MQ_TEST_SLOW_START_MS"] = "1500";
  // Taken before the child starts, so both bounds count from the same moment: the line must arrive
  // before the 1500 ms delay could have passed, and the first health answer must not come before
  // it has.
  auto t0 = std::chrono::steady_clock::now();
  Child child({}, env);
  Handshake hs = StartAndHandshake(child);
  ASSERT_FALSE(hs.socket.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms) << "the line waited for the set-up";
  auto ch = Connect(hs.socket);
  ExpectServing(ch);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 1500ms);
  ASSERT_TRUE(CallShutdown(ch).ok());
  EXPECT_EQ(child.Wait(3s), 0) << child.ReadStderr(100ms);
}

// Follows one session from handshake to exit: socket placement, health, a large call, the
// long-lived streams, then a shutdown. The order matters, since the last step proves something
// only while the streams are still open.
TEST_F(ServeTest, PlaintextServesAllServicesAndShutsDownOnRequest) {
  Child child({}, PluginEnv());
  Handshake hs = StartAndHandshake(child);
  ASSERT_FALSE(hs.socket.empty());
  EXPECT_EQ(hs.cert, "");

  // The socket sits in a private directory of its own under TMPDIR.
  fs::path dir = fs::path(hs.socket).parent_path();
  EXPECT_EQ(dir.parent_path(), fs::path(tmp_));
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto ch = Connect(hs.socket);
  ExpectServing(ch);
  // The whole server is serving too; other names are unknown.
  for (auto [service, code] : {std::pair{"", grpc::StatusCode::OK}, {"other", grpc::StatusCode::NOT_FOUND}}) {
    SCOPED_TRACE(service);
    grpc::health::v1::HealthCheckResponse resp;
    grpc::Status s = CheckHealth(ch, &resp, service);
    EXPECT_EQ(s.error_code(), code) << s.error_message();
    if (s.ok()) {
      EXPECT_EQ(resp.status(), grpc::health::v1::HealthCheckResponse::SERVING);
    }
  }

  // The provider service is there, with room for messages far above gRPC's
  // 4 MB default.
  {
    auto stub = mqtest::Probe::NewStub(ch);
    grpc::ClientContext ctx;
    mqtest::Blob in, out;
    // 20 << 20 is 20971520 bytes, five times the default limit, and it has to pass both ways:
    // through the server's receive limit and then the client's.
    in.set_data(std::string(20 << 20, 'x'));
    grpc::Status s = stub->Echo(&ctx, in, &out);
    ASSERT_TRUE(s.ok()) << s.error_message();
    EXPECT_EQ(out.data().size(), in.data().size());
  }

  // The stdio and broker streams the CLI opens at connect stay open...
  auto stdioStub = plugin::GRPCStdio::NewStub(ch);
  // A client context must outlive its stream; declared first, it is destroyed last.
  grpc::ClientContext stdioCtx;
  ::plugin::Empty empty;
  auto stdio = stdioStub->StreamStdio(&stdioCtx, empty);
  auto brokerStub = plugin::GRPCBroker::NewStub(ch);
  grpc::ClientContext brokerCtx;
  auto broker = brokerStub->StartStream(&brokerCtx);
  plugin::ConnInfo knock;
  knock.set_service_id(1);
  EXPECT_TRUE(broker->Write(knock));
  // nullopt is the wanted result: after 300 ms with both streams open the process is still
  // running.
  EXPECT_EQ(child.Wait(300ms), std::nullopt);

  // ...and do not hold the process up when the controller asks it to stop.
  auto t0 = std::chrono::steady_clock::now();
  grpc::Status s = CallShutdown(ch);
  EXPECT_TRUE(s.ok()) << s.error_message();
  EXPECT_EQ(child.Wait(2s), 0) << child.ReadStderr(100ms);
  auto took = std::chrono::steady_clock::now() - t0;
  // Much tighter than the 2 s allowed for the exit, so a server that lingers on the open streams
  // is caught even if it does end.
  EXPECT_LT(took, 500ms);
  plugin::StdioData data;
  EXPECT_FALSE(stdio->Read(&data));  // the stream ended
  EXPECT_NE(child.ReadStderr(200ms).find("test provider: stopping"), std::string::npos)
      << "the provider was not told";
  EXPECT_FALSE(fs::exists(dir)) << "socket directory left behind";
  EXPECT_TRUE(TmpIsEmpty());
}

// ---------------------------------------------------------------- signals

TEST_F(ServeTest, IgnoresSigintAndEndsCleanlyOnSigterm) {
  Child child({}, PluginEnv());
  Handshake hs = StartAndHandshake(child);
  auto ch = Connect(hs.socket);
  ExpectServing(ch);

  // Ctrl-C in a terminal reaches the whole foreground process group, so a plugin gets the SIGINT
  // meant for the CLI and must leave the decision to it. Child resets SIGINT to its default
  // action, so surviving here is the server's own doing.
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(300ms), std::nullopt) << "SIGINT ended the plugin";
  // A new channel, so the server must still accept connections and not just keep the old one
  // alive.
  ExpectServing(Connect(hs.socket));

  auto t0 = std::chrono::steady_clock::now();
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(2s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
  EXPECT_TRUE(TmpIsEmpty()) << "socket directory left behind";
}

TEST_F(ServeTest, SigtermLetsACallInProgressFinish) {
  Child child({}, PluginEnv());
  Handshake hs = StartAndHandshake(child);
  auto ch = Connect(hs.socket);
  ExpectServing(ch);
  // Echo blocks this thread, so the signal comes from another one 100 ms later. The test means
  // something only if the call is still running by then.
  std::thread terminator([&] {
    std::this_thread::sleep_for(100ms);
    child.Signal(SIGTERM);
  });
  auto stub = mqtest::Probe::NewStub(ch);
  grpc::ClientContext ctx;
  mqtest::Blob in, out;
  in.set_data("sleep");
  grpc::Status s = stub->Echo(&ctx, in, &out);
  // Joined before the checks, because the thread uses child by reference.
  terminator.join();
  EXPECT_TRUE(s.ok()) << s.error_message();
  EXPECT_EQ(out.data(), "sleep");
  EXPECT_EQ(child.Wait(2s), 0);
  EXPECT_TRUE(TmpIsEmpty());
}

TEST_F(ServeTest, EndsWhenTheCliGoesAway) {
  Child child({}, PluginEnv());
  Handshake hs = StartAndHandshake(child);
  ExpectServing(Connect(hs.socket));
  // Closes the read end of the child's stdout, as happens when the CLI dies. No signal or request
  // is sent, so the server has to notice the broken pipe itself.
  child.CloseStdout();
  EXPECT_EQ(child.Wait(2s), 0);
  EXPECT_TRUE(TmpIsEmpty());
}

// ---------------------------------------------------------------- socket placement

TEST_F(ServeTest, HonoursSocketDirAndGroup) {
  fs::path shared = fs::path(tmp_) / "shared";
  fs::create_directory(shared);
  auto env = PluginEnv();
  env["PLUGIN_UNIX_SOCKET_DIR"] = shared;
  // A process may give its files to its own group without being root, so getgid() works for an
  // ordinary user. It is passed in digits, so a numeric group must be accepted.
  env["PLUGIN_UNIX_SOCKET_GROUP"] = std::to_string(getgid());
  Child child({}, env);
  Handshake hs = StartAndHandshake(child);
  fs::path dir = fs::path(hs.socket).parent_path();
  // TMPDIR is set too, so this shows that PLUGIN_UNIX_SOCKET_DIR takes precedence.
  EXPECT_EQ(dir.parent_path(), shared);
  struct stat st {};
  ASSERT_EQ(stat(hs.socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // Connecting to a Unix socket needs write permission on it, which 0660 gives to the group and
  // withholds from others.
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  EXPECT_EQ(st.st_gid, getgid());
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0710u);  // group may reach the socket, others may not
  ExpectServing(Connect(hs.socket));
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(2s), 0);
  EXPECT_TRUE(fs::is_empty(shared));
}

// The group has to be resolved before the handshake line is written: the exit status is 1, stdout
// stays empty and no directory is left, so a CLI is not handed an address that will not work.
TEST_F(ServeTest, UnknownSocketGroupFailsBeforeListening) {
  auto env = PluginEnv();
  env["PLUGIN_UNIX_SOCKET_GROUP"] = "no-such-group-mq";
  Child child({}, env);
  EXPECT_EQ(child.Wait(5s), 1);
  EXPECT_NE(child.ReadStderr(1s).find("unknown group \"no-such-group-mq\""), std::string::npos);
  EXPECT_EQ(child.ReadStdoutUntil("\n", 100ms), "");
  EXPECT_TRUE(TmpIsEmpty());
}

// ---------------------------------------------------------------- AutoMTLS

class TlsTest : public ServeTest {
 protected:
  void SetUp() override {
    // The base comes first, since it makes the directory that PluginEnv and TearDown use.
    ServeTest::SetUp();
    // Both come from the server's own generator, which works because its certificates also allow
    // client use. Their keys differ, so one can play the CLI and the other a client the server was
    // not told about.
    auto client = mq::plugin::MakeServerCertificate();
    auto stranger = mq::plugin::MakeServerCertificate();
    ASSERT_TRUE(client.ok() && stranger.ok());
    client_ = *client;
    stranger_ = *stranger;
  }

  // Trusts nothing but the certificate from the handshake line. With a null as, no client
  // certificate is offered, which a server that demands one must refuse.
  std::shared_ptr<grpc::ChannelCredentials> Creds(const Handshake& hs, const mq::plugin::ServerCertificate* as) {
    grpc::SslCredentialsOptions o;
    o.pem_root_certs = Pem(hs.cert);
    if (as != nullptr) {
      o.pem_private_key = as->keyPem;
      o.pem_cert_chain = as->certPem;
    }
    return grpc::SslCredentials(o);
  }

  mq::plugin::ServerCertificate client_, stranger_;
};

TEST_F(TlsTest, ServesOnlyTheClientCertificateTheCliGave) {
  auto env = PluginEnv();
  // Giving a client certificate is what switches TLS on; from then on the server must accept this
  // one alone.
  env["PLUGIN_CLIENT_CERT"] = client_.certPem;
  Child child({}, env);
  Handshake hs = StartAndHandshake(child);
  ASSERT_GT(hs.cert.size(), 50u);  // the CLI ignores shorter fields

  // The CLI's own view: trust exactly the handshake's certificate, name
  // "localhost", present its certificate.
  auto good = Connect(hs.socket, Creds(hs, &client_));
  ExpectServing(good);

  struct Refused {
    const char* name;
    std::shared_ptr<grpc::ChannelCredentials> creds;
  } refused[] = {
      {"no client certificate", Creds(hs, nullptr)},
      {"another client certificate", Creds(hs, &stranger_)},
      {"plaintext", grpc::InsecureChannelCredentials()},
  };
  // What counts is that the call fails, not with which code. The first channel stays open
  // meanwhile, so it can show afterwards that the server still works.
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    grpc::health::v1::HealthCheckResponse resp;
    grpc::Status s = CheckHealth(Connect(hs.socket, r.creds), &resp);
    EXPECT_FALSE(s.ok());
  }

  // A client that trusts some other server certificate refuses us, so the
  // handshake field really names the certificate being served.
  {
    grpc::SslCredentialsOptions o;
    // The client's own certificate and key are the right ones here, so the refusal comes from the
    // root it trusts.
    o.pem_root_certs = stranger_.certPem;
    o.pem_private_key = client_.keyPem;
    o.pem_cert_chain = client_.certPem;
    grpc::health::v1::HealthCheckResponse resp;
    EXPECT_FALSE(CheckHealth(Connect(hs.socket, grpc::SslCredentials(o)), &resp).ok());
  }

  ExpectServing(good);  // the refusals did not hurt the server
  EXPECT_TRUE(CallShutdown(good).ok());
  EXPECT_EQ(child.Wait(2s), 0);
  EXPECT_TRUE(TmpIsEmpty());
}

// ---------------------------------------------------------------- debug mode

TEST_F(ServeTest, DebugModePrintsAShellReadyReattachLineAndStopsOnCtrlC) {
  // A quote in the path makes the shell quoting matter.
  fs::path odd = fs::path(tmp_) / "it's";
  fs::create_directory(odd);
  // No cookie, and a client certificate that must not switch TLS on: the
  // developer's CLI attaches in plaintext.
  Child child({"-debug"}, {{"TMPDIR", odd}, {"PLUGIN_CLIENT_CERT", "garbage"}});
  // Reading up to "Ctrl-C" gathers the export line as well, provided it is printed first, which
  // the search below demands.
  std::string out = child.ReadStdoutUntil("Ctrl-C", 5s);
  std::smatch m;
  // Group 2 is the export command without the newlines around it, ready to be run as a script.
  static const std::regex exportLine("(^|\n)(export TF_REATTACH_PROVIDERS=[^\n]+)\n");
  ASSERT_TRUE(std::regex_search(out, m, exportLine)) << out;
  std::string line = m[2];

  // What a shell makes of the line is exactly the reattach JSON.
  std::string script = line + "; printf %s \"$TF_REATTACH_PROVIDERS\"";
  // Two layers of quoting: the line already quotes the JSON, and ShellQuote wraps the whole script
  // again so that the shell started by popen hands it to the inner sh unchanged.
  std::string cmd = "sh -c " + mq::plugin::ShellQuote(script);
  // NOLINTNEXTLINE(bugprone-command-processor): the handshake line runs through sh, as a user would run it
  FILE* sh = popen(cmd.c_str(), "r");
  ASSERT_NE(sh, nullptr);
  std::string value;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, sh)) > 0) value.append(buf, n);
  // pclose returns the shell's exit status, so a line that sh cannot parse fails here.
  ASSERT_EQ(pclose(sh), 0);

  // Group 1 is the pid and group 2 the socket path. The single quote in the path needs no escape
  // in JSON, so the captured text can be used as a path directly.
  static const std::regex json(
      R"re(^\{"registry\.terraform\.io/marquellon/marquellon":\{"Protocol":"grpc","ProtocolVersion":6,"Pid":(\d+),"Test":true,"Addr":\{"Network":"unix","String":"([^"]+)"\}\}\}$)re");
  std::smatch j;
  ASSERT_TRUE(std::regex_match(value, j, json)) << value;
  // The reported pid must be that of the process the test started, since a debugger would attach
  // to it.
  EXPECT_EQ(std::stoi(j[1]), child.pid());
  std::string socket = j[2];
  // Two steps up from the socket: first its private directory, then TMPDIR.
  EXPECT_EQ(fs::path(socket).parent_path().parent_path(), odd);

  ExpectServing(Connect(socket));
  EXPECT_EQ(child.Wait(200ms), std::nullopt);
  // Here SIGINT must end the process, the opposite of plugin mode.
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(2s), 0);
  EXPECT_TRUE(fs::is_empty(odd)) << "socket directory left behind";
}

// The flag is spelled with two dashes and a value, and no cookie is set; reaching the reattach
// text shows that debug mode starts this way too.
TEST_F(ServeTest, DebugModeAlsoEndsOnSigterm) {
  Child child({"--debug=true"}, {{"TMPDIR", tmp_}});
  ASSERT_NE(child.ReadStdoutUntil("Ctrl-C", 5s).find("TF_REATTACH_PROVIDERS"), std::string::npos);
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(2s), 0);
  EXPECT_TRUE(TmpIsEmpty());
}

// ---------------------------------------------------------------- the entry

TEST_F(ServeTest, EntryFlagOutcomes) {
  // A bad flag exits with 2 and a help request with 0, both with the usage text on stderr and
  // nothing on stdout, where a CLI would look for a handshake.
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string stderrHas;
  } cases[] = {
      {{"-verbose"}, 2, "flag provided but not defined: -verbose\nUsage of "},
      {{"-debug=maybe"}, 2, "invalid boolean value \"maybe\" for -debug"},
      {{"-h"}, 0, "Usage of "},
      {{"-help"}, 0, "Usage of "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // The cookie is valid, so none of these exits can be the cookie refusal, which has status 1.
    Child child(c.args, {{"TMPDIR", tmp_}, {"TF_PLUGIN_MAGIC_COOKIE", kCookie}});
    EXPECT_EQ(child.Wait(5s), c.exit);
    std::string err = child.ReadStderr(1s);
    EXPECT_NE(err.find(c.stderrHas), std::string::npos) << err;
    EXPECT_NE(err.find("-debug\n    \tset to true to run the provider with support for debuggers"), std::string::npos)
        << err;
    EXPECT_EQ(child.ReadStdoutUntil("\n", 100ms), "");
    EXPECT_TRUE(TmpIsEmpty());
  }

  // -debug=false and arguments after the flags leave plain plugin mode.
  Child plain({"-debug=false", "ignored", "-debug"}, PluginEnv());
  Handshake hs = StartAndHandshake(plain);
  EXPECT_EQ(hs.cert, "");
  EXPECT_TRUE(CallShutdown(Connect(hs.socket)).ok());
  EXPECT_EQ(plain.Wait(2s), 0);
}

}  // namespace
}  // namespace mqtest
