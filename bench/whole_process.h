// SPDX-License-Identifier: Apache-2.0
// Timing whole processes from outside, as a user sees them: the program and its baseline run
// as child processes in turn (baseline, program, baseline, program ...), after one unmeasured
// warm-up of each, so that both see the same warm page cache and the same background load.
// The figure is the median of the pairwise ratios program / baseline; the peak memory is the
// program's own (the child's ru_maxrss from wait4).
#pragma once
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Command {
  Command() = default;
  Command(std::vector<std::string> args, std::string dir)
      : argv(std::move(args)), cwd(std::move(dir)) {}
  std::vector<std::string> argv;  // argv[0] is looked up in PATH when it has no '/'
  std::string cwd;                // empty: the runner's own
  std::string out = "/dev/null";  // standard output; standard input is always /dev/null
  std::string err = "/dev/null";
  std::vector<std::pair<std::string, std::string>> env;  // set in the child only
};

struct Run {
  double seconds = 0;
  long peak_kb = 0;  // the child's own maximum resident set
  int status = -1;   // exit status, or 128 + signal
  // From the child's /proc/PID/io, read before it is reaped: the bytes it had the storage
  // layer write (its files' pages dirtied, whether they reached the disk or were dropped
  // with the file), and the bytes its write calls took (standard output and error included).
  // -1 when the host does not tell.
  long long write_bytes = -1;
  long long wchar = -1;
};

// A field of /proc/PID/io ("write_bytes: 123"); -1 when it is not there.
inline long long io_field(const std::string& io, const std::string& name) {
  const size_t at = io.find(name + ": ");
  if (at == std::string::npos || (at > 0 && io[at - 1] != '\n')) return -1;
  return std::atoll(io.c_str() + at + name.size() + 2);
}

// A fork of the runner starts with the runner's pages, but ru_maxrss counts only what the
// child's own image uses after exec (a runner holding 50 MB gives /bin/true under 1 MB here).
inline Run run(const Command& c) {
  std::vector<char*> args;
  for (const std::string& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("bench: fork");
    std::exit(1);
  }
  if (pid == 0) {
    // No controlling terminal: drvset runs as a batch job even when the benchmark is
    // started from a terminal (it would otherwise show its screens there).
    setsid();
    if (!c.cwd.empty() && chdir(c.cwd.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // A setting left in the caller's environment would change what is measured.
    for (const char* v : {"DRVSET_KEYS", "DRVSET_SCREENS", "DRVSET_RECORD", "DRVSET_CLOCK",
                          "DRVSET_DRIVES", "DEBUG"})
      unsetenv(v);
    for (const auto& [name, value] : c.env) setenv(name.c_str(), value.c_str(), 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  // Ended, but not reaped: its accounting is still there to read.
  siginfo_t ended{};
  while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) {
      std::perror("bench: waitid");
      std::exit(1);
    }
  }
  const auto end = std::chrono::steady_clock::now();
  std::ifstream io_file("/proc/" + std::to_string(pid) + "/io");
  const std::string io((std::istreambuf_iterator<char>(io_file)), std::istreambuf_iterator<char>());
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("bench: wait4");
      std::exit(1);
    }
  }
  Run r;
  r.seconds = std::chrono::duration<double>(end - start).count();
  r.peak_kb = usage.ru_maxrss;
  r.write_bytes = io_field(io, "write_bytes");
  r.wchar = io_field(io, "wchar");
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

inline std::string describe(const Command& c) {
  std::string s;
  for (const std::string& a : c.argv) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Ends the benchmark: a run that went wrong measures nothing worth printing.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

inline std::string read_text(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// One side of a comparison: what is run, what is done before each run (outside the timing),
// and the exit status that a good run ends with.
struct Side {
  Command command;
  int good_status = 0;
  std::function<void()> prepare = [] {};
  int threads = 1;  // the threads the program does its work on, its own included
};

struct Comparison {
  int pairs = 0;
  double ratio = 0, lowest = 0, highest = 0;     // median, least and greatest pairwise ratio
  double program_s = 0, baseline_s = 0;          // median times
  long peak_kb = 0;                              // the program's, the median of its runs
  long long most_written = -1, most_wchar = -1;  // the program's, the most of its runs
};

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Pairs from DRVSET_BENCH_PAIRS, 11 unless told: enough for a median that one slow run
// caused by a neighbour's build does not move.
inline int pairs_wanted() {
  const char* text = std::getenv("DRVSET_BENCH_PAIRS");
  int n = text ? std::atoi(text) : 11;
  return n > 0 ? n : 11;
}

inline Run run_checked(const Side& side) {
  side.prepare();
  Run r = run(side.command);
  if (r.status != side.good_status)
    fail(describe(side.command) + " ended with status " + std::to_string(r.status) + ", not " +
         std::to_string(side.good_status));
  return r;
}

// Both sides run on the same CPUs: the one the runner is on and, where the program does
// its work on threads besides its own, one more for each (DRVSET_BENCH_PIN=N: N of them;
// 0: anywhere). dd uses one, and the kernel's writeback runs where it will either way. Left
// free, the same awk run took 21 ms in one pair and 37 ms in the next on this machine, and
// the start-up median of 11 pairs came out anywhere from 1.2x to 1.9x; pinned to one CPU,
// 1.95x to 1.97x. Pinned to four, the start-up (one thread) read 0.54x-1.13x awk in four
// runs, against 0.58x-0.60x on one.
inline void pin_to_cpus(int cpus) {
  const char* pin = std::getenv("DRVSET_BENCH_PIN");
  const int want = pin != nullptr ? std::atoi(pin) : cpus;
  if (want <= 0) return;
  cpu_set_t allowed, set;
  const int cpu = sched_getcpu();
  if (cpu < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  CPU_ZERO(&set);
  int taken = 0;
  for (int i = 0; i < CPU_SETSIZE && taken < want; ++i) {
    const int c = (cpu + i) % CPU_SETSIZE;
    if (CPU_ISSET(c, &allowed)) {
      CPU_SET(c, &set);
      ++taken;
    }
  }
  sched_setaffinity(0, sizeof set, &set);
}

// warm_up_check looks at what the program's warm-up run left (its output, its screens) and
// ends the benchmark when the run did not do what the figure is meant to measure.
inline Comparison compare(
    const Side& program, const Side& baseline, int pairs,
    const std::function<void()>& warm_up_check = [] {}) {
  pin_to_cpus(program.threads);
  run_checked(baseline);
  run_checked(program);
  warm_up_check();
  // DRVSET_BENCH_VERBOSE=1 shows every pair, to see what the spread is made of.
  const bool verbose = std::getenv("DRVSET_BENCH_VERBOSE") != nullptr;
  std::vector<double> ratios, program_s, baseline_s, peaks;
  Comparison c;
  c.pairs = pairs;
  for (int i = 0; i < pairs; ++i) {
    Run b = run_checked(baseline);
    Run p = run_checked(program);
    ratios.push_back(p.seconds / b.seconds);
    program_s.push_back(p.seconds);
    baseline_s.push_back(b.seconds);
    peaks.push_back(static_cast<double>(p.peak_kb));
    c.most_written = std::max(c.most_written, p.write_bytes);
    c.most_wchar = std::max(c.most_wchar, p.wchar);
    if (verbose)
      std::fprintf(stderr, "  pair %2d: %s %.1f ms, %s %.1f ms, ratio %.2f, peak %ld KB\n", i + 1,
                   program.command.argv[0].c_str(), p.seconds * 1e3,
                   baseline.command.argv[0].c_str(), b.seconds * 1e3, p.seconds / b.seconds,
                   p.peak_kb);
  }
  c.ratio = median(ratios);
  c.lowest = *std::min_element(ratios.begin(), ratios.end());
  c.highest = *std::max_element(ratios.begin(), ratios.end());
  c.program_s = median(program_s);
  c.baseline_s = median(baseline_s);
  // The peak moves by a hundred KB or so from one run to the next.
  c.peak_kb = static_cast<long>(median(peaks));
  return c;
}

// Peak memory in MB of 1,000 KB, as `/usr/bin/time -f %M` figures read in MB.
inline double peak_mb(long kb) {
  return static_cast<double>(kb) / 1000.0;
}

inline const char* verdict(bool met) {
  return met ? "met" : "not met";
}

// Fixtures live under the benchmark build, one directory per fixture and generator version;
// a directory counts only once its generator has finished and its check has passed ("ready"),
// and directories of the fixture's other versions are removed.
class Fixture {
 public:
  Fixture(const std::string& name, int version)
      : root_(std::string(DRVSET_BENCH_BUILD_DIR) + "/fixtures"),
        dir_(root_ + "/" + name + ".v" + std::to_string(version)) {
    std::error_code ec;
    std::filesystem::create_directories(root_, ec);
    for (const auto& entry : std::filesystem::directory_iterator(root_, ec)) {
      std::string other = entry.path().filename().string();
      if (other.rfind(name + ".v", 0) == 0 && entry.path().string() != dir_)
        std::filesystem::remove_all(entry.path(), ec);
    }
  }
  const std::string& dir() const { return dir_; }
  std::string path(const std::string& rel) const { return dir_ + "/" + rel; }
  bool ready() const { return std::filesystem::exists(path("ready")); }

  // Runs make in an emptied directory and marks the fixture ready when make says it is good.
  void make_once(const std::function<bool()>& make) const {
    if (ready()) return;
    std::fprintf(stderr, "bench: generating %s\n", dir_.c_str());
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::create_directories(dir_);
    if (!make()) fail("the fixture " + dir_ + " could not be made");
    std::ofstream(path("ready")) << "ok\n";
  }

 private:
  std::string root_, dir_;
};

}  // namespace bench
