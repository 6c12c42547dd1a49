// SPDX-License-Identifier: Apache-2.0
// CPU that drvset uses while it waits for a key at the main menu, in a real pseudo-terminal,
// for five seconds; the baseline is a wait that polls the keyboard in a loop, as a busy key
// wait would, measured the same way.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr double kSeconds = 5.0;

// User + system CPU seconds of a process, from /proc.
double cpu_seconds(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t close_paren = stat.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close_paren + 2));
  std::string field;
  unsigned long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoul(field);
    if (i == 15) stime = std::stoul(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Reads the pty until the text shows up (or 10 s pass).
bool wait_for(int fd, const std::string& text) {
  std::string seen;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<size_t>(n));
    if (seen.find(text) != std::string::npos) return true;
  }
  return false;
}

// Keeps the pty drained for a while, so the program never blocks on output.
void drain_for(int fd, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buf[4096];
      if (read(fd, buf, sizeof buf) <= 0) return;
    }
  }
}

double measure(pid_t pid, int fd) {
  double before = cpu_seconds(pid);
  drain_for(fd, kSeconds);
  return cpu_seconds(pid) - before;
}

}  // namespace

int main(int argc, char** argv) {
  std::string build = argc > 1 ? argv[1] : DRVSET_BENCH_BUILD_DIR;
  std::string demo = "/tmp/drvset-idle-" + std::to_string(getpid());
  std::string make = std::string(DRVSET_BENCH_SOURCE_DIR) + "/demo/make-demo " + build + " " +
                     demo + " >/dev/null";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "idle cpu: cannot make the demo\n");
    return 1;
  }

  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int fd = -1;
  pid_t pid = forkpty(&fd, nullptr, nullptr, &ws);
  if (pid == 0) {
    if (chdir(demo.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    unsetenv("DRVSET_KEYS");
    std::string bin = build + "/drvset";
    execl(bin.c_str(), bin.c_str(), "DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (!wait_for(fd, "to continue")) {
    std::fprintf(stderr, "idle cpu: the main menu never showed\n");
    kill(pid, SIGKILL);
    return 1;
  }
  double used = measure(pid, fd);
  (void)!write(fd, "\033", 1);
  drain_for(fd, 0.5);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(fd);

  // The baseline: a key wait that polls without sleeping.
  pid_t busy = fork();
  if (busy == 0) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSeconds + 1);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{0, POLLIN, 0};
      poll(&p, 1, 0);
    }
    _exit(0);
  }
  double before = cpu_seconds(busy);
  drain_for(-1, kSeconds);
  double busy_used = cpu_seconds(busy) - before;
  waitpid(busy, nullptr, 0);
  std::error_code ignored;
  std::filesystem::remove_all(demo, ignored);

  std::printf(
      "idle key wait, %.0f s at the main menu: drvset %.3f s CPU (%.2f%% of a core), busy "
      "polling %.3f s (%.0f%%), ratio %.4f (target: under 1%% of a core)\n",
      kSeconds, used, 100.0 * used / kSeconds, busy_used, 100.0 * busy_used / kSeconds,
      busy_used > 0 ? used / busy_used : 0.0);
  return used / kSeconds < 0.01 ? 0 : 1;
}
