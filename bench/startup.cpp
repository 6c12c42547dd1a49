// SPDX-License-Identifier: Apache-2.0
// Start-up to the main menu in batch (no terminal, no response file), as a whole process:
//   drvset START.CTL START START.ZRL src/ out/
// over a control file of 100,000 printer lines under 1,000 vendors (in order, as a
// catalogue is kept), each line with `.INFOMSG 0 .PROFMSG "..."`, against
//   awk -F'"' '{n += NF} END {print n}' src/START.CTL
// which reads the same file and splits every line at its quotes.
//
// With no terminal and no response file the run ends at its first key wait with status 99,
// and the first key wait is the main menu's: so the run is exactly start-up up to a menu
// waiting for its key, and nothing of the menu's own way out (a response file to read, an
// Esc to handle) is timed. The warm-up run proves it stops there: its screens file must show
// one key wait, with the main menu on the screen.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "whole_process.h"

namespace {

constexpr int kFixtureVersion = 2;
constexpr int kVendors = 1000;
constexpr int kPrintersPerVendor = 100;
constexpr int kTables = 20;

std::string gpd_name(int vendor) {
  char n[24];
  std::snprintf(n, sizeof n, "S%04d.GPD", vendor);
  return n;
}

std::string table_name(int t) {
  char n[24];
  std::snprintf(n, sizeof n, "SW%02d.WID", t);
  return n;
}

// The library the catalogue names: one GPD file per vendor, shared by its printers, each
// naming two width tables. Start-up reads only its index.
std::pair<std::string, std::vector<uint8_t>> member(int i) {
  if (i >= kVendors) {
    const int t = i - kVendors;
    return {table_name(t), bench::table_bytes(table_name(t), 1024, 200000 + t)};
  }
  std::vector<std::string> tables = {table_name(i % kTables), table_name((i + 7) % kTables)};
  return {gpd_name(i), bench::gpd_bytes(gpd_name(i), tables, 2048, 300000 + i)};
}

bool write_control_file(const std::string& path, long* lines) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  *lines = 0;
  std::fprintf(f, "; Start-up benchmark catalogue, generated\r\n");
  std::fprintf(f, ".MAIN_TITLE \"PRINTER DRIVER INSTALLATION (BENCHMARK)\"\r\n");
  std::fprintf(f, ".VTITLE \"Manufacturer\"\r\n.PTITLE \"Printer\"\r\n");
  for (int v = 0; v < kVendors; ++v) {
    std::fprintf(f, ".VENDOR \"Vendor %04d Printing Systems\"\r\n.PRINTERS\r\n", v);
    for (int p = 0; p < kPrintersPerVendor; ++p) {
      std::fprintf(f, "\"Model %04d-%03d\" \"%s\" .INFOMSG 0 .PROFMSG \"M%04d-%03d\"\r\n", v, p,
                   gpd_name(v).c_str(), v, p);
      ++*lines;
    }
  }
  std::fprintf(f, ".ENDLIST\r\n");
  return std::fclose(f) == 0;
}

bool make_fixture(const bench::Fixture& fx) {
  std::filesystem::create_directories(fx.path("src"));
  std::filesystem::create_directories(fx.path("out"));
  long lines = 0;
  return write_control_file(fx.path("src/START.CTL"), &lines) &&
         lines == kVendors * kPrintersPerVendor &&
         bench::pack_library(fx, "src/START.SLB", kVendors + kTables, member);
}

// The warm-up run's screens: one key wait, showing the main menu, then the exit.
void check_stopped_at_menu(const std::string& screens_path) {
  std::string screens = bench::read_text(screens_path);
  size_t wait = screens.find("=== key wait 1\n");
  size_t exit = screens.find("=== exit 99\n");
  if (wait == std::string::npos || exit == std::string::npos || exit < wait ||
      screens.find("=== key wait 2\n") != std::string::npos)
    bench::fail("start-up did not end at its first key wait: " + screens_path);
  std::string menu = screens.substr(wait, exit - wait);
  for (const char* line : {" 1 - ", " 2 - ", " 3 - ", " ESC - "})
    if (menu.find(line) == std::string::npos)
      bench::fail("the first key wait is not the main menu's: " + screens_path);
  if (menu.find("not recognized") != std::string::npos)
    bench::fail("the control file has command errors: " + screens_path);
}

}  // namespace

int main() {
  bench::Fixture fx("startup-100k", kFixtureVersion);
  fx.make_once([&] { return make_fixture(fx); });
  const std::string screens = fx.path("out/screens.txt");
  std::error_code ec;
  std::filesystem::create_directories(fx.path("out"), ec);

  bench::Side program;
  program.command = {{DRVSET_BENCH_DRVSET, "START.CTL", "START", "START.ZRL", "src/", "out/"},
                     fx.dir()};
  program.good_status = 99;
  bench::Side baseline;
  baseline.command = {{"awk", "-F\"", "{n += NF} END {print n}", "src/START.CTL"}, fx.dir()};

  // Only the warm-up writes its screens; the measured runs do not pay for snapshots.
  bench::Side checked = program;
  checked.command.env = {{"DRVSET_SCREENS", screens}};
  checked.prepare = [screens] {
    std::error_code ignored;
    std::filesystem::remove(screens, ignored);
  };
  bench::run_checked(checked);
  check_stopped_at_menu(screens);

  bench::Comparison c = bench::compare(program, baseline, bench::pairs_wanted());
  const double mb = static_cast<double>(std::filesystem::file_size(fx.path("src/START.CTL"))) / 1e6;
  constexpr double kRatioGoal = 0.65, kPeakGoalMb = 12.3;
  std::printf(
      "startup      %6.1f MB   %.2fx awk (goal <= %.2fx, %s)   peak %.2f MB (goal <= %.1f MB, "
      "%s)   [drvset %.1f ms, awk %.1f ms; ratios %.2f-%.2f over %d pairs; %d printers]\n",
      mb, c.ratio, kRatioGoal, bench::verdict(c.ratio <= kRatioGoal), bench::peak_mb(c.peak_kb),
      kPeakGoalMb, bench::verdict(bench::peak_mb(c.peak_kb) <= kPeakGoalMb), c.program_s * 1e3,
      c.baseline_s * 1e3, c.lowest, c.highest, c.pairs, kVendors * kPrintersPerVendor);
  return 0;
}
