// Starts the test server as the CLI starts a plugin: a child process with a
// chosen environment and its stdout and stderr on pipes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mqtest {

using std::chrono::milliseconds;

class Child {
 public:
  // `env` is added to the test's environment, from which every variable the
  // plugin server reads has been removed first. A value of nullopt removes.
  Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // The next line of stdout without its newline; nullopt at EOF or timeout.
  std::optional<std::string> ReadStdoutLine(milliseconds timeout);
  // Everything read from stdout so far plus whatever arrives until `until`
  // appears or the timeout passes.
  std::string ReadStdoutUntil(const std::string& until, milliseconds timeout);
  // All of stderr until EOF or the timeout.
  std::string ReadStderr(milliseconds timeout);
  void CloseStdout();

  // Exit status (or 128+signal when killed); nullopt when still running.
  std::optional<int> Wait(milliseconds timeout);
  void Signal(int sig);

 private:
  bool Fill(int fd, std::string& buf, std::chrono::steady_clock::time_point deadline);

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string outBuf_;
  std::string errBuf_;
  std::optional<int> status_;
};

}  // namespace mqtest
