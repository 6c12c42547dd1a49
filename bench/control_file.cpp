// Reading a large control file: 100,000 printer lines under 100 vendors, in DOS text mode
// (CR LF), through read_control_file, against awk splitting the same file at its quotes.
// Both run in turn, five times each, and the best time of each counts. The reader runs
// once more on the terminal console over a pseudo-terminal, where every poll of the
// keyboard could ask the terminal and the '#' marks reach a screen.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/settings.h"
#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "catalogue/reader.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/terminal.h"
#include "screen/keys.h"
#include "screen/window.h"
#include "support/answering_console.h"

namespace {

constexpr int kVendors = 100;
constexpr int kPrintersPerVendor = 1000;
constexpr int kRounds = 5;

// Nothing to show: the cells stay in memory. A key wait would mean a command error, which
// the file has none of.
using NullConsole = testsupport::AnsweringConsole;

std::string write_control_file(const std::string& dir, long* bytes) {
  std::string path = dir + "/BENCH.CTL";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fprintf(f, "; generated for the benchmark\r\n.MAIN_TITLE \"BENCHMARK CATALOGUE\"\r\n");
  for (int m = 1; m <= 20; ++m) {
    std::fprintf(
        f, ".INFO_MESSAGE %d\r\n\"Set switch %d to ON.\"\r\n\"Then reset.\"\r\n.ENDMSG\r\n", m, m);
  }
  for (int v = 0; v < kVendors; ++v) {
    // Vendors arrive out of order, so each is sorted into the list.
    int id = (v * 37) % kVendors;
    std::fprintf(f, ".VENDOR \"Vendor %03d Printing Systems\"\r\n.PRINTERS\r\n", id);
    for (int p = 0; p < kPrintersPerVendor; ++p) {
      if (p % 10 == 0) {
        std::fprintf(
            f, "\"Model %d-%04d LaserWriter\" \"v%03dp%03d.gpd\" .INFOMSG %d .PROFMSG \"M%d\"\r\n",
            id, p, id, p % 1000, p % 20 + 1, p);
      } else {
        std::fprintf(f, "\"Model %d-%04d LaserWriter\" \"v%03dp%03d.gpd\"\r\n", id, p, id,
                     p % 1000);
      }
    }
  }
  std::fprintf(f, ".ENDLIST\r\n");
  *bytes = std::ftell(f);
  std::fclose(f);
  return path;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double time_reader(const std::string& dir) {
  catalogue_reset();
  reader_reset();
  run = RunSettings{};
  std::snprintf(run.srcpath, sizeof run.srcpath, "%s/", dir.c_str());
  std::strcpy(run.ctlfile, "BENCH.CTL");
  auto start = std::chrono::steady_clock::now();
  read_control_file();
  double t = seconds_since(start);
  long printers = 0;
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) ++printers;
  if (run.run_status != ExitCode::kNothingWritten || printers != kVendors * kPrintersPerVendor) {
    std::fprintf(stderr, "the reader did not take every printer\n");
    std::exit(1);
  }
  return t;
}

// A pseudo-terminal of 80 x 25 whose output a thread drains, so the terminal never blocks
// on a full buffer.
class Pty {
 public:
  bool open_pair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    const char* name = ptsname(master_);
    if (name == nullptr) return false;
    slave_ = open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) return false;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(slave_, TIOCSWINSZ, &ws);
    drain_ = std::thread([this] {
      char buf[4096];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
          if (read(master_, buf, sizeof buf) < 0) break;
        }
      }
    });
    return true;
  }
  ~Pty() {
    stop_ = true;
    if (drain_.joinable()) drain_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  int slave() const { return slave_; }

 private:
  int master_ = -1, slave_ = -1;
  std::thread drain_;
  std::atomic<bool> stop_{false};
};

// The best of kRounds readings with the terminal console on a pty; negative when no pty
// is to be had. The terminal reads its keys from standard input, so that is the pty too.
double time_reader_on_terminal(const std::string& dir, pc::Console* after) {
  Pty pty;
  if (!pty.open_pair()) return -1;
  setenv("TERM", "xterm-256color", 1);
  int saved_in = dup(0);
  dup2(pty.slave(), 0);
  FILE* out = fdopen(dup(pty.slave()), "w");
  FILE* in = fdopen(dup(pty.slave()), "r");
  double best = 1e9;
  if (out != nullptr && in != nullptr) {
    pc::Console* term = pc::make_terminal_console(out, in);
    pc::console_install(term);
    term->present();  // curses starts outside the timing
    for (int round = 0; round < kRounds; ++round) best = std::min(best, time_reader(dir));
    term->finish(0);
    pc::console_install(after);
    delete term;
  }
  if (out != nullptr) fclose(out);
  if (in != nullptr) fclose(in);
  dup2(saved_in, 0);
  close(saved_in);
  return best < 1e9 ? best : -1;
}

double time_awk(const std::string& path) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execlp("awk", "awk", "-F\"", "{ n += NF } END { print n }", path.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double t = seconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "awk failed\n");
    std::exit(1);
  }
  return t;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/drvset_bench_ctl_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  long bytes = 0;
  const std::string path = write_control_file(dir, &bytes);

  static NullConsole console;
  pc::console_install(&console);
  define_windows();
  win_open(kWinTitle);
  win_open(kWinPrompt);

  double best_reader = 1e9, best_awk = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    best_reader = std::min(best_reader, time_reader(dir));
    best_awk = std::min(best_awk, time_awk(path));
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const double on_terminal = time_reader_on_terminal(dir, &console);

  std::printf(
      "control file, %d printer lines (%.1f MB): read_control_file %.1f ms, awk -F'\"' %.1f ms, "
      "ratio %.2f, peak memory %.1f MB\n",
      kVendors * kPrintersPerVendor, static_cast<double>(bytes) / 1e6, best_reader * 1e3,
      best_awk * 1e3, best_reader / best_awk, static_cast<double>(usage.ru_maxrss) / 1024.0);
  if (on_terminal > 0) {
    std::printf("  on a terminal (pty): read_control_file %.1f ms, ratio %.2f against awk\n",
                on_terminal * 1e3, on_terminal / best_awk);
  }

  catalogue_reset();
  std::remove(path.c_str());
  rmdir(dir.c_str());
  return 0;
}
