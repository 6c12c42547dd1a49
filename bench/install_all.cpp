// SPDX-License-Identifier: Apache-2.0
// Installing everything in batch (no terminal, no response file), as a whole process:
//   drvset INSTALL.CTL -BENCH BENCH.ZRL src/ out/
// against `dd if=src/BENCH.SLB of=out/COPY.ZRL bs=1M conv=fsync`, which copies the same file
// data from the same page cache to the same directory. Catalogue: 4,000 printers under 100
// vendors, every GPD file shared by two printers, 2,000 GPD files naming three of 200 width
// tables each; once with 30 KB GPD files and once with 120 KB ones, whose peak memory must
// be that of the smaller library.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "library_fixture.h"
#include "whole_process.h"

namespace {

constexpr int kFixtureVersion = 1;
constexpr int kGpds = bench::kDriverGpds;
constexpr int kTables = bench::kDriverTables;
constexpr int kVendors = 100;
constexpr int kPrinters = 2 * kGpds;

std::pair<std::string, std::vector<uint8_t>> member(int i, size_t gpd_size) {
  return bench::driver_member(i, gpd_size, 1, 100000);
}

// Printer i belongs to vendor i / 40 and uses GPD file i % 2000, so the two printers of a
// GPD file are of different vendors.
bool write_control_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "; Benchmark catalogue, generated: %d printers under %d vendors\r\n", kPrinters,
               kVendors);
  std::fprintf(f, ".MAIN_TITLE \"PRINTER DRIVER INSTALLATION (BENCHMARK)\"\r\n");
  const int per_vendor = kPrinters / kVendors;
  for (int i = 0; i < kPrinters; ++i) {
    if (i % per_vendor == 0)
      std::fprintf(f, ".VENDOR \"Vendor %03d\"\r\n.PRINTERS\r\n", i / per_vendor);
    std::fprintf(f, "\"Vendor %03d Model %04d\" \"%s\"\r\n", i / per_vendor, i,
                 bench::gpd_name(i % kGpds).c_str());
  }
  std::fprintf(f, ".ENDLIST\r\n");
  return std::fclose(f) == 0;
}

bool make_fixture(const bench::Fixture& fx, size_t gpd_size) {
  std::filesystem::create_directories(fx.path("src"));
  return write_control_file(fx.path("src/INSTALL.CTL")) &&
         bench::pack_library(fx, "src/BENCH.SLB", kGpds + kTables,
                             [gpd_size](int i) { return member(i, gpd_size); });
}

// The library the warm-up run wrote must be valid and hold the control document, every GPD
// file and every width table; the width tables are there only when the program read the
// GPD files' reference tables.
void check_installed(const bench::Fixture& fx) {
  bench::Command check{{DRVSET_BENCH_FLIB, "check", "out/BENCH.ZRL"}, fx.dir()};
  check.out = fx.path("out/check.txt");
  if (bench::run(check).status != 0)
    bench::fail("flib check finds the installed library bad: " + fx.path("out/check.txt"));
  bench::Command list{{DRVSET_BENCH_FLIB, "list", "out/BENCH.ZRL"}, fx.dir()};
  list.out = fx.path("out/list.txt");
  if (bench::run(list).status != 0) bench::fail("flib list failed on the installed library");
  std::string text = bench::read_text(list.out);
  long items = std::count(text.begin(), text.end(), '\n');
  if (items != 1 + kGpds + kTables)
    bench::fail("the installed library holds " + std::to_string(items) + " items, not " +
                std::to_string(1 + kGpds + kTables) + ": " + list.out);
}

struct Figure {
  double library_mb = 0;
  bench::Comparison c;
};

Figure measure(const std::string& name, size_t gpd_kb) {
  bench::Fixture fx(name, kFixtureVersion);
  fx.make_once([&] { return make_fixture(fx, gpd_kb * 1024); });
  const std::string installed = fx.path("out/BENCH.ZRL");
  const std::string copy = fx.path("out/COPY.ZRL");
  std::error_code ec;
  std::filesystem::create_directories(fx.path("out"), ec);

  bench::Side program;
  program.command = {{DRVSET_BENCH_DRVSET, "INSTALL.CTL", "-BENCH", "BENCH.ZRL", "src/", "out/"},
                     fx.dir()};
  program.good_status = 32;
  // Its own thread reads; one writes the new library, one sends the writes on to the disk.
  program.threads = 3;
  // A fresh destination each time: an existing one would be a replacement, with its dialogue.
  program.prepare = [installed] {
    std::error_code ignored;
    std::filesystem::remove(installed, ignored);
  };
  bench::Side baseline;
  baseline.command = {
      {"dd", "if=src/BENCH.SLB", "of=out/COPY.ZRL", "bs=1M", "conv=fsync", "status=none"},
      fx.dir()};
  baseline.prepare = [copy] {
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
  };

  Figure f;
  f.library_mb = static_cast<double>(std::filesystem::file_size(fx.path("src/BENCH.SLB"))) / 1e6;
  f.c = bench::compare(program, baseline, bench::pairs_wanted(), [&] { check_installed(fx); });
  // Half a gigabyte of copies is not worth keeping between runs.
  std::filesystem::remove_all(fx.path("out"), ec);
  return f;
}

constexpr double kPeakGoalMb = 5.5;

void print(const char* label, const Figure& f, double ratio_goal, const std::string& more) {
  const bench::Comparison& c = f.c;
  std::printf(
      "%-12s %6.1f MB   %.2fx dd (goal <= %.2fx, %s)   peak %.2f MB (goal <= %.1f MB%s)   "
      "[drvset %.0f ms, dd %.0f ms; ratios %.2f-%.2f over %d pairs]\n",
      label, f.library_mb, c.ratio, ratio_goal, bench::verdict(c.ratio <= ratio_goal),
      bench::peak_mb(c.peak_kb), kPeakGoalMb, more.c_str(), c.program_s * 1e3, c.baseline_s * 1e3,
      c.lowest, c.highest, c.pairs);
  std::fflush(stdout);
}

}  // namespace

int main() {
  Figure small = measure("install-30k", 30);
  print("install_all", small, 1.00,
        std::string(", ") + bench::verdict(bench::peak_mb(small.c.peak_kb) <= kPeakGoalMb));
  Figure large = measure("install-120k", 120);
  // Flat: four times the library may take no more memory than the smaller one, give or take
  // 0.1 MB, about how far the peak moves from one run to the next.
  const double growth = bench::peak_mb(large.c.peak_kb) - bench::peak_mb(small.c.peak_kb);
  char more[96];
  std::snprintf(more, sizeof more, ", flat: %+.2f MB against %.0f MB, %s", growth, small.library_mb,
                bench::verdict(bench::peak_mb(large.c.peak_kb) <= kPeakGoalMb && growth <= 0.1));
  print("install_all", large, 0.90, more);
  return 0;
}
