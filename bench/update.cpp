// Updating an installed library in batch, as a whole process: 4,000 printers installed (100
// vendors "Vendor 000" to "Vendor 099", printers "Model 000-00" to "Model 099-39", whose
// names the control document cuts to "Vendor 000 Model 000", the same for the forty of a
// vendor), 2,000 GPD files of 120 KB shared by two printers each and 200 width tables, 246
// MB; an update library with one new printer, in the install-all form:
//   drvset MAIN.CTL -MAIN BENCH.ZRL src/ out/ NULL UPD UPD
// against `dd if=out/BENCH.ZRL of=out/COPY.ZRL bs=1M conv=fsync`, a synced copy of the same
// library. The update copies the library to its temporary image and compares the two
// besides writing the new library, which must keep all 4,000 printers and add the new one.
#include <unistd.h>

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
constexpr int kPerVendor = 40;
constexpr int kPrinters = kVendors * kPerVendor;
constexpr size_t kGpdBytes = 120 * 1024;
constexpr int kControlRecord = 38;  // a line of the control document, CR LF included

std::pair<std::string, std::vector<uint8_t>> member(int i) {
  return bench::driver_member(i, kGpdBytes, 7, 200000);
}

// Printer p of vendor v uses GPD file (40 v + p) % 2000: the forty of a vendor have forty
// different files, so only the files tell the records of a vendor apart.
bool write_control_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "; Update benchmark catalogue, generated: %d printers under %d vendors\r\n",
               kPrinters, kVendors);
  for (int v = 0; v < kVendors; ++v) {
    std::fprintf(f, ".VENDOR \"Vendor %03d\"\r\n.PRINTERS\r\n", v);
    for (int p = 0; p < kPerVendor; ++p)
      std::fprintf(f, "\"Model %03d-%02d\" \"%s\"\r\n", v, p,
                   bench::gpd_name((v * kPerVendor + p) % kGpds).c_str());
  }
  std::fprintf(f, ".ENDLIST\r\n");
  return std::fclose(f) == 0;
}

bool write_text(const std::string& path, const std::string& text) {
  return bench::write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The source library and its catalogue, the update library (its control file inside it,
// with one new printer of Vendor 000 and its GPD file), and the library installed from the
// source library by the install-all form, kept in lib/ for every run to start from.
bool make_fixture(const bench::Fixture& fx) {
  std::filesystem::create_directories(fx.path("src"));
  std::filesystem::create_directories(fx.path("lib"));
  if (!write_control_file(fx.path("src/MAIN.CTL")) ||
      !bench::pack_library(fx, "src/MAIN.SLB", kGpds + kTables, member))
    return false;
  const std::string update_ctl =
      ".VENDOR \"Vendor 000\"\r\n.PRINTERS\r\n\"Model 000-40\" \"NEW.GPD\"\r\n.ENDLIST\r\n";
  if (!bench::pack_library(fx, "src/UPD.SLB", 2, [&](int i) {
        if (i == 0)
          return std::make_pair(std::string("UPD.CTL"),
                                std::vector<uint8_t>(update_ctl.begin(), update_ctl.end()));
        return std::make_pair(std::string("NEW.GPD"),
                              bench::gpd_bytes("NEW.GPD", {}, kGpdBytes, 99));
      }))
    return false;
  bench::Command install{{DRVSET_BENCH_DRVSET, "MAIN.CTL", "-MAIN", "BENCH.ZRL", "src/", "lib/"},
                         fx.dir()};
  install.err = fx.path("install.err");
  return bench::run(install).status == 32 && write_text(fx.path("lib/ok"), "installed\n");
}

// What a list of a library names: its items, one a line.
long count_items(const bench::Fixture& fx, const std::string& lib, const std::string& out) {
  bench::Command list{{DRVSET_BENCH_FLIB, "list", lib}, fx.dir()};
  list.out = fx.path(out);
  if (bench::run(list).status != 0) bench::fail("flib list failed on " + lib);
  const std::string text = bench::read_text(list.out);
  return std::count(text.begin(), text.end(), '\n');
}

// The updated library must be valid, hold every file of the installed one and the new
// GPD file, and its control document a record for each of the 4,001 printers.
void check_updated(const bench::Fixture& fx) {
  bench::Command check{{DRVSET_BENCH_FLIB, "check", "out/BENCH.ZRL"}, fx.dir()};
  check.out = fx.path("out/check.txt");
  if (bench::run(check).status != 0)
    bench::fail("flib check finds the updated library bad: " + fx.path("out/check.txt"));
  const long items = count_items(fx, "out/BENCH.ZRL", "out/list.txt");
  if (items != 2 + kGpds + kTables)
    bench::fail("the updated library holds " + std::to_string(items) + " items, not " +
                std::to_string(2 + kGpds + kTables) + ": " + fx.path("out/list.txt"));
  std::error_code ec;
  std::filesystem::remove_all(fx.path("out/doc"), ec);
  bench::Command doc{{DRVSET_BENCH_FLIB, "extract", "out/BENCH.ZRL", "out/doc", "!!ZRLPRT.DAT"},
                     fx.dir()};
  if (bench::run(doc).status != 0) bench::fail("flib extract failed on the updated library");
  const auto size = std::filesystem::file_size(fx.path("out/doc/!!ZRLPRT.DAT"), ec);
  // The default record, one per printer, the end mark.
  const auto want = static_cast<uintmax_t>((kPrinters + 2) * kControlRecord + 1);
  if (ec || size != want)
    bench::fail("the updated library's control document has " + std::to_string(size) +
                " bytes, not " + std::to_string(want) + " (4,001 printers and the default)");
}

}  // namespace

int main() {
  bench::Fixture fx("update-120k", kFixtureVersion);
  fx.make_once([&] { return make_fixture(fx); });
  std::error_code ec;
  std::filesystem::create_directories(fx.path("out"), ec);
  const std::string installed = fx.path("lib/BENCH.ZRL");
  const std::string library = fx.path("out/BENCH.ZRL");
  const std::string copy = fx.path("out/COPY.ZRL");
  // Each run starts from the installed library, linked in: the update writes a new file and
  // gives it the name, so the installed one is never changed and costs no copy.
  const auto fresh_library = [installed, library] {
    std::error_code ignored;
    std::filesystem::remove(library, ignored);
    if (link(installed.c_str(), library.c_str()) != 0)
      bench::fail("cannot link " + installed + " to " + library);
  };
  fresh_library();

  bench::Side program;
  program.command = {
      {DRVSET_BENCH_DRVSET, "MAIN.CTL", "-MAIN", "BENCH.ZRL", "src/", "out/", "NULL", "UPD", "UPD"},
      fx.dir()};
  program.good_status = 32;
  // Its own thread reads; one writes (the image, then the new library); one checks the
  // image, then sends the new library's writes on to the disk.
  program.threads = 3;
  program.prepare = fresh_library;
  bench::Side baseline;
  baseline.command = {
      {"dd", "if=out/BENCH.ZRL", "of=out/COPY.ZRL", "bs=1M", "conv=fsync", "status=none"},
      fx.dir()};
  baseline.prepare = [copy, fresh_library] {
    std::error_code ignored;
    std::filesystem::remove(copy, ignored);
    fresh_library();
  };

  const double mb = static_cast<double>(std::filesystem::file_size(installed)) / 1e6;
  const bench::Comparison c =
      bench::compare(program, baseline, bench::pairs_wanted(), [&] { check_updated(fx); });
  std::filesystem::remove_all(fx.path("out"), ec);
  constexpr double kGoal = 1.40;
  std::printf(
      "%-12s %6.1f MB   %.2fx dd (goal <= %.2fx, %s)   peak %.2f MB   [drvset %.0f ms, dd %.0f "
      "ms; ratios %.2f-%.2f over %d pairs; 4,000 printers kept]\n",
      "update", mb, c.ratio, kGoal, bench::verdict(c.ratio <= kGoal), bench::peak_mb(c.peak_kb),
      c.program_s * 1e3, c.baseline_s * 1e3, c.lowest, c.highest, c.pairs);
  return 0;
}
