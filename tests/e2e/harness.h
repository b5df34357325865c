// End-to-end harness: runs the real OpenTofu CLI against the built provider
// (through dev_overrides, no registry) and an in-process fake panel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/fake_panel/panel.h"

namespace mq::e2e {

// Where this build's pieces are: the source tree, the folder that holds the
// provider executable, and the fake panel executable (build_paths.cpp, the
// one file compiled with them, so that the other test sources do not depend
// on where the clone lies).
std::string SourceDir();
std::string ProviderDir();
std::string FakePanelBin();

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::string all() const { return out + err; }
};

// Runs a program with arguments and extra environment, in `dir`, without a
// shell; gives up after `timeoutSec`.
RunResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::string& dir, int timeoutSec = 300);

// Whether the scenarios run under Terraform (MQ_E2E_CLI=terraform for 1.5.7,
// terraform-latest for the newest release) rather than OpenTofu.
bool IsTerraform();

// Whether the CLI knows resource identity (OpenTofu and the newest
// Terraform; Terraform 1.5.7 does not).
bool SpeaksIdentity();

// Whether the scenarios run the Windows release under wine
// (MQ_E2E_CLI=tofu-windows, scripts/release-check-windows): $MQ_TOFU is then
// a script that starts tofu.exe under wine, and the provider is the .exe in
// $MQ_E2E_PROVIDER_DIR.
bool UnderWine();

// The newest Terraform release the scenarios run under.
inline constexpr const char* kTerraformLatestVersion = "1.13.3";

// The CLI binary: $MQ_TOFU, else what scripts/install-tofu prints; under
// Terraform $MQ_TERRAFORM (1.5.7) or $MQ_TERRAFORM_LATEST, else what
// scripts/install-terraform prints.
const std::string& TofuPath();

// The Terraform CLI that speaks list resources, `terraform query`, actions
// and generated configuration (1.15.9): $MQ_TERRAFORM_QUERY, else what
// scripts/install-terraform-query prints. Empty on a machine without it,
// where the tests that need it skip.
const std::string& QueryCLIPath();

// Skips the running test, saying why, where there is no such CLI.
#define MQ_NEEDS_QUERY_CLI()                                                                   \
  if (::mq::e2e::QueryCLIPath().empty()) {                                                     \
    GTEST_SKIP() << "no Terraform 1.15.9 (../shared/tools/terraform-1.15.9_linux_amd64.xz or " \
                    "MQ_TERRAFORM_QUERY): list resources and actions are not tested";          \
  }

// One working directory with a configuration, a CLI config pointing the
// provider at the build folder, and a fake panel.
class Workspace {
 public:
  explicit Workspace(bool startPanel = true);
  // A workspace whose panel starts with these options (for example a TLS
  // certificate and key: the panel then speaks HTTPS).
  explicit Workspace(fake::PanelOptions panelOptions);
  ~Workspace();

  fake::Panel& panel() { return *panel_; }
  const std::string& dir() const { return dir_; }

  // Writes main.tf: the provider block (pointing at the panel unless
  // `providerBlock` is given) followed by `body`.
  void Config(const std::string& body, const std::string& providerBlock = "");
  void WriteFile(const std::string& name, const std::string& text);

  // From now on the CLI starts the provider through a wrapper that copies
  // the provider's own stderr to the returned file (the CLI reads it as
  // before, and shows it only when its log asks for it).
  std::string CaptureProviderStderr();

  // Runs tofu with -no-color and the workspace environment.
  RunResult Tofu(std::vector<std::string> args, const std::map<std::string, std::string>& extraEnv = {});

  // apply -auto-approve; asserts success.
  void Apply(const std::map<std::string, std::string>& extraEnv = {});
  // plan -detailed-exitcode: 0 = no changes, 2 = changes; returns the run.
  RunResult Plan(const std::map<std::string, std::string>& extraEnv = {});
  void ExpectNoChanges();
  void Destroy();

  // `tofu show -json` state values of one resource address, e.g.
  // "marquellon_server.web" or "data.marquellon_servers.all".
  fake::Json StateOf(const std::string& address);
  // `tofu output -json` of one output.
  fake::Json Output(const std::string& name);

  // Requests the panel received since the last ClearRequests(), as
  // "METHOD target" lines.
  std::vector<std::string> Calls() const;
  std::vector<fake::RecordedRequest> Requests() const { return panel_->requests(); }
  void ClearRequests() { panel_->clearRequests(); }

  std::map<std::string, std::string> env;
  // The CLI binary to run instead of the one the scenarios run under.
  std::string cli;
  // Bind mounts (source, target) the CLI and the provider see instead of
  // the machine's files: it then runs in a mount namespace of its own
  // (unshare), so that a test can show it another /etc/ssl or /etc/hosts.
  std::vector<std::pair<std::string, std::string>> binds;

 private:
  std::string dir_;
  std::unique_ptr<fake::Panel> panel_;
};

// Whether this machine lets a test run programs in a mount namespace of
// their own (Workspace::binds).
bool CanBindMount();

// Calls other than the refresh GETs that every plan and apply makes, as
// "METHOD target" lines.
std::vector<std::string> Changes(const Workspace& ws);

// The body of the first request "METHOD target".
std::string BodyOf(const Workspace& ws, const std::string& methodAndTarget);

struct Diag {
  std::string summary;
  std::string detail;
};

// An error diagnostic of a -json run and the address the CLI attaches it to
// (empty where it attaches none).
struct AddressedDiag {
  std::string address;
  Diag diag;
};

// The error diagnostics of a run with -json, in the order the CLI printed them.
std::vector<AddressedDiag> ErrorDiagnostics(const RunResult& r);

// Error diagnostics of a failing `plan -json`, by the address they belong to.
std::map<std::string, Diag> PlanErrors(Workspace& ws);

// A lookup whose read is made to fail: its configuration, the request the
// panel answers badly (the path below /api/v1) and the summaries the read
// ends in.
struct ReadFailure {
  const char* name;
  std::string config;
  std::string faultPath;
  const char* readSummary;
  const char* parseSummary;  // empty: the body is not decoded
};

// One bad answer; `parsing`: the body reaches the decoder, so the parse
// summary is expected instead of the read one.
struct BadAnswer {
  int status;
  std::string body;
  bool parsing;
  const char* detail;  // also expected where not empty
};

// Plans every case against every answer: each plan fails with the summary
// the answer leads to (and never the parse summary for a failed read), and
// with the answer's detail.
void ExpectReadFailures(const std::vector<ReadFailure>& cases, const std::vector<BadAnswer>& answers);

// A lookup made to fail, planned with the other lookups of its family: the
// id they are given (999 is none the panel has), the bad answer to every GET
// (none: the unknown id alone fails), how far the read came and what the
// detail holds.
enum class LookupStep { Reading, Parsing };
struct LookupFailure {
  const char* name;
  int64_t id;
  std::optional<fake::Fault> fault;
  LookupStep step;
  std::string detail;
};

// The ways a lookup fails: an id the panel does not know (the case named
// `unknownName`), a server error, `wrongTypes` (well-formed JSON whose fields
// have the wrong types), an answer that is no JSON, and one without content.
std::vector<LookupFailure> LookupFailures(const char* unknownName, const std::string& wrongTypes);

// The plan's error at `address` is the one `c` leads to for `object` (as the
// summaries name it): "Error Reading <object>", or "Error Parsing <object>
// Response" once the answer was decoded, with a detail that holds the case's.
void ExpectLookupError(const std::map<std::string, Diag>& errors, const std::string& address,
                       const std::string& object, const LookupFailure& c);

// The provider's entry in `providers schema -json` (the object under its
// registry address), read in a workspace without a panel. None, after a test
// failure, where the CLI fails or lists no such entry.
std::optional<fake::Json> ProviderSchema();

// A canned answer of the panel for requests matching method and path.
fake::Fault Answer(const char* method, const char* path, int status, std::string body = "", int times = -1);

// Output and errors with the CLI's line wrapping undone: every run of line
// breaks and blanks becomes one blank.
std::string Flat(const RunResult& r);

// apply -auto-approve that is expected to fail.
RunResult ApplyFails(Workspace& ws);

// GET targets the panel received that start with `prefix`, in order, without
// the method.
std::vector<std::string> GetsStartingWith(const Workspace& ws, const std::string& prefix);

// The lines of a file that parse as JSON objects, and the number that do not.
std::vector<fake::Json> JsonLines(const std::string& path, size_t* notJson = nullptr);
std::string ReadText(const std::string& path);

// A configuration template filled in: every "%KEY%" becomes its value. A key
// the template does not hold fails the test (a misspelt placeholder).
std::string Fill(std::string text, const std::vector<std::pair<std::string, std::string>>& values);

// Whether `text` contains `needle`; prints both on failure.
::testing::AssertionResult Contains(const std::string& text, const std::string& needle);

}  // namespace mq::e2e
