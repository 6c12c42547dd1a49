// SPDX-License-Identifier: Apache-2.0
// Paths that come from the host (the command line, TMP) on the screens and on standard
// error: the text the user typed, never the PC's reading of its bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scenario/demo_fixture.h"
#include "scenario/harness.h"

using scenario::Demo;

namespace {

// A destination as a UTF-8 system spells it: korvén-łódź/, e acute and o acute letters of
// the PC's code page, l with stroke and z acute letters it lacks.
const std::string kDest =
    "korv\xc3\xa9n-\xc5\x82\xc3\xb3"
    "d\xc5\xba/";

struct LocaleCase {
  const char* locale;
  std::string dest_shown;   // as the screen shows it, in UTF-8, and as the log writes it
  std::string dest_stderr;  // as a message on standard error writes it
};
const LocaleCase kLocales[] = {
    {"C.UTF-8", kDest, kDest},
    // ASCII: each byte the locale cannot read is a character it cannot show, and a message
    // escapes it.
    {"C",
     "korv??n-????d?"
     "?/",
     "korv\\xC3\\xA9n-\\xC5\\x82\\xC3\\xB3"
     "d\\xC5\\xBA/"},
};

TEST(ScenarioHostPaths, ADestinationShowsAsTyped) {
  for (const LocaleCase& c : kLocales) {
    SCOPED_TRACE(c.locale);
    Demo demo;
    std::filesystem::create_directories(demo.path(kDest));
    const scenario::Options batch = {
        .no_keys_file = true, .env = {{"LC_ALL", c.locale}}, .cwd = demo.dir};
    auto installed = scenario::run_drvset({"DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", kDest}, batch);
    ASSERT_EQ(installed.status, 32) << installed.err;
    EXPECT_NE(installed.err.find("Opening output file: " + c.dest_shown + "DEMO.ZRL\n"),
              std::string::npos)
        << installed.err;
    // The installed library's dialog, at a key wait.
    auto r =
        scenario::run_drvset({"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", kDest},
                             {.keys = "1 Esc", .env = {{"LC_ALL", c.locale}}, .cwd = demo.dir});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.screens.empty());
    EXPECT_GE(r.screens[0].find(" Current library: " + c.dest_shown + "DEMO.ZRL").first, 0)
        << r.screens[0].text(8);
  }
}

// The reason for a usage error is on standard error, the path as typed; the usage screen on
// standard output shows it as text too.
TEST(ScenarioHostPaths, AUsageErrorSaysWhyOnStandardError) {
  for (const LocaleCase& c : kLocales) {
    SCOPED_TRACE(c.locale);
    Demo demo;
    std::filesystem::create_directories(demo.path(kDest));
    const std::string typed = kDest.substr(0, kDest.size() - 1);
    auto r = scenario::run_drvset(
        {"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", typed},
        {.no_keys_file = true, .env = {{"LC_ALL", c.locale}}, .cwd = demo.dir});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("ERROR: Parameter 5 is a directory: write it as " + c.dest_shown + "\n"),
              std::string::npos)
        << r.out;
    // Standard error shows what the locale reads and escapes the rest, as it does every name.
    EXPECT_EQ(r.err, "ERROR: Parameter 5 is a directory: write it as " + c.dest_stderr +
                         "\ndrvset: nothing written: the command line, a control file or the "
                         "selection is wrong\n");
  }
}

// TMP, where the image of the installed library is made in update mode.
TEST(ScenarioHostPaths, TheTemporaryImageShowsAsTyped) {
  Demo demo;
  std::filesystem::create_directories(demo.path("upd"));
  std::filesystem::create_directories(demo.path(kDest));
  // Installed: Brightline Laser 300.
  auto first = demo.run("1 Enter F7 Esc Esc 3 Enter Esc");
  ASSERT_EQ(first.status, 32) << first.err;
  scenario::write_file(demo.path("upd/UPD.CTL"),
                       ".VENDOR \"Brightline\"\r\n.PRINTERS\r\n"
                       "\"Brightline Laser 300\"  \"BL300.GPD\"\r\n.ENDLIST\r\n");
  std::filesystem::copy_file(demo.path("files/BL300.GPD"), demo.path("upd/BL300.GPD"));
  std::filesystem::copy_file(demo.path("files/BLPORT.WID"), demo.path("upd/BLPORT.WID"));
  std::filesystem::copy_file(demo.path("files/BLLAND.WID"), demo.path("upd/BLLAND.WID"));
  auto made = scenario::run(
      std::string(DRVSET_BUILD_DIR) + "/flib",
      {"create", demo.path("src/UPD.SLB"), "UPD.CTL", "BL300.GPD", "BLPORT.WID", "BLLAND.WID"},
      {.cwd = demo.path("upd")});
  ASSERT_EQ(made.status, 0) << made.err;
  std::filesystem::copy_file(demo.path("files/DEMO.CTL"), demo.path("src/DEMO.CTL"),
                             std::filesystem::copy_options::overwrite_existing);
  auto r =
      demo.run("2 3 2 Enter Esc", {"NULL", "UPD", "UPD"}, {{"TMP", kDest}, {"LC_ALL", "C.UTF-8"}});
  ASSERT_EQ(r.status, 32) << r.err;
  EXPECT_NE(r.err.find("Creating temporary library image file " + kDest + "ZRLTEMP@.$$$\n"),
            std::string::npos)
      << r.err;
  EXPECT_GE(r.last().find("Deleting temporary file: " + kDest + "ZRLTEMP@.$$$").first, 0);
}

}  // namespace
