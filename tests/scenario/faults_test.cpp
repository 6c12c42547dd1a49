// Faults from around the process that a person can cause: limits the shell puts on it, a
// run ended in the middle of reading.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "scenario/demo_fixture.h"
#include "scenario/library_files.h"

using scenario::Demo;

namespace {

using scenario::dir_entries;

// Under a file-size limit (ulimit -f) the write past it fails instead of the signal ending
// the run: the failure is named, the library installed before stays, and nothing is left
// beside it.
TEST(ScenarioFaults, AFileSizeLimitFailsTheWriteAndKeepsTheOldLibrary) {
  const char* prlimit = "/usr/bin/prlimit";
  if (!std::filesystem::exists(prlimit)) GTEST_SKIP() << "no prlimit";
  Demo demo;
  ASSERT_EQ(demo.run("1 Enter F7 Esc Esc 3 Enter Esc").status, 32);
  const std::string old = scenario::read_file(demo.path("dest/DEMO.ZRL"));
  // Everything (about 43 KB) against 20 KB; one key for the plotter's notice, one for the
  // failure.
  auto r = scenario::run(
      prlimit, {"--fsize=20480", DRVSET_BIN, "DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"},
      {.keys = "Enter Enter", .cwd = demo.dir});
  EXPECT_EQ(r.status, 16) << r.err;
  EXPECT_NE(r.err.find("DOS ERROR on last driver file write"), std::string::npos) << r.err;
  EXPECT_EQ(dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});
  EXPECT_EQ(scenario::read_file(demo.path("dest/DEMO.ZRL")), old);
}

// Ctrl-C at the pause while the control file is being read: the run ends with 2, and the
// exit routine closes the control file too.
TEST(ScenarioFaults, CtrlCWhileTheControlFileIsReadClosesIt) {
  Demo demo;
  // The first key is seen after the index is read, the second once reading has begun.
  auto r = demo.run("@q Enter @q Ctrl-C");
  EXPECT_EQ(r.status, 2) << r.err;
  ASSERT_EQ(r.screens.size(), 3u);
  const auto& pause = r.screens[1];
  EXPECT_EQ(pause.find("Reading library control file:").first, 22);
  EXPECT_EQ(pause.find("PAUSE: Press ^C to exit, any other key to continue..").first, 23);
}

}  // namespace
