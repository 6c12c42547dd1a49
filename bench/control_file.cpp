// Reading a large control file: 100,000 printer lines under 100 vendors, in DOS text mode
// (CR LF), through read_control_file, against awk splitting the same file at its quotes.
// Both run in turn, five times each, and the best time of each counts.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalogue/catalogue.h"
#include "catalogue/reader.h"
#include "driver/settings.h"
#include "driver/windows.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

constexpr int kVendors = 100;
constexpr int kPrintersPerVendor = 1000;
constexpr int kRounds = 5;

// Nothing to show: the cells stay in memory. A key wait would mean a command error, which
// the file has none of.
class NullConsole : public pc::Console {
 public:
  void present() override {}
  void pump() override {}
  void idle(int) override { pc::kbd_store(kKeyEnter); }
  void sleep_ms(int) override {}
  void tone(uint16_t, uint32_t) override {}
  void bell() override {}
  void finish(int) override {}
};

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
  if (run.run_status != 0 || printers != kVendors * kPrintersPerVendor) {
    std::fprintf(stderr, "the reader did not take every printer\n");
    std::exit(1);
  }
  return t;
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

  std::printf(
      "control file, %d printer lines (%.1f MB): read_control_file %.1f ms, awk -F'\"' %.1f ms, "
      "ratio %.2f, peak memory %.1f MB\n",
      kVendors * kPrintersPerVendor, static_cast<double>(bytes) / 1e6, best_reader * 1e3,
      best_awk * 1e3, best_reader / best_awk, static_cast<double>(usage.ru_maxrss) / 1024.0);

  catalogue_reset();
  std::remove(path.c_str());
  rmdir(dir.c_str());
  return 0;
}
