// SPDX-License-Identifier: Apache-2.0
// Temporary files on a mapped drive: the image of the installed library in TMP and the
// library being written go on every way out, when every name goes through a drive letter
// whose directory has a long path.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "open_files.h"
#include "scenario/demo_fixture.h"
#include "scenario/library_files.h"

using scenario::Demo;

namespace {

// Over the installed library (Brightline Laser 300): auto-select, install replacing it, a key
// after it, leave.
const char kUpdate[] = "2 3 2 Enter Esc";
// Over the installed library: only flag its printers, mark Tessel T-100 (its driver on the
// first diskette, its width table on the second), install replacing the library, a key at
// the notice of disk swaps, ESC at the disk prompt.
const char kTesselEscAtTheDisk[] = "1 1 Down Down Down Enter F7 Esc Esc 3 2 Enter Esc";
const char kDialogue[] = "2 - Delete the existing library and create a new library";
const char kDiskPrompt[] = "Press ESC to abort, any other key when ready.";
const char kImage[] = "tmp/ZRLTEMP@.$$$";
const char kPartial[] = "dest/ZRLNEW@.$$$";

class ScenarioMappedDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    // Longer than a string keeps in place: the drive table's own storage is what is read.
    ASSERT_GT(demo.dir.size(), 15u);
    ASSERT_EQ(demo.run("1 Enter F7 Esc Esc 3 Enter Esc").status, 32);
    installed = scenario::dir_files(demo.path("dest"));
    // An update of the installed printer's driver and one of its width tables, large
    // enough that the new library outgrows a file-size limit that the image of the old one
    // (and the screens file) stay under.
    std::filesystem::create_directories(demo.path("upd"));
    std::string gpd = scenario::read_file(demo.path("files/BL300.GPD"));
    scenario::write_file(demo.path("upd/BL300.GPD"), gpd + "updated");
    scenario::write_file(demo.path("upd/BLPORT.WID"), std::string(200000, 'U'));
    auto made = scenario::run(std::string(DRVSET_BUILD_DIR) + "/flib",
                              {"create", demo.path("src/UPD.SLB"), "BL300.GPD", "BLPORT.WID"},
                              {.cwd = demo.path("upd")});
    ASSERT_EQ(made.status, 0) << made.err;
    scenario::write_file(demo.path("src/UPD.CTL"),
                         ".VENDOR \"Brightline\"\r\n.PRINTERS\r\n"
                         "\"Brightline Laser 300\"  \"BL300.GPD\"\r\n.ENDLIST\r\n");
    // The update library takes the source library's place: the control file is a file.
    scenario::write_file(demo.path("src/DEMO.CTL"),
                         scenario::read_file(demo.path("files/DEMO.CTL")));
    std::filesystem::create_directories(demo.path("tmp"));
  }

  scenario::Options options(const std::string& keys) const {
    return {.keys = keys,
            .env = {{"DRVSET_DRIVES", "C=" + demo.dir}, {"TMP", "C:\\TMP"}},
            .cwd = demo.dir};
  }
  static std::vector<std::string> update_args() {
    return {"DEMO.CTL", "DEMO", "DEMO.ZRL", "C:\\SRC\\", "C:\\DEST\\", "NULL", "UPD", "UPD"};
  }
  static std::vector<std::string> two_disk_args() {
    return {"DEMO.CTL", "PRNDISK", "DEMO.ZRL", "C:\\SRC2\\", "C:\\DEST\\"};
  }

  // Neither temporary file is left, and the library is the one installed before the run.
  void nothing_left_and_the_library_kept() const {
    EXPECT_TRUE(scenario::dir_files(demo.path("tmp")).empty());
    EXPECT_TRUE(scenario::dir_files(demo.path("dest")) == installed)
        << "dest holds " << scenario::dir_files(demo.path("dest")).size();
  }

  Demo demo;
  std::map<std::string, std::string> installed;
};

TEST_F(ScenarioMappedDrive, AnUpdateThatWritesItsLibraryLeavesNoImage) {
  auto r = scenario::run_drvset(update_args(), options(kUpdate));
  ASSERT_EQ(r.status, 32) << r.err;
  EXPECT_GE(r.last().find("Deleting temporary file: C:\\TMP\\ZRLTEMP@.$$$").first, 0);
  EXPECT_TRUE(scenario::dir_files(demo.path("tmp")).empty());
  EXPECT_EQ(scenario::dir_files(demo.path("dest")).size(), 1u);
}

// The write of the new library fails past a file-size limit, the image already made.
TEST_F(ScenarioMappedDrive, AFailedWriteLeavesNeitherFile) {
  const char* prlimit = "/usr/bin/prlimit";
  if (!std::filesystem::exists(prlimit)) GTEST_SKIP() << "no prlimit";
  std::vector<std::string> args = {"--fsize=131072", DRVSET_BIN};
  for (const std::string& a : update_args()) args.push_back(a);
  auto r = scenario::run(prlimit, args, options(kUpdate));
  EXPECT_EQ(r.status, 16) << r.err;
  EXPECT_NE(r.err.find("DOS ERROR on last driver file write"), std::string::npos) << r.err;
  EXPECT_GE(r.last().find("Deleting temporary file: C:\\TMP\\ZRLTEMP@.$$$").first, 0);
  nothing_left_and_the_library_kept();
}

// SIGTERM while the installed library is asked about, its image made.
TEST_F(ScenarioMappedDrive, ASignalAfterTheImageIsMadeLeavesNoImage) {
  const int dialogue =
      scenario::key_wait_showing(scenario::run_drvset(update_args(), options(kUpdate)), kDialogue);
  ASSERT_GT(dialogue, 0);
  installed = scenario::dir_files(demo.path("dest"));
  scenario::HeldRun run(update_args(), options(kUpdate), {dialogue});
  ASSERT_TRUE(run.held());
  // Made, and without a name in TMP.
  ASSERT_EQ(testing_files::unnamed_files_open(std::to_string(run.pid()), demo.path("tmp")).size(),
            1u);
  ASSERT_FALSE(std::filesystem::exists(demo.path(kImage)));
  kill(run.pid(), SIGTERM);
  EXPECT_EQ(run.finish().status, 128 + SIGTERM);
  nothing_left_and_the_library_kept();
}

// Writing from two diskettes, the second taken out while the installed library is asked
// about: ESC at its prompt, or SIGTERM there, with half the new library on the disk.
TEST_F(ScenarioMappedDrive, LeavingAtTheDiskPromptLeavesNoHalfLibrary) {
  const std::string disk_b = demo.path("src2/PRNDISKB.SLB"), away = demo.path("PRNDISKB.SLB");
  const int dialogue = scenario::key_wait_showing(
      scenario::run_drvset(two_disk_args(), options(kTesselEscAtTheDisk)), kDialogue);
  ASSERT_GT(dialogue, 0);
  installed = scenario::dir_files(demo.path("dest"));

  int prompt = -1;
  {
    scenario::HeldRun probe(two_disk_args(), options(kTesselEscAtTheDisk), {dialogue});
    ASSERT_TRUE(probe.held());
    std::filesystem::rename(disk_b, away);
    auto r = probe.finish();
    EXPECT_EQ(r.status, 3) << r.err;
    prompt = scenario::key_wait_showing(r, kDiskPrompt, dialogue);
    ASSERT_GT(prompt, dialogue);
    std::filesystem::rename(away, disk_b);
    nothing_left_and_the_library_kept();
    if (HasFailure()) return;
  }
  for (int sig : {0, SIGTERM}) {
    SCOPED_TRACE(sig == 0 ? "ESC" : "SIGTERM");
    scenario::HeldRun run(two_disk_args(), options(kTesselEscAtTheDisk), {dialogue, prompt});
    ASSERT_TRUE(run.held());
    std::filesystem::rename(disk_b, away);
    ASSERT_TRUE(run.held());
    EXPECT_EQ(
        testing_files::unnamed_files_open(std::to_string(run.pid()), demo.path("dest")).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(demo.path(kPartial)));
    if (sig != 0) kill(run.pid(), sig);
    auto r = run.finish();
    EXPECT_EQ(r.status, sig == 0 ? 3 : 128 + sig) << r.err;
    nothing_left_and_the_library_kept();
    std::filesystem::rename(away, disk_b);
  }
}

}  // namespace
