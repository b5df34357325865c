/*
 * Launches the test server with posix_spawn and lets a test read its output, signal it and collect
 * its exit status. The constructor keeps the read ends of two pipes. The readers fill one buffer
 * per stream through Fill, which waits until the caller's deadline, so text read past what one
 * call wanted is there for the next. Wait reaps the process and remembers the status; the
 * destructor kills and reaps a child that has no status yet.
 */
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace mqtest {

Child::Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view kv(*e);
    if (kv.starts_with("PLUGIN_") || kv.starts_with("TF_PLUGIN_MAGIC_COOKIE=") || kv.starts_with("TMPDIR=") ||
        kv.starts_with("MQ_TEST_")) {
      continue;
    }
    envStrings.emplace_back(kv);
  }
  for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp;
  envp.reserve(envStrings.size() + 1);
  // These pointers stay good only while envStrings is unchanged; adding an entry after this loop
  // could move the strings and leave envp dangling.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argStrings = {MQ_PLUGIN_TEST_SERVER};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argStrings.size() + 1);
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int outPipe[2], errPipe[2];
  // Close-on-exec keeps these descriptors out of the child, while the dup2 copies on 1 and 2 do
  // not carry the flag. If the child held its own read end, closing ours would not look to it like
  // a reader that went away.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // The test runner may have SIGINT/SIGTERM blocked or ignored; the child
  // must start as a shell would start it.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigemptyset(&all);
  sigaddset(&all, SIGINT);
  sigaddset(&all, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int rc = posix_spawn(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent must drop its write ends, or its reads would never see EOF after the child exits.
  close(outPipe[1]);
  close(errPipe[1]);
  out_ = outPipe[0];
  err_ = errPipe[0];
  if (rc != 0) throw std::runtime_error(std::string("posix_spawn: ") + std::strerror(rc));
}

Child::~Child() {
  // A set status_ means the pid is already reaped and may belong to another process by now, so it
  // must not be signalled.
  if (!status_) {
    kill(pid_, SIGKILL);
    int st;
    waitpid(pid_, &st, 0);
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
}

// Does one poll and one read of at most 4096 bytes. False tells the caller to stop, without saying
// why: closed descriptor, deadline passed, EOF or an error.
bool Child::Fill(int fd, std::string& buf, std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
  if (fd < 0 || left.count() <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
  char chunk[4096];
  ssize_t n = read(fd, chunk, sizeof chunk);
  if (n <= 0) return false;
  buf.append(chunk, static_cast<size_t>(n));
  return true;
}

std::optional<std::string> Child::ReadStdoutLine(milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (auto nl = outBuf_.find('\n'); nl != std::string::npos) {
      std::string line = outBuf_.substr(0, nl);
      // What follows the newline stays for the next read: "a\nb" returns "a" and leaves "b".
      outBuf_.erase(0, nl + 1);
      return line;
    }
    if (!Fill(out_, outBuf_, deadline)) return std::nullopt;
  }
}

std::string Child::ReadStdoutUntil(const std::string& until, milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (outBuf_.find(until) == std::string::npos && Fill(out_, outBuf_, deadline)) {
  }
  // The buffer is copied, not consumed, so a later call sees the same text again.
  return outBuf_;
}

std::string Child::ReadStderr(milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Fill(err_, errBuf_, deadline)) {
  }
  return errBuf_;
}

void Child::CloseStdout() {
  close(out_);
  // With -1, later reads fail at once and the destructor does not close the descriptor a second
  // time.
  out_ = -1;
}

std::optional<int> Child::Wait(milliseconds timeout) {
  if (status_) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int st = 0;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      // A child ended by SIGKILL, signal 9, gives 137.
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return status_;
    }
    // Checked after waitpid, so even a zero timeout looks once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(milliseconds(2));
  }
}

void Child::Signal(int sig) { kill(pid_, sig); }

}  // namespace mqtest
