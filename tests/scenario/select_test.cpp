// SPDX-License-Identifier: Apache-2.0
// Printers selected by name (DRVSET_SELECT) in the demo: installed unattended when nobody
// can answer a key, marked for the pick lists when somebody can, and a line that names no
// printer stopping the run before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scenario/demo_fixture.h"
#include "scenario/library_files.h"

using scenario::Demo;

namespace {

using scenario::dir_entries;
using scenario::library_checks;

std::set<std::string> items(const std::string& lib) {
  const std::vector<std::string> names = scenario::library_items(lib);
  return {names.begin(), names.end()};
}

const char kTwoPrinters[] =
    "# the second floor\n"
    "Brightline\tBrightline Laser 300\n"
    "\n"
    "tessel  \tTESSEL T-100 \r\n";

const std::set<std::string> kTwoPrintersItems = {"!!ZRLPRT.DAT", "BL300.GPD", "BLPORT.WID",
                                                 "BLLAND.WID",   "T100.GPD",  "TSTD.WID"};

scenario::Result batch(const Demo& demo, const std::string& selection,
                       const std::vector<std::string>& args = {"DEMO.CTL", "DEMO", "DEMO.ZRL",
                                                               "src/", "dest/"}) {
  scenario::write_file(demo.path("select.txt"), selection);
  return scenario::run_drvset(
      args,
      {.no_keys_file = true, .env = {{"DRVSET_SELECT", demo.path("select.txt")}}, .cwd = demo.dir});
}

TEST(ScenarioSelect, WithoutATerminalTheNamedPrintersAreInstalled) {
  Demo demo;
  auto r = batch(demo, kTwoPrinters);
  ASSERT_EQ(r.status, 32) << r.err;
  EXPECT_EQ(items(demo.path("dest/DEMO.ZRL")), kTwoPrintersItems);
  EXPECT_TRUE(library_checks(demo.path("dest/DEMO.ZRL")));
  // The install-all form installs the named printers instead of everything.
  auto all = batch(demo, kTwoPrinters, {"DEMO.CTL", "-DEMO", "ALL.ZRL", "src/", "dest/"});
  ASSERT_EQ(all.status, 32) << all.err;
  EXPECT_EQ(items(demo.path("dest/ALL.ZRL")), kTwoPrintersItems);
}

// Over a library installed before: the existing library's questions are answered as the
// install-all form answers them, so the new selection replaces the old one whole.
TEST(ScenarioSelect, AnExistingLibraryIsReplacedByTheSelection) {
  Demo demo;
  ASSERT_EQ(batch(demo, "Quillmark\tQuillmark QM-9\n").status, 32);
  auto r = batch(demo, kTwoPrinters);
  ASSERT_EQ(r.status, 32) << r.err;
  EXPECT_EQ(items(demo.path("dest/DEMO.ZRL")), kTwoPrintersItems);
  EXPECT_EQ(dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});
}

// The library holds the printers named: each installed printer the selection leaves out,
// and each it adds, is named in the dry run's plan, the log and the outcome line, one the
// catalogue no longer has included (by the name its record holds, without a vendor).
TEST(ScenarioSelect, EveryInstalledPrinterLeftOutAndEveryOneAddedIsNamed) {
  Demo demo;
  ASSERT_EQ(batch(demo,
                  "Brightline\tBrightline Laser 300\nTessel\tTessel T-100\n"
                  "Tessel\tTessel T-200\n")
                .status,
            32);
  // Tessel T-200 is gone from the catalogue.
  std::string ctl = scenario::read_file(demo.path("files/DEMO.CTL"));
  const std::string t200 = "\"Tessel T-200\"            \"T200.GPD\"";
  ASSERT_NE(ctl.find(t200), std::string::npos);
  ctl.erase(ctl.find(t200), t200.size());
  scenario::write_file(demo.path("src/DEMO.CTL"), ctl);
  const std::string selection = "Brightline\tBrightline Laser 300\nQuillmark\tQuillmark QM-9\n";
  const std::string before = scenario::read_file(demo.path("dest/DEMO.ZRL"));

  scenario::write_file(demo.path("select.txt"), selection);
  auto plan = scenario::run_drvset(
      {"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"},
      {.no_keys_file = true,
       .env = {{"DRVSET_SELECT", demo.path("select.txt")}, {"DRVSET_DRY_RUN", "1"}},
       .cwd = demo.dir});
  EXPECT_EQ(plan.status, 40) << plan.err;
  EXPECT_NE(plan.out.find("Printers: 2\n"
                          "  Brightline\tBrightline Laser 300\tBL300.GPD\n"
                          "  Quillmark\tQuillmark QM-9\tQM9.GPD\n"
                          "Printers removed: 2\n"
                          "  Tessel\tTessel T-100\tT100.GPD\n"
                          "  \tTessel Tessel T-200\tT200.GPD\n"
                          "Printers added: 1\n"
                          "  Quillmark\tQuillmark QM-9\tQM9.GPD\n"
                          "Files: "),
            std::string::npos)
      << plan.out;
  EXPECT_EQ(scenario::read_file(demo.path("dest/DEMO.ZRL")), before);

  auto r = batch(demo, selection);
  ASSERT_EQ(r.status, 32) << r.err;
  for (const char* line : {"Installed printer left out: \"Tessel\" \"Tessel T-100\"\n",
                           "Installed printer left out: \"Tessel Tessel T-200\" (not in the "
                           "catalogue)\n",
                           "Printer added: \"Quillmark\" \"Quillmark QM-9\"\n"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\nin:\n" << r.err;
  EXPECT_NE(r.err.find("drvset: library written: dest/DEMO.ZRL (2 printers, 5 files, 11.4 KB); 2 "
                       "printers removed: \"Tessel\" \"Tessel T-100\", \"Tessel Tessel T-200\" "
                       "(not in the catalogue); 1 added: \"Quillmark\" \"Quillmark QM-9\"\n"),
            std::string::npos)
      << r.err;

  // Against the library just written, nothing changes, and nothing is named; into a
  // destination with no library, nothing is removed and the outcome names nothing either.
  auto again = batch(demo, selection);
  ASSERT_EQ(again.status, 32) << again.err;
  EXPECT_EQ(again.err.find("left out:"), std::string::npos) << again.err;
  EXPECT_EQ(again.err.find("added"), std::string::npos) << again.err;
  auto fresh = batch(demo, selection, {"DEMO.CTL", "DEMO", "NEW.ZRL", "src/", "dest/"});
  ASSERT_EQ(fresh.status, 32) << fresh.err;
  EXPECT_EQ(fresh.err.find("added"), std::string::npos) << fresh.err;
}

TEST(ScenarioSelect, ALineThatNamesNoPrinterEndsTheRunBeforeAnythingIsWritten) {
  Demo demo;
  auto r = batch(demo,
                 "Brightline\tBrightline Laser 300\n"
                 "Acme\tRoadrunner 9000\n"
                 "Tessel T-100\n");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(dir_entries(demo.path("dest")).empty());
  ASSERT_EQ(r.screens.size(), 2u);  // the one key wait, and the exit
  const auto& shown = r.screens[0];
  EXPECT_GE(shown.find("line 2: \"Acme\" \"Roadrunner 9000\"").first, 0);
  EXPECT_GE(
      shown.find("line 3: \"Tessel T-100\" has no TAB between the vendor and the printer").first,
      0);
  EXPECT_GE(shown.find("Nothing has been installed.  Press any key to exit.").first, 0);
  for (const char* line : {"names printers the catalogue does not hold:",
                           "line 2: \"Acme\" \"Roadrunner 9000\"", "line 3: \"Tessel T-100\""})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
}

TEST(ScenarioSelect, ASelectionFileThatIsNotThere) {
  Demo demo;
  auto r = scenario::run_drvset(
      {"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"},
      {.no_keys_file = true, .env = {{"DRVSET_SELECT", demo.path("nope.txt")}}, .cwd = demo.dir});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("SELECTION FILE NOT FOUND:"), std::string::npos) << r.err;
  EXPECT_TRUE(dir_entries(demo.path("dest")).empty());
}

// With somebody to answer keys the menu comes as usual, the named printers marked: option 2
// lists them, and leaving asks the double-check about two marked printers.
TEST(ScenarioSelect, WithKeysTheMenuShowsTheMarks) {
  Demo demo;
  scenario::write_file(demo.path("select.txt"), kTwoPrinters);
  auto r = demo.run("2 Enter Esc q", {}, {{"DRVSET_SELECT", demo.path("select.txt")}});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.screens.size(), 3u);
  const auto& list = r.screens[1];
  EXPECT_GE(list.find("Brightline Laser 300").first, 0);
  EXPECT_GE(list.find("Tessel T-100").first, 0);
  EXPECT_EQ(list.find("Brightline Laser 600").first, -1);
  EXPECT_GE(r.screens[3].find("You have 2 drivers marked").first, 0);
  EXPECT_TRUE(dir_entries(demo.path("dest")).empty());
}

}  // namespace
