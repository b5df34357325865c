/*
 * Runs a real Terraform or OpenTofu CLI with the provider under test and gives the tests helpers
 * to judge the result. Run starts a child process and collects its output; a Workspace owns a
 * temporary directory and usually a fake panel, and its Tofu method sends the CLI commands through
 * Run with the workspace's environment. Config has to write main.tf before a command that needs
 * it, and its default provider block needs a panel. The free functions work on what such a run
 * leaves behind: the CLI's output and the requests the panel recorded.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

extern char** environ;

namespace mq::e2e {

namespace fs = std::filesystem;

// Needs a path in argv[0], because execve does not search PATH. An empty dir keeps the current
// directory. If the pipes cannot be opened, nothing is started and the untouched result is
// returned.
RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::string& dir, int timeoutSec) {
  RunResult r;
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps these ends out of other children started at the same time. A stray copy of
  // a write end would hold the pipe open and delay the end of file that the loop below waits for.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return r;

  // A map, so that an entry of env replaces the inherited one and no name appears twice. The split
  // is at the first equals sign: "A=b=c" gives the name A and the value "b=c".
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> envStrings;
  envStrings.reserve(merged.size());
  for (const auto& [k, v] : merged) envStrings.push_back(k + "=" + v);
  // These point into envStrings and argvCopy, which must not change from here on. Everything is
  // built before the fork, because in a process with several threads the child may not safely
  // allocate memory before exec.
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  for (auto& s : argvCopy) args.push_back(s.data());
  args.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // The copies made by dup2 do not inherit close-on-exec, so they are the pipe ends that survive
    // into the new program.
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    int devnull = open("/dev/null", O_RDONLY);
    // A program that asks for input gets end of file at once and does not wait for a terminal.
    dup2(devnull, 0);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    // Gives the child its own process group, so the kill on timeout also reaches the processes it
    // started, such as the provider.
    setpgid(0, 0);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // The parent must give up its write ends, or the reads below would never see end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSec);
  // Both pipes are watched together. Reading one to its end first could block forever once the
  // child has filled the other.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    // Worked out afresh on each turn, so the limit covers the whole run and not each wait.
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (ms <= 0) {
      // The negative pid addresses the whole process group.
      kill(-pid, SIGKILL);
      r.err += "\n[harness] timed out\n";
      break;
    }
    if (poll(fds, 2, ms) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts as ready too: when the child closes a pipe without more data, POLLHUP may
      // be the only event, and the read must then return 0 to close it.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        // poll ignores entries with a negative descriptor, so the other pipe can be watched on its
        // own.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  // After a timeout or a poll error one or both pipes are still open.
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A signal is reported as a shell does it: SIGKILL, number 9, gives 137, which is also what a
  // run killed on timeout returns. The child itself exits with 127 when the directory or the
  // program cannot be used.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

namespace {
// An unset variable gives an empty name, which matches none of the names compared below, so
// OpenTofu is used.
std::string_view CLIName() {
  const char* cli = std::getenv("MQ_E2E_CLI");
  return cli == nullptr ? std::string_view() : std::string_view(cli);
}

// The CLI configuration that takes the provider from `dir` instead of a
// registry; every other provider is installed as usual.
std::string DevOverrides(const std::string& dir) {
  return Fill(R"hcl(provider_installation {
  dev_overrides {
    "registry.terraform.io/marquellon/marquellon" = "%DIR%"
  }
  direct {}
}
)hcl",
              {{"DIR", dir}});
}

// The head of every main.tf; the provider block and the body follow.
const char* kRequiredProviders = R"hcl(terraform {
  required_providers {
    marquellon = {
      source = "registry.terraform.io/marquellon/marquellon"
    }
  }
}

)hcl";
}  // namespace

bool UnderWine() { return CLIName() == "tofu-windows"; }

bool IsTerraform() { return CLIName() == "terraform" || CLIName() == "terraform-latest"; }

// Of the names compared here only plain "terraform" gives false; "terraform-latest" and OpenTofu
// give true.
bool SpeaksIdentity() { return !IsTerraform() || CLIName() == "terraform-latest"; }

// Finds the CLI on the first call and keeps the path for the rest of the process; call_once makes
// concurrent callers wait for it. A path in the environment wins, and otherwise the install script
// is run and the last line it prints is taken.
const std::string& TofuPath() {
  static std::once_flag once;
  static std::string path;
  std::call_once(once, [] {
    // MQ_E2E_CLI=terraform runs the same scenarios under Terraform 1.5.7, the
    // second client the provider is proven on; terraform-latest under the
    // newest Terraform.
    const bool terraform = IsTerraform();
    const bool latest = CLIName() == "terraform-latest";
    const char* var = latest ? "MQ_TERRAFORM_LATEST" : terraform ? "MQ_TERRAFORM" : "MQ_TOFU";
    if (const char* p = std::getenv(var); p != nullptr && *p != '\0') {
      path = p;
      return;
    }
    std::vector<std::string> argv = {"/bin/bash", SourceDir() + (terraform ? "/scripts/install-terraform"
                                                                           : "/scripts/install-tofu")};
    if (latest) argv.push_back(kTerraformLatestVersion);
    RunResult r = Run(argv, {}, "", 900);
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // Keeps what follows the last newline, so progress lines may come first:
    // "fetching\n/opt/tofu\n" gives "/opt/tofu".
    path = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
  });
  return path;
}

// Works like TofuPath, but a failed install script leaves the path empty.
const std::string& QueryCLIPath() {
  static std::once_flag once;
  static std::string path;
  std::call_once(once, [] {
    if (const char* p = std::getenv("MQ_TERRAFORM_QUERY"); p != nullptr && *p != '\0') {
      path = p;
      return;
    }
    RunResult r = Run({"/bin/bash", SourceDir() + "/scripts/install-terraform-query"}, {}, "", 300);
    if (r.exitCode != 0) return;
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    path = out.substr(out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1);
  });
  return path;
}

// Delegates with false so that the panel is not started twice: the only one is made here, with the
// given options.
Workspace::Workspace(fake::PanelOptions panelOptions) : Workspace(false) {
  panel_ = std::make_unique<fake::Panel>(std::move(panelOptions));
}

// mkdtemp writes the final name into its argument, so the template has to be a writable array and
// not a literal.
Workspace::Workspace(bool startPanel) {
  char tmpl[] = "/tmp/mq-e2e-XXXXXX";
  dir_ = mkdtemp(tmpl);
  if (startPanel) panel_ = std::make_unique<fake::Panel>();
  const char* providerDir = std::getenv("MQ_E2E_PROVIDER_DIR");
  WriteFile("cli.tfrc", DevOverrides(providerDir != nullptr && *providerDir != '\0' ? providerDir : ProviderDir()));
  // Run lays these over the inherited environment. The private HOME keeps the user's own CLI files
  // out of the test, and the two MARQUELLON entries replace values that may be set in the calling
  // shell.
  env["TF_CLI_CONFIG_FILE"] = dir_ + "/cli.tfrc";
  env["TF_IN_AUTOMATION"] = "1";
  env["TF_INPUT"] = "0";
  env["CHECKPOINT_DISABLE"] = "1";
  env["HOME"] = dir_;
  env["MARQUELLON_ENDPOINT"] = "";
  env["MARQUELLON_API_TOKEN"] = "";
}

// The panel is stopped first; a workspace may have none. Setting MQ_E2E_KEEP to any value keeps
// the directory for a look afterwards. The error code form of remove_all is used because an
// exception leaving a destructor ends the program.
Workspace::~Workspace() {
  if (panel_) panel_->stop();
  if (std::getenv("MQ_E2E_KEEP") == nullptr) {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
}

// Replaces the file if it exists. The stream is a temporary, so the text is written out and the
// file closed when the statement ends, before a CLI run can read it.
void Workspace::WriteFile(const std::string& name, const std::string& text) {
  std::ofstream(dir_ + "/" + name) << text;
}

// Replaces main.tf as a whole, so a second call changes the configuration and does not add to it.
// A workspace without a panel must pass its own provider block, because the default one takes its
// endpoint and token from the panel.
void Workspace::Config(const std::string& body, const std::string& providerBlock) {
  std::string provider = providerBlock;
  if (provider.empty()) {
    provider = Fill(R"hcl(provider "marquellon" {
  endpoint  = "%ENDPOINT%"
  api_token = "%TOKEN%"
}
)hcl",
                    {{"ENDPOINT", panel_->baseURL()}, {"TOKEN", panel_->token()}});
  }
  WriteFile("main.tf", kRequiredProviders + provider + "\n" + body);
}

// Puts a script under the provider's file name in a directory of its own and points the CLI there.
// It affects only runs started after the call. The return value is the path of the log, to which
// later provider processes append.
std::string Workspace::CaptureProviderStderr() {
  const std::string bin = dir_ + "/provider-bin";
  fs::create_directories(bin);
  std::string capture = dir_ + "/provider-stderr.log";
  const std::string wrapper = bin + "/terraform-provider-marquellon";
  {
    // The block around this stream closes the script before it is made executable and used.
    std::ofstream f(wrapper, std::ios::binary);
    // The CLI still reads the lines: they are copied, not diverted.
    f << "#!/bin/bash\nexec '" << ProviderDir() << "/terraform-provider-marquellon' \"$@\" 2> >(tee -a '" << capture
      << "' >&2)\n";
  }
  fs::permissions(wrapper, fs::perms::owner_all);
  WriteFile("cli.tfrc", DevOverrides(bin));
  // Creates the log empty, so that it can be read even if the provider writes nothing.
  std::ofstream(capture, std::ios::binary | std::ios::trunc).close();
  return capture;
}

// A file that cannot be opened gives an empty text, the same as an empty file.
std::string ReadText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Keeps the JSON objects only. Valid JSON of another kind, such as a bare number, counts towards
// notJson just like broken text, while empty lines count as neither. The counter may be null.
std::vector<fake::Json> JsonLines(const std::string& path, size_t* notJson) {
  std::vector<fake::Json> out;
  if (notJson) *notJson = 0;
  std::istringstream in(ReadText(path));
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    auto j = fake::Json::parse(line);
    if (j && j->isObject()) out.push_back(std::move(*j));
    else if (notJson) ++*notJson;
  }
  return out;
}

// Returns the result without judging the exit status, so that tests can also expect a failure.
// Values in extraEnv win over the workspace's own.
RunResult Workspace::Tofu(std::vector<std::string> args, const std::map<std::string, std::string>& extraEnv) {
  std::vector<std::string> argv = {cli.empty() ? TofuPath() : cli};
  for (size_t i = 0; i < args.size(); ++i) {
    argv.push_back(args[i]);
    // After the (sub)command: "providers schema -no-color -json".
    const size_t commandWords = args[0] == "providers" || args[0] == "state" ? 2 : 1;
    // The flag has to follow the whole command: "apply" gets it after one word, "state list" after
    // two. The version command goes without it.
    if (i + 1 == commandWords && args[0] != "version") argv.push_back("-no-color");
  }
  std::map<std::string, std::string> e = env;
  for (const auto& [k, v] : extraEnv) e[k] = v;
  if (!binds.empty()) {
    // unshare -rm: a user and mount namespace, so no privilege is needed
    // and nothing outside the run sees the mounts.
    std::vector<std::string> wrapped = {
        "/usr/bin/unshare", "-rm", "/bin/sh", "-c",
        // NOLINTBEGIN(bugprone-suspicious-missing-comma): one argument, split to keep the lines short
        "set -e; while [ \"$1\" != -- ]; do mount --bind \"$1\" \"$2\"; shift 2; done; "
        "shift; exec \"$@\"",
        // NOLINTEND(bugprone-suspicious-missing-comma)
        "sh"};
    // The script takes pairs up to the "--" and runs the rest. With one bind its arguments are
    // from, to, --, then the CLI: it mounts from over to, drops the pair, drops the "--" and
    // replaces itself with the CLI. The "sh" before them is only its $0.
    for (const auto& [from, to] : binds) {
      wrapped.push_back(from);
      wrapped.push_back(to);
    }
    wrapped.push_back("--");
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    argv = std::move(wrapped);
  }
  return Run(argv, e, dir_);
}

// Tries it once and remembers the answer: one file is mounted over another, and only if the second
// then reads as the first does mounting work here.
bool CanBindMount() {
  static const bool can = [] {
    char tmpl[] = "/tmp/mq-e2e-bind-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/a") << "seen\n";
    std::ofstream(dir + "/b") << "unseen\n";
    RunResult r = Run({"/usr/bin/unshare", "-rm", "/bin/sh", "-c", "mount --bind \"$1\" \"$2\" && cat \"$2\"", "sh",
                       dir + "/a", dir + "/b"},
                      {}, "", 30);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return r.exitCode == 0 && r.out == "seen\n";
  }();
  return can;
}

// A fatal assertion leaves only this method, not the test that called it, so the caller carries on
// after a failed apply.
void Workspace::Apply(const std::map<std::string, std::string>& extraEnv) {
  RunResult r = Tofu({"apply", "-auto-approve", "-input=false"}, extraEnv);
  ASSERT_EQ(r.exitCode, 0) << r.all();
}

// With -detailed-exitcode the exit status is 0 for no changes, 1 for an error and 2 for pending
// changes.
RunResult Workspace::Plan(const std::map<std::string, std::string>& extraEnv) {
  return Tofu({"plan", "-detailed-exitcode", "-input=false"}, extraEnv);
}

void Workspace::ExpectNoChanges() {
  RunResult r = Plan();
  EXPECT_EQ(r.exitCode, 0) << "expected no changes:\n" << r.all();
}

void Workspace::Destroy() {
  RunResult r = Tofu({"destroy", "-auto-approve", "-input=false"});
  ASSERT_EQ(r.exitCode, 0) << r.all();
}

// Returns the attributes of one resource of the root module; resources inside child modules are
// not searched. An address that is not there fails the test and gives an empty value, so the
// caller can go on.
fake::Json Workspace::StateOf(const std::string& address) {
  RunResult r = Tofu({"show", "-json"});
  EXPECT_EQ(r.exitCode, 0) << r.all();
  std::string error;
  auto doc = fake::Json::parse(r.out, &error);
  if (!doc) {
    ADD_FAILURE() << "show -json: " << error << "\n" << r.out;
    return {};
  }
  const fake::Json* values = doc->find("values");
  const fake::Json* root = values ? values->find("root_module") : nullptr;
  const fake::Json* resources = root ? root->find("resources") : nullptr;
  if (resources != nullptr) {
    for (const auto& res : resources->elements()) {
      if (res.getString("address") == address) {
        const fake::Json* v = res.find("values");
        return v ? *v : fake::Json();
      }
    }
  }
  ADD_FAILURE() << "no " << address << " in state:\n" << r.out;
  return {};
}

fake::Json Workspace::Output(const std::string& name) {
  RunResult r = Tofu({"output", "-json", name});
  EXPECT_EQ(r.exitCode, 0) << r.all();
  auto doc = fake::Json::parse(r.out);
  return doc ? *doc : fake::Json();
}

std::vector<std::string> Workspace::Calls() const {
  std::vector<std::string> out;
  for (const auto& r : panel_->requests()) out.push_back(r.method + " " + r.target);
  return out;
}

// The requests that are not GETs, in the order of Calls(), so a test can state exactly what a run
// altered. rfind with position 0 only tests the prefix.
std::vector<std::string> Changes(const Workspace& ws) {
  std::vector<std::string> out;
  for (const auto& c : ws.Calls()) {
    if (c.rfind("GET ", 0) != 0) out.push_back(c);
  }
  return out;
}

// Gives the first matching request's body. With no match it returns a readable marker, so a
// comparison fails with a message that names the request.
std::string BodyOf(const Workspace& ws, const std::string& methodAndTarget) {
  for (const auto& r : ws.Requests()) {
    if (r.method + " " + r.target == methodAndTarget) return r.body;
  }
  return "<no request " + methodAndTarget + ">";
}

// Reads the CLI's JSON output line by line and skips lines that do not parse, carry no diagnostic
// or are mere warnings. The order of the output is kept.
std::vector<AddressedDiag> ErrorDiagnostics(const RunResult& r) {
  std::vector<AddressedDiag> out;
  size_t start = 0;
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    auto line = fake::Json::parse(std::string_view(r.out).substr(start, end - start));
    start = end + 1;
    const fake::Json* d = line ? line->find("diagnostic") : nullptr;
    if (d == nullptr || d->getString("severity") != "error") continue;
    out.push_back({d->getString("address"), {d->getString("summary"), d->getString("detail")}});
  }
  return out;
}

// Keeps one error per address: a later one replaces an earlier one, and errors without an address
// share the empty key.
std::map<std::string, Diag> PlanErrors(Workspace& ws) {
  RunResult r = ws.Tofu({"plan", "-json", "-input=false"});
  EXPECT_NE(r.exitCode, 0) << r.all();
  std::map<std::string, Diag> out;
  for (auto& e : ErrorDiagnostics(r)) out[e.address] = std::move(e.diag);
  return out;
}

void ExpectReadFailures(const std::vector<ReadFailure>& cases, const std::vector<BadAnswer>& answers) {
  for (const auto& c : cases) {
    for (const auto& a : answers) {
      if (a.parsing && !*c.parseSummary) continue;  // raw figures accept any body
      SCOPED_TRACE(std::string(c.name) + ", status " + std::to_string(a.status));
      // A new workspace for each pair of case and answer, so an injected fault cannot reach the
      // next pair.
      Workspace ws;
      ws.Config(c.config);
      ws.panel().injectFault({"GET", "/api/v1" + c.faultPath, a.status, a.body, "application/json", 0, -1});
      RunResult r = ws.Plan();
      EXPECT_EQ(r.exitCode, 1) << r.all();
      EXPECT_TRUE(Contains(r.all(), a.parsing ? c.parseSummary : c.readSummary));
      // A request that failed must be reported as such and must not go on to the decoder.
      if (!a.parsing && *c.parseSummary) {
        EXPECT_FALSE(Contains(r.all(), c.parseSummary));
      }
      if (*a.detail) {
        EXPECT_TRUE(Contains(r.all(), a.detail));
      }
    }
  }
}

std::vector<LookupFailure> LookupFailures(const char* unknownName, const std::string& wrongTypes) {
  using enum LookupStep;
  // The first case injects no fault: its id is simply unknown to the panel, which answers 404 by
  // itself. The others use id 1 and let the fault supply the answer. An empty detail asks only for
  // some text, because every string contains the empty one.
  return {
      {unknownName, 999, std::nullopt, Reading, "Marquellon API error 404"},
      {"server error", 1, fake::Fault{"GET", "/api/v1/**", 500}, Reading, "Marquellon API error 500"},
      {"fields of the wrong type", 1, fake::Fault{"GET", "/api/v1/**", 200, wrongTypes}, Parsing,
       "json: cannot decode"},
      // Lists too: a first answer that is no page is passed on as it came.
      {"not JSON", 1, fake::Fault{"GET", "/api/v1/**", 200, "<html>busy</html>", "text/html"}, Parsing, ""},
      {"no content", 1, fake::Fault{"GET", "/api/v1/**", 204, " ", "text/plain"}, Parsing, ""},
  };
}

void ExpectLookupError(const std::map<std::string, Diag>& errors, const std::string& address,
                       const std::string& object, const LookupFailure& c) {
  auto it = errors.find(address);
  // A missing address becomes an empty diagnostic, so the checks below fail with the address in
  // their message.
  const Diag d = it == errors.end() ? Diag{} : it->second;
  // For the object "Server" this gives "Error Parsing Server Response" or "Error Reading Server".
  const std::string summary = c.step == LookupStep::Parsing ? "Error Parsing " + object + " Response"
                                                            : "Error Reading " + object;
  EXPECT_EQ(d.summary, summary) << address;
  EXPECT_FALSE(d.detail.empty()) << address;
  EXPECT_TRUE(Contains(d.detail, c.detail)) << address;
}

// Needs no panel, since the schema comes from the provider alone. For that reason the provider
// block is passed in; the default one would ask the panel for its address.
std::optional<fake::Json> ProviderSchema() {
  Workspace ws(false);
  ws.Config("", R"hcl(
provider "marquellon" {}
)hcl");
  RunResult r = ws.Tofu({"providers", "schema", "-json"});
  EXPECT_EQ(r.exitCode, 0) << r.all();
  if (r.exitCode != 0) return std::nullopt;
  std::string error;
  auto doc = fake::Json::parse(r.out, &error);
  EXPECT_TRUE(doc) << error << "\n" << r.out;
  const fake::Json* schemas = doc ? doc->find("provider_schemas") : nullptr;
  EXPECT_NE(schemas, nullptr) << r.out;
  const fake::Json* provider = schemas ? schemas->find("registry.terraform.io/marquellon/marquellon") : nullptr;
  EXPECT_NE(provider, nullptr) << r.out;
  if (provider == nullptr) return std::nullopt;
  return *provider;
}

fake::Fault Answer(const char* method, const char* path, int status, std::string body, int times) {
  return {method, path, status, std::move(body), "application/json", 0, times};
}

// Undoes the CLI's line wrapping, so a sentence can be searched for as a whole. Leading blanks go
// and each run shrinks to one: "\n a  b\n" becomes "a b " with one blank left at the end.
std::string Flat(const RunResult& r) {
  std::string out;
  for (char c : r.all()) {
    const bool space = c == '\n' || c == ' ';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out += space ? ' ' : c;
  }
  return out;
}

RunResult ApplyFails(Workspace& ws) {
  RunResult r = ws.Tofu({"apply", "-auto-approve", "-input=false"});
  EXPECT_NE(r.exitCode, 0) << r.all();
  return r;
}

std::vector<std::string> GetsStartingWith(const Workspace& ws, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& c : ws.Calls()) {
    // Cuts off the four characters of "GET ", leaving the bare target.
    if (c.rfind("GET " + prefix, 0) == 0) out.push_back(c.substr(4));
  }
  return out;
}

// Each key must occur at least once, so a misspelt placeholder fails the test. The search goes on
// behind the inserted value, so a value that holds its own placeholder is not expanded again.
std::string Fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [key, value] : values) {
    const std::string placeholder = "%" + key + "%";
    size_t at = text.find(placeholder);
    if (at == std::string::npos) ADD_FAILURE() << "no " << placeholder << " in\n" << text;
    for (; at != std::string::npos; at = text.find(placeholder, at + value.size())) {
      text.replace(at, placeholder.size(), value);
    }
  }
  return text;
}

::testing::AssertionResult Contains(const std::string& text, const std::string& needle) {
  // Returns an assertion result and not a bool, so that a failed EXPECT_TRUE prints both texts.
  if (text.find(needle) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected to find\n  " << needle << "\nin\n" << text;
}

}  // namespace mq::e2e
