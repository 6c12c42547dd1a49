// SPDX-License-Identifier: Apache-2.0
// Whole installs on the demonstration catalogue, in the menu form and the install-all form.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "scenario/demo_fixture.h"
#include "scenario/library_files.h"

using scenario::Demo;

namespace {

using scenario::dir_entries;
using scenario::library_checks;

bool logged(const scenario::Result& r, const std::string& line) {
  for (const auto& l : r.log)
    if (l == line) return true;
  return false;
}

TEST(ScenarioInstall, MenuFormWritesTheMarkedPrinterWithItsWidthTables) {
  Demo demo;
  // Option 1: Brightline (the first vendor), its first printer; option 3; a key after it.
  auto r = demo.run("1 Enter F7 Esc Esc 3 Enter Esc");
  ASSERT_EQ(r.status, 32) << r.err;
  EXPECT_EQ(dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});
  EXPECT_EQ(scenario::library_items(demo.path("dest/DEMO.ZRL")),
            (std::vector<std::string>{"!!ZRLPRT.DAT", "BL300.GPD", "BLPORT.WID", "BLLAND.WID"}));
  EXPECT_TRUE(library_checks(demo.path("dest/DEMO.ZRL")));
  EXPECT_TRUE(logged(r, "tone 2000 2"));  // the library-written tone
}

// Host paths are used as they are spelled: an upper-case twin that someone else made beside
// the source or the destination directory is never read from nor written to.
TEST(ScenarioInstall, AnUpperCaseTwinOfAHostPathIsLeftAlone) {
  Demo demo;
  std::filesystem::create_directory(demo.path("DEST"));
  std::filesystem::create_directory(demo.path("SRC"));
  scenario::write_file(demo.path("SRC/DEMO.CTL"), ".VENDOR \"Planted\"\r\n");
  auto r = scenario::run_drvset({"DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"},
                                {.keys = "Enter", .cwd = demo.dir});
  ASSERT_EQ(r.status, 32) << r.err;
  EXPECT_TRUE(library_checks(demo.path("dest/DEMO.ZRL")));
  EXPECT_TRUE(dir_entries(demo.path("DEST")).empty());
  EXPECT_GT(scenario::library_items(demo.path("dest/DEMO.ZRL")).size(),
            10u);  // the demo's, not the planted one
}

TEST(ScenarioInstall, InstallAllFormWritesEverySupportedPrinter) {
  Demo demo;
  // The demo's plotter has no driver ("P999"): one key answers its notice.
  auto r = scenario::run_drvset({"DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"},
                                {.keys = "Enter", .cwd = demo.dir});
  ASSERT_EQ(r.status, 32) << r.err;
  auto names = scenario::library_items(demo.path("dest/DEMO.ZRL"));
  EXPECT_EQ(names.size(), 17u);  // the document, 9 drivers, 7 width tables
  EXPECT_EQ(names.front(), "!!ZRLPRT.DAT");
  EXPECT_TRUE(library_checks(demo.path("dest/DEMO.ZRL")));
  bool dropped = false;
  for (const auto& s : r.screens) dropped |= s.find("PRINTER NOT SUPPORTED").first >= 0;
  EXPECT_TRUE(dropped);
}

// A batch run: the plotter's notice only acknowledges, so it goes on by itself and says
// on standard error which printer was dropped.
TEST(ScenarioInstall, InstallAllWithoutKeysInstallsTheSupportedPrintersUnattended) {
  Demo demo;
  auto r = scenario::run_drvset({"DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"},
                                {.no_keys_file = true, .cwd = demo.dir});
  ASSERT_EQ(r.status, 32) << r.err;
  EXPECT_EQ(scenario::library_items(demo.path("dest/DEMO.ZRL")).size(), 17u);
  EXPECT_TRUE(library_checks(demo.path("dest/DEMO.ZRL")));
  EXPECT_EQ(dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});
  EXPECT_NE(r.err.find("PRINTER NOT SUPPORTED: (Ostrander Ostrander Plotter 1) dropped by "
                       "install.\nPress any key to continue.\n"),
            std::string::npos)
      << r.err;
  // Nothing went wrong: the one line of drvset's own is the outcome, last.
  const std::string outcome = "drvset: library written: dest/DEMO.ZRL (10 printers, 16 files, ";
  EXPECT_EQ(r.err.find("drvset: "), r.err.find(outcome)) << r.err;
  EXPECT_NE(r.err.rfind("\n" + outcome), std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - 5), " KB)\n") << r.err;
}

// Every item's bytes, by name.
std::map<std::string, std::string> contents(const std::string& lib, const std::string& dir) {
  auto r = scenario::run(std::string(DRVSET_BUILD_DIR) + "/flib", {"extract", lib, dir});
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    files[e.path().filename().string()] = scenario::read_file(e.path().string());
  return files;
}

TEST(ScenarioInstall, TwoVolumeLibraryInstallsTheSameFiles) {
  Demo demo;
  auto one = scenario::run_drvset({"DEMO.CTL", "-DEMO", "ONE.ZRL", "src/", "dest/"},
                                  {.keys = "Enter", .cwd = demo.dir});
  auto two = scenario::run_drvset({"DEMO.CTL", "-PRNDISK", "TWO.ZRL", "src2/", "dest/"},
                                  {.keys = "Enter", .cwd = demo.dir});
  ASSERT_EQ(one.status, 32) << one.err;
  ASSERT_EQ(two.status, 32) << two.err;
  // The files of the second volume come after those of the first, so only the order differs.
  auto a = contents(demo.path("dest/ONE.ZRL"), demo.path("one"));
  auto b = contents(demo.path("dest/TWO.ZRL"), demo.path("two"));
  EXPECT_EQ(a.size(), 17u);
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(library_checks(demo.path("dest/TWO.ZRL")));
}

// The demo is an example to copy: every printer it installs is found again in the library
// it wrote, by the 20 characters the control document keeps of its name, so a second run
// that marks what the library holds writes the same library again.
TEST(ScenarioInstall, DemoLibraryIsFoundAgainWhole) {
  Demo demo;
  auto first = scenario::run_drvset({"DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"},
                                    {.keys = "Enter", .cwd = demo.dir});
  ASSERT_EQ(first.status, 32) << first.err;
  auto before = contents(demo.path("dest/DEMO.ZRL"), demo.path("one"));
  // Auto-select what the library holds (2), install (3), replace it (2), a key after it.
  auto r = demo.run("2 3 2 Enter Esc");
  ASSERT_EQ(r.status, 32) << r.err;
  for (const auto& s : r.screens) EXPECT_EQ(s.find("NOT FOUND").first, -1) << s.heading;
  auto after = contents(demo.path("dest/DEMO.ZRL"), demo.path("two"));
  EXPECT_EQ(after["!!ZRLPRT.DAT"], before["!!ZRLPRT.DAT"]);
  EXPECT_TRUE(after == before);
}

TEST(ScenarioInstall, MissingSecondVolumeAsksForItsDisk) {
  Demo demo;
  std::filesystem::remove(demo.path("src2/PRNDISKB.SLB"));
  // The plotter's notice, the swap notice, a retry at "DIFFERENT DISK REQUIRED" with the disk
  // still missing, then ESC there ends the run with 3.
  auto r = scenario::run_drvset({"DEMO.CTL", "-PRNDISK", "DEMO.ZRL", "src2/", "dest/"},
                                {.keys = "Enter Enter Enter Esc", .cwd = demo.dir});
  EXPECT_EQ(r.status, 3) << r.err;
  ASSERT_GE(r.screens.size(), 4u);
  EXPECT_GE(
      r.screens[1].find("The installation procedure may require a number of disk swaps.").first, 0);
  for (int i : {2, 3}) {
    const auto& prompt = r.screens[i];
    EXPECT_EQ(prompt.find("disk swaps").first, -1);  // the notice comes once
    EXPECT_GE(prompt.find("DIFFERENT DISK REQUIRED").first, 0);
    EXPECT_GE(prompt.find("Please insert DEMO PRINT DISK B in drive src2/").first, 0);
    // The file looked for, on the last row inside the window, below the prompt's text.
    EXPECT_EQ(prompt.find(" Looking for: src2/PRNDISKB.SLB"), std::make_pair(17, 5));
    EXPECT_GE(prompt.find("DO NOT REMOVE THE DISK UNTIL PROMPTED TO DO SO.").first, 16);
  }
  EXPECT_TRUE(dir_entries(demo.path("dest")).empty());
}

// A path too long for the window's row is not shown there (it is on standard error in a
// batch run); the prompt's own text stays as it is.
TEST(ScenarioInstall, ALookedForPathTooLongForTheWindowIsLeftOut) {
  Demo demo;
  const std::string deep = std::string(40, 'd') + "/" + std::string(14, 'e') + "/";
  std::filesystem::create_directories(demo.path(deep));
  auto r = scenario::run_drvset({"DEMO.CTL", "NOPE", "DEMO.ZRL", deep, "dest/"},
                                {.keys = "Enter Esc", .cwd = demo.dir});
  EXPECT_EQ(r.status, 3) << r.err;
  ASSERT_GE(r.screens.size(), 2u);
  const auto& prompt = r.screens[1];
  EXPECT_GE(prompt.find("DIFFERENT DISK REQUIRED").first, 0);
  EXPECT_EQ(prompt.find("Looking for:").first, -1);
  EXPECT_GE(prompt.find("DO NOT REMOVE THE DISK UNTIL PROMPTED TO DO SO.").first, 16);
}

TEST(ScenarioInstall, ExistingLibraryOptionOneKeepsABackup) {
  Demo demo;
  ASSERT_EQ(demo.run("1 Enter F7 Esc Esc 3 Enter Esc").status, 32);
  std::string first = scenario::read_file(demo.path("dest/DEMO.ZRL"));
  // Second run: select by hand at start-up, mark one more printer (Brightline Laser 600)
  // and keep the old library as .BAK.
  auto r = demo.run("1 1 Enter Down F7 Esc Esc 3 1 Enter Esc");
  ASSERT_EQ(r.status, 32) << r.err;
  EXPECT_EQ(dir_entries(demo.path("dest")), (std::set<std::string>{"DEMO.BAK", "DEMO.ZRL"}));
  EXPECT_EQ(scenario::read_file(demo.path("dest/DEMO.BAK")), first);
  EXPECT_TRUE(library_checks(demo.path("dest/DEMO.ZRL")));
}

TEST(ScenarioInstall, EscAtTheExistingLibraryLeavesItAsItWas) {
  Demo demo;
  ASSERT_EQ(demo.run("1 Enter F7 Esc Esc 3 Enter Esc").status, 32);
  std::string first = scenario::read_file(demo.path("dest/DEMO.ZRL"));
  auto r = demo.run("1 1 Enter Down F7 Esc Esc 3 Esc Esc q");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});
  EXPECT_EQ(scenario::read_file(demo.path("dest/DEMO.ZRL")), first);
}

}  // namespace
