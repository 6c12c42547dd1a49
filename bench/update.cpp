// SPDX-License-Identifier: Apache-2.0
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

#include "update_fixture.h"
#include "whole_process.h"

namespace {

using namespace bench::update_fixture;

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
  const bench::Fixture fx = bench::update_fixture::ready();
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
  // As users run it, where the host puts it (DRVSET_BENCH_PIN=N pins both sides to N CPUs);
  // the pinned figure after it gives drvset a CPU for each of its threads: its own, which
  // reads; the host's copy of the image and its check, behind; the new library's writes and
  // the requests to put them on the disk.
  program.threads = 0;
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
  program.threads = 5;
  const bench::Comparison pinned = bench::compare(program, baseline, bench::pairs_wanted());
  std::filesystem::remove_all(fx.path("out"), ec);
  constexpr double kGoal = 1.10;
  std::printf(
      "%-12s %6.1f MB   %.2fx dd (goal <= %.2fx, %s)   pinned %.2fx   peak %.2f MB   [drvset %.0f "
      "ms, dd %.0f ms; ratios %.2f-%.2f over %d pairs; 4,000 printers kept]\n",
      "update", mb, c.ratio, kGoal, bench::verdict(c.ratio <= kGoal), pinned.ratio,
      bench::peak_mb(c.peak_kb), c.program_s * 1e3, c.baseline_s * 1e3, c.lowest, c.highest,
      c.pairs);
  return 0;
}
