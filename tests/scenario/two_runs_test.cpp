// SPDX-License-Identifier: Apache-2.0
// Two runs of drvset on one destination, as two administrators on a shared machine start
// them: at once, the first writes and the second is told so and touches nothing; one after
// the other, what a run that was killed left does not stop the next.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "open_files.h"
#include "scenario/demo_fixture.h"
#include "scenario/library_files.h"

using scenario::Demo;

namespace {

const std::string kFlib = std::string(DRVSET_BUILD_DIR) + "/flib";

// Over the library installed first: only flag its printers, mark Tessel T-100 (its driver
// on the first diskette, its width table on the second), install replacing the library,
// and a key for each wait after that.
const char kTessel[] = "1 1 Down Down Down Enter F7 Esc Esc 3 2 Enter Enter Enter Esc";
const char kDialogue[] = "2 - Delete the existing library and create a new library";
const char kDiskPrompt[] = "Press ESC to abort, any other key when ready.";
const char kTemporaryName[] = "dest/ZRLNEW@.$$$";

class ScenarioTwoRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(demo.run("1 Enter F7 Esc Esc 3 Enter Esc").status, 32);
    disk_b = demo.path("src2/PRNDISKB.SLB");
    away = demo.path("PRNDISKB.SLB");
    // Where the existing library is asked about, with both diskettes in.
    dialogue = scenario::key_wait_showing(run_tessel("dest/"), kDialogue);
    ASSERT_GT(dialogue, 0);
  }

  std::vector<std::string> tessel_args(const std::string& dstpath) const {
    return {"DEMO.CTL", "PRNDISK", "DEMO.ZRL", "src2/", dstpath};
  }
  scenario::Options options() const {
    return {.keys = kTessel, .env = {{"DRVSET_DRIVES", "C=" + demo.dir}}, .cwd = demo.dir};
  }
  scenario::Result run_tessel(const std::string& dstpath) const {
    return scenario::run_drvset(tessel_args(dstpath), options());
  }

  // Where the second diskette is asked for while writing, when it is taken out while the
  // existing library is asked about.
  int disk_prompt_while_writing(const std::string& dstpath) {
    scenario::HeldRun probe(tessel_args(dstpath), options(), {dialogue});
    EXPECT_TRUE(probe.held());
    std::filesystem::rename(disk_b, away);
    scenario::Result r = probe.finish();
    std::filesystem::rename(away, disk_b);
    return scenario::key_wait_showing(r, kDiskPrompt, dialogue);
  }

  // The files of the destination that the run writes without a name.
  size_t half_written_by(int pid) const {
    return testing_files::unnamed_files_open(std::to_string(pid), demo.path("dest")).size();
  }

  Demo demo;
  std::string disk_b, away;
  int dialogue = -1;
};

// The first run is held half-way through writing, the second diskette asked for; the
// second run, naming the directory through a drive letter, reaches the install while it
// waits. Before, the second removed the first's half-written file and wrote its own under
// the same name, which the first then renamed over the library, ending with 32 and a
// library whose last driver runs past its end.
TEST_F(ScenarioTwoRuns, TheSecondRunIsRefusedAndTouchesNothing) {
  const int writing = disk_prompt_while_writing("dest/");
  ASSERT_GT(writing, dialogue);

  scenario::HeldRun first(tessel_args("dest/"), options(), {dialogue, writing});
  ASSERT_TRUE(first.held());
  std::filesystem::rename(disk_b, away);
  ASSERT_TRUE(first.held());
  // Half-written, and without a name: nothing the second run could reach.
  ASSERT_EQ(half_written_by(first.pid()), 1u);
  ASSERT_FALSE(std::filesystem::exists(demo.path(kTemporaryName)));
  std::filesystem::rename(away, disk_b);  // the second run's compile needs it
  const auto before = scenario::dir_files(demo.path("dest"));

  // Held, should it get so far, where the first one is.
  scenario::HeldRun second(tessel_args("C:\\DEST\\"), options(), {dialogue, writing});
  const bool second_got_to_the_dialogue = second.held();
  if (second_got_to_the_dialogue) {
    std::filesystem::rename(disk_b, away);
    second.held();
    std::filesystem::rename(away, disk_b);
  }
  EXPECT_FALSE(second_got_to_the_dialogue);
  EXPECT_EQ(scenario::dir_files(demo.path("dest")), before);

  scenario::Result r1 = first.finish();
  EXPECT_EQ(r1.status, 32) << r1.err;
  // As it is the moment the first run has ended, before anything else could mend it.
  auto check = scenario::run(kFlib, {"check", demo.path("dest/DEMO.ZRL")});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(scenario::dir_files(demo.path("dest")).size(), 1u);

  scenario::Result r2 = second.finish();
  EXPECT_EQ(r2.status, 6) << r2.err;
  EXPECT_NE(r2.err.find("ANOTHER RUN IS WRITING A LIBRARY IN: C:\\DEST\\"), std::string::npos)
      << r2.err;
  EXPECT_NE(r2.err.find("Nothing was changed"), std::string::npos) << r2.err;
}

// A run killed while it holds the destination leaves its lock file behind; the lock went
// with the process, so the next run installs all the same, and takes the file away.
TEST_F(ScenarioTwoRuns, ALockFileLeftByAKilledRunStopsNobody) {
  scenario::HeldRun killed(tessel_args("dest/"), options(), {dialogue});
  ASSERT_TRUE(killed.held());
  ASSERT_TRUE(std::filesystem::exists(demo.path("dest/ZRLLOCK@.$$$")));
  kill(killed.pid(), SIGKILL);
  EXPECT_EQ(killed.finish().status, 128 + SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(demo.path("dest/ZRLLOCK@.$$$")));

  scenario::Result r = run_tessel("C:\\DEST\\");
  EXPECT_EQ(r.status, 32) << r.err;
  EXPECT_EQ(scenario::run(kFlib, {"check", demo.path("dest/DEMO.ZRL")}).status, 0);
  EXPECT_EQ(scenario::dir_files(demo.path("dest")).size(), 1u);
}

// Killed half-way through writing the library, the first run leaves no part of it; the
// next installs. Before, the half-written file stayed under the temporary name and every
// later run ended with 6 until someone removed it.
TEST_F(ScenarioTwoRuns, ARunKilledWhileWritingLeavesNothingThatStopsTheNext) {
  const int writing = disk_prompt_while_writing("dest/");
  ASSERT_GT(writing, dialogue);
  const auto installed = scenario::dir_files(demo.path("dest"));

  scenario::HeldRun killed(tessel_args("dest/"), options(), {dialogue, writing});
  ASSERT_TRUE(killed.held());
  std::filesystem::rename(disk_b, away);
  ASSERT_TRUE(killed.held());
  EXPECT_EQ(half_written_by(killed.pid()), 1u);
  kill(killed.pid(), SIGKILL);
  EXPECT_EQ(killed.finish().status, 128 + SIGKILL);
  std::filesystem::rename(away, disk_b);
  // The lock file may stay; it stops nobody.
  std::filesystem::remove(demo.path("dest/ZRLLOCK@.$$$"));
  EXPECT_TRUE(scenario::dir_files(demo.path("dest")) == installed);

  scenario::Result r = run_tessel("C:\\DEST\\");
  EXPECT_EQ(r.status, 32) << r.err;
  EXPECT_EQ(scenario::run(kFlib, {"check", demo.path("dest/DEMO.ZRL")}).status, 0);
  EXPECT_EQ(scenario::dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});
}

// What a run that was stopped may leave at the temporary name (on a file system that keeps
// no unnamed files, or cut off between naming the finished library and renaming it): a
// file, or a link that someone put there. A batch run removes it, the link and not what it
// leads to, says so in its log, and installs.
TEST_F(ScenarioTwoRuns, ABatchRunRemovesWhatAStoppedRunLeftAndSaysSo) {
  scenario::write_file(demo.path("elsewhere"), "not a library");
  struct Case {
    const char* what;
    bool link;
  } cases[] = {{"a half-written library", false}, {"a link", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.link) {
      std::filesystem::create_symlink(demo.path("elsewhere"), demo.path(kTemporaryName));
    } else {
      scenario::write_file(demo.path(kTemporaryName), std::string(3000, 'h'));
    }
    auto r = scenario::run_drvset({"DEMO.CTL", "-PRNDISK", "DEMO.ZRL", "src2/", "dest/"},
                                  {.no_keys_file = true, .cwd = demo.dir});
    EXPECT_EQ(r.status, 32) << r.err;
    // Said once, in the log, as the work window shows it.
    const std::string said = "Removed what a stopped run left: dest/ZRLNEW@.$$$";
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << r.err;
    EXPECT_EQ(scenario::run(kFlib, {"check", demo.path("dest/DEMO.ZRL")}).status, 0);
    EXPECT_EQ(scenario::dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});
    EXPECT_EQ(scenario::read_file(demo.path("elsewhere")), "not a library");
  }
}

}  // namespace
