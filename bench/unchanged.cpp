// SPDX-License-Identifier: Apache-2.0
// A fleet's steady state, as a whole process: runs over a library that is already byte for
// byte what they would write, on the update benchmark's 246 MB library (update_fixture.h).
//   install:  DRVSET_IF_CHANGED=1 drvset MAIN.CTL -MAIN BENCH.ZRL src/ out/
//             over the library the install-all form wrote: every byte of the source's files
//             read and compared with the installed library's;
//   update:   DRVSET_IF_CHANGED=1 drvset MAIN.CTL -MAIN BENCH.ZRL src/ out/ NULL UPD UPD
//             over the library that update wrote;
//   and each as a dry run (DRVSET_DRY_RUN=1 besides), which must compare to say 0.
// Each against `cmp` of the 246 MB library with a copy of itself (another file, not a link),
// side by side and unpinned (DRVSET_BENCH_PIN=N pins both to N CPUs), with the bytes drvset
// had written (write_bytes of /proc/PID/io: its files' pages, none but the lock's wanted;
// its write calls besides, its log and plan included) beside the ratio.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "update_fixture.h"
#include "whole_process.h"

namespace {

const bench::Fixture& fixture() {
  static const bench::Fixture fx = bench::update_fixture::ready();
  return fx;
}

void link_fresh(const std::string& from, const std::string& to) {
  std::error_code ignored;
  std::filesystem::remove(to, ignored);
  if (link(from.c_str(), to.c_str()) != 0) bench::fail("cannot link " + from + " to " + to);
}

// The library of each form, made once per benchmark run outside the timing: the install-all
// form's is the fixture's own; the update's is written by the update from a copy of it.
void prepare_libraries() {
  const bench::Fixture& fx = fixture();
  std::error_code ec;
  std::filesystem::remove_all(fx.path("same"), ec);
  std::filesystem::create_directories(fx.path("same/install"));
  std::filesystem::create_directories(fx.path("same/update"));
  link_fresh(fx.path("lib/BENCH.ZRL"), fx.path("same/install/BENCH.ZRL"));
  std::filesystem::copy_file(fx.path("lib/BENCH.ZRL"), fx.path("same/update/BENCH.ZRL"));
  bench::Command update{{DRVSET_BENCH_DRVSET, "MAIN.CTL", "-MAIN", "BENCH.ZRL", "src/",
                         "same/update/", "NULL", "UPD", "UPD"},
                        fx.dir()};
  update.err = fx.path("same/update.err");
  if (bench::run(update).status != 32) bench::fail("the update failed: " + update.err);
  // cmp's copy: a file of its own, so that both sides read two files' pages.
  std::filesystem::copy_file(fx.path("lib/BENCH.ZRL"), fx.path("same/COPY.ZRL"));
}

void measure(const char* name, const std::string& dest, bool update, bool dry) {
  const bench::Fixture& fx = fixture();
  bench::Side program;
  program.command = {{DRVSET_BENCH_DRVSET, "MAIN.CTL", "-MAIN", "BENCH.ZRL", "src/", dest},
                     fx.dir()};
  if (update) program.command.argv.insert(program.command.argv.end(), {"NULL", "UPD", "UPD"});
  program.command.env = {{"DRVSET_IF_CHANGED", "1"}, {"TMP", fx.path("same/")}};
  if (dry) program.command.env.emplace_back("DRVSET_DRY_RUN", "1");
  program.good_status = 0;
  program.threads = 0;  // unpinned, as a fleet runs it
  bench::Side baseline;
  baseline.command = {{"cmp", "lib/BENCH.ZRL", "same/COPY.ZRL"}, fx.dir()};
  const std::string library = fx.path(dest + "BENCH.ZRL");
  const auto before = std::filesystem::last_write_time(library);
  // Once with its log kept, to see that it found the library up to date; the timed runs'
  // logs go to /dev/null, so that what they write to files is theirs alone.
  bench::Command checked = program.command;
  checked.err = fx.path("same/" + std::string(name) + ".err");
  if (bench::run(checked).status != 0 ||
      bench::read_text(checked.err)
              .find(dry ? "drvset: dry run: a run would leave the library as it is"
                        : "drvset: already up to date: ") == std::string::npos)
    bench::fail(std::string(name) +
                ": the run did not find its library up to date: " + checked.err);
  const bench::Comparison c = bench::compare(program, baseline, bench::pairs_wanted());
  if (std::filesystem::last_write_time(library) != before)
    bench::fail(std::string(name) + ": the installed library was written");
  constexpr double kGoal = 0.60;
  // A run that takes the lock creates its file in the destination directory and removes it
  // again: the host counts the metadata blocks that this dirties as written by the run (the
  // directory's, the inode's, the bitmaps': 4 KB each, each only when it was clean), though
  // the lock file itself holds no byte. A dry run takes no lock.
  const long long lock_bytes = dry ? 0 : 4 * 4096;
  std::printf(
      "%-16s %.2fx cmp (goal <= %.2fx, %s)   written %lld bytes (goal: none but the lock's, "
      "%s)   peak %.2f MB   [drvset %.1f ms, cmp %.1f ms; ratios %.2f-%.2f over %d pairs; write "
      "calls %lld bytes, the log%s]\n",
      name, c.ratio, kGoal, bench::verdict(c.ratio <= kGoal), c.most_written,
      bench::verdict(c.most_written <= lock_bytes), bench::peak_mb(c.peak_kb), c.program_s * 1e3,
      c.baseline_s * 1e3, c.lowest, c.highest, c.pairs, c.most_wchar, dry ? " and the plan" : "");
}

}  // namespace

int main() {
  prepare_libraries();
  const double mb =
      static_cast<double>(std::filesystem::file_size(fixture().path("lib/BENCH.ZRL"))) / 1e6;
  std::printf("unchanged        over a %.1f MB library, against cmp of it with a copy\n", mb);
  measure("same install", "same/install/", false, false);
  measure("same update", "same/update/", true, false);
  measure("dry run install", "same/install/", false, true);
  measure("dry run update", "same/update/", true, true);
  std::error_code ec;
  std::filesystem::remove_all(fixture().path("same"), ec);
  return 0;
}
