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
