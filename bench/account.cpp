// mq-bench-account: stands in for a provider executable and runs the real
// one (MQ_BENCH_REAL) as its child, then appends the child's own kernel
// accounting to MQ_BENCH_LOG as one line:
//
//   LABEL max_rss_kib user_us system_us
//
// The CLI starts a provider several times per command; with this in the
// plugin folder every start is recorded, whatever the provider's language.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
pid_t child = -1;
void forward(int sig) {
  if (child > 0) kill(child, sig);
}
}  // namespace

int main(int argc, char** argv) {
  const char* real = std::getenv("MQ_BENCH_REAL");
  const char* log = std::getenv("MQ_BENCH_LOG");
  const char* label = std::getenv("MQ_BENCH_LABEL");
  if (!real || !*real || !log || !*log) {
    std::fprintf(stderr, "mq-bench-account: MQ_BENCH_REAL and MQ_BENCH_LOG must be set\n");
    return 2;
  }
  child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    argv[0] = const_cast<char*>(real);
    execv(real, argv);
    _exit(127);
  }
  // The CLI waits for the end of the provider's stdout and stderr: keep no
  // copy of them open here.
  int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  dup2(devnull, 1);
  dup2(devnull, 2);
  signal(SIGINT, forward);
  signal(SIGTERM, forward);
  int status = 0;
  struct rusage ru {};
  while (wait4(child, &status, 0, &ru) < 0) {
  }
  long long user = ru.ru_utime.tv_sec * 1000000LL + ru.ru_utime.tv_usec;
  long long sys = ru.ru_stime.tv_sec * 1000000LL + ru.ru_stime.tv_usec;
  std::string line = std::string(label ? label : "-") + " " + std::to_string(ru.ru_maxrss) + " " +
                     std::to_string(user) + " " + std::to_string(sys) + "\n";
  int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd >= 0) {
    (void)!write(fd, line.data(), line.size());
    close(fd);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
