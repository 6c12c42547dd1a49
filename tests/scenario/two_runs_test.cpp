// Two runs of drvset on one destination at once, as two administrators on a shared machine
// start them: the first writes, the second is told so and touches nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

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
  ASSERT_TRUE(std::filesystem::exists(demo.path("dest/ZRLNEW@.$$$")));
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

}  // namespace
