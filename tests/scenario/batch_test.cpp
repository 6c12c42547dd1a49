// SPDX-License-Identifier: Apache-2.0
// Runs without a terminal and without a response file, as under cron: standard error logs
// every line the screen showed and ends with a line that says how the run ended; a message
// that only wants acknowledging goes on by itself, and the run reaches the exit code that
// its stop leads to (a disk prompt nobody can answer 5, files missing 12); only a decision
// ends it with 99.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scenario/demo_fixture.h"
#include "scenario/library_files.h"

using scenario::Demo;

namespace {

// Each text in err, in this order.
::testing::AssertionResult says_in_order(const std::string& err,
                                         const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& t : texts) {
    size_t found = err.find(t, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "no \"" << t << "\" (in order) in:\n" << err;
    at = found + t.size();
  }
  return ::testing::AssertionSuccess();
}

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(ScenarioBatch, EveryStopSaysWhyAndEndsWithItsOwnStatus) {
  const std::string prlimit = "/usr/bin/prlimit";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const Demo&)> prepare;
    int status;
    std::vector<std::string> said;
    std::string binary = DRVSET_BIN;
  } cases[] = {
      {"a control file that is not there",
       {"NOPE", "DEMO", "DEMO.ZRL", "src/", "dest/"},
       nullptr,
       1,
       {"CONTROL FILE NOT FOUND: src/NOPE.CTL", "Press any key to continue."}},
      // In the update form the control files come from the source path or the update
      // library: both places are named.
      {"an UPDATE control file in neither place",
       {"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/", "NULL", "SITE", "UPD"},
       [](const Demo& d) {
         const std::string make = "cd '" + d.path("files") + "' && " + DRVSET_BUILD_DIR +
                                  "/flib create ../src/UPD.SLB DEMO.CTL T200.GPD >/dev/null";
         ASSERT_EQ(std::system(make.c_str()), 0);
       },
       1,
       {"CONTROL FILE NOT FOUND: src/SITE.CTL", " Nor a member of src/UPD.SLB.",
        "Press any key to continue."}},
      {"a source path too long for the library's names",
       {"DEMO.CTL", "DEMO", "DEMO.ZRL", std::string(72, 'S') + "/", "dest/"},
       nullptr,
       4,
       {"SOURCE DRIVER LIBRARY NOT FOUND:", "The path is longer than 79 characters.",
        "Press any key to continue."}},
      {"two typos in the control file",
       {"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"},
       [](const Demo& d) {
         scenario::write_file(d.path("src/DEMO.CTL"),
                              ".VENDER \"Acme\"\r\n.VENDOR \"Acme\"\r\n.PRINTERS\r\n"
                              "\"A-1\" \"A1.GPD\"\r\n.FROBNICATE 3\r\n.ENDLIST\r\n");
       },
       14,
       {"Command not recognized: .VENDER \"Acme\"", "Press any key to continue.",
        "src/DEMO.CTL:1: Command not recognized: .VENDER \"Acme\"\n",
        "Command not recognized: .FROBNICATE 3",
        "src/DEMO.CTL:5: Command not recognized: "
        ".FROBNICATE 3\n",
        "Aborted on control file command error(s):\n  .VENDER \"Acme\"\n  .FROBNICATE 3\n",
        "drvset: nothing written: control-file command errors\n"}},
      // A control file kept in the library is named as a member of it.
      {"a typo in a control file inside the library",
       {"TYPO.CTL", "-TYPO", "NEW.ZRL", "src/", "dest/"},
       [](const Demo& d) {
         scenario::write_file(
             d.path("src/TYPO.SLB"),
             scenario::library_bytes(
                 {{"TYPO.CTL", ";\r\n.VENDR \"A\"\r\n.ENDLIST\r\n"}, {"X.PWT", "widths"}}));
       },
       14,
       {"Command not recognized: .VENDR \"A\"",
        "src/TYPO.SLB(TYPO.CTL):2: Command not recognized: .VENDR \"A\"\n",
        "drvset: nothing written: control-file command errors\n"}},
      {"a chained control file that is not there",
       {"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"},
       [](const Demo& d) {
         scenario::write_file(d.path("src/DEMO.CTL"),
                              "; chained\r\n.CONTROL_FILE \"MORE\"\r\n.ENDLIST\r\n");
       },
       1,
       {"Reading (override) control file:",
        "src/DEMO.CTL:2: CONTROL FILE NOT FOUND: src/MORE.CTL\n",
        "CONTROL FILE NOT FOUND: src/MORE.CTL", "Press any key to continue.",
        "drvset: nothing written: the command line, a control file or the selection is wrong\n"}},
      {"the main menu, a decision",
       {"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"},
       nullptr,
       99,
       {"Main Menu", "     Options", "1 - Mark/Unmark items to be installed.",
        "Press [1] [2] [3] to continue, or ESC to exit.",
        "drvset: key wait 1 needs a decision, but there is no terminal and no response file"}},
      // Nobody can insert a diskette: the run ends as a volume that is not there ends,
      // naming each file it looked for.
      {"a diskette to insert",
       {"DEMO.CTL", "-PRNDISK", "DEMO.ZRL", "src2/", "dest/"},
       [](const Demo& d) { std::filesystem::remove(d.path("src2/PRNDISKB.SLB")); },
       5,
       {"PRINTER NOT SUPPORTED", "The installation procedure may require a number of disk swaps.",
        "DIFFERENT DISK REQUIRED", "Please insert DEMO PRINT DISK B in drive src2/",
        "Press ESC to abort, any other key when ready.",
        "drvset: no key can answer the disk prompt; looked for:\n  src2/PRNDISKB.SLB\n",
        "drvset: nothing written: a volume of the source library is not there\n"}},
      {"a source library that is not there",
       {"DEMO.CTL", "NOPE", "NEW.ZRL", "src/", "dest/"},
       nullptr,
       5,
       {"DIFFERENT DISK REQUIRED",
        "drvset: no key can answer the disk prompt; looked for:\n  src/NOPE.SLB\n"
        "  src/NOPEA.SLB\n",
        "drvset: nothing written: a volume of the source library is not there\n"}},
      // Driver files that no library holds: nothing is written, and the run says so with
      // a status of its own rather than the 0 of a user who left.
      {"driver files missing",
       {"DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"},
       [](const Demo& d) {
         scenario::write_file(d.path("src/DEMO.CTL"),
                              ".VENDOR \"Acme\"\r\n.PRINTERS\r\n\"A-1\" \"NOPE1.GPD\"\r\n"
                              "\"A-2\" \"NOPE2.GPD\"\r\n\"A-3\" \"NOPE1.GPD\"\r\n.ENDLIST\r\n");
       },
       12,
       {"NOPE1.GPD FILE NOT IN SOURCE LIBRARY (Acme A-1)",
        "NOPE2.GPD FILE NOT IN SOURCE LIBRARY (Acme A-2)",
        "Can't install selected drivers due to missing files:", "  NOPE1.GPD\n  NOPE2.GPD\n",
        "Press any key to continue.",
        "drvset: nothing written: 2 driver files missing: NOPE1.GPD, NOPE2.GPD\n"}},
      // A driver file missing does not keep the others from being checked: the width table
      // that a driver file there needs is found missing too.
      {"a driver file and a width table missing",
       {"DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"},
       [](const Demo& d) {
         scenario::write_file(d.path("src/DEMO.CTL"),
                              ".VENDOR \"Acme\"\r\n.PRINTERS\r\n\"A-1\" \"NOPE1.GPD\"\r\n"
                              "\"A-2\" \"QM24.GPD\"\r\n.ENDLIST\r\n");
         const std::string make = "cd '" + d.path("files") + "' && " + DRVSET_BUILD_DIR +
                                  "/flib create ../src/DEMO.SLB QM24.GPD QMSTD.WID >/dev/null";
         ASSERT_EQ(std::system(make.c_str()), 0);
       },
       12,
       {"QMWIDE.WID FILE NOT IN SOURCE LIBRARY (Acme A-2)",
        "NOPE1.GPD FILE NOT IN SOURCE LIBRARY (Acme A-1)",
        "Can't install selected drivers due to missing files:", "  QMWIDE.WID\n  NOPE1.GPD\n",
        "drvset: nothing written: 2 driver files missing: QMWIDE.WID, NOPE1.GPD\n"}},
      {"the listing form",
       {"files/DEMO.CTL", "-L", "LIST.TXT"},
       nullptr,
       0,
       {"Press any key to exit.", "drvset: listing written: LIST.TXT (0 errors counted)\n"}},
      // A report that cannot be written whole is a failure, not the end of a listing.
      {"a listing whose report cannot be written",
       {"files/DEMO.CTL", "-L", "/dev/full"},
       nullptr,
       13,
       {"Can't write /dev/full: the report is not complete and was removed.",
        "drvset: listing not written: /dev/full cannot be written\n"}},
      {"a listing whose report cannot be created",
       {"files/DEMO.CTL", "-L", "nodir/list.txt"},
       nullptr,
       13,
       {"Can't open nodir/list.txt filename", "Press any key to exit..",
        "drvset: listing not written: nodir/list.txt cannot be written\n"}},
      {"a file-size limit that the library outgrows",
       {"--fsize=20480", DRVSET_BIN, "DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"},
       nullptr,
       16,
       {"DOS ERROR on last driver file write: aborting library creation.",
        "Press any key to continue...",
        "drvset: nothing written: writing the library failed (status 16: File too large); the "
        "previous library is as it was\n"},
       prlimit},
      // A path that names a directory without its separator would put the files beside
      // it: the usage screen says what to type.
      {"a destination directory without its separator",
       {"DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest"},
       nullptr,
       1,
       {"ERROR: Parameter 5 is a directory: write it as dest/\n",
        "drvset: nothing written: the command line, a control file or the selection is wrong\n"}},
      {"a parameter missing",
       {"DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/"},
       nullptr,
       1,
       {"ERROR: No destination path specified.\n",
        "drvset: nothing written: the command line, a control file or the selection is wrong\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.binary == prlimit && !std::filesystem::exists(prlimit)) continue;
    Demo demo;
    if (c.prepare) c.prepare(demo);
    auto r = scenario::run(c.binary, c.args, {.no_keys_file = true, .cwd = demo.dir});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(says_in_order(r.err, c.said));
    // The outcome is the last line, and the only one.
    EXPECT_EQ(count(r.err, "drvset: nothing written: ") + count(r.err, "drvset: listing "), 1u)
        << r.err;
    const size_t before_last = r.err.rfind('\n', r.err.size() - 2);
    const size_t last_line = before_last == std::string::npos ? 0 : before_last + 1;
    EXPECT_EQ(r.err.find("drvset: ", last_line), last_line) << r.err;
    // A run that fails writes nothing beside where the library goes.
    if (c.status != 0) {
      EXPECT_TRUE(std::filesystem::is_empty(demo.path("dest")));
    }
  }
}

// Standard error holds every line the windows showed, as they showed it, lines that
// scrolled away before any key wait included, and ends with the outcome.
TEST(ScenarioBatch, TheLogHoldsEveryLineShownAndEndsWithTheOutcome) {
  Demo demo;
  scenario::write_file(demo.path("floor2.txt"),
                       "Brightline\tBrightline Laser 300\nTessel\tTessel T-100\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> said;
  } cases[] = {
      {"install-all",
       {"DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"},
       {},
       {"Compiling driver file list\n",
        // Scrolled out of the work window long before its first key wait.
        "Verifying file: QM9.GPD        Quillmark Quillmark QM-9\n",
        "PRINTER NOT SUPPORTED: (Ostrander Ostrander Plotter 1) dropped by install.\n",
        "Verifying file: T200.GPD       Tessel Tessel T-200\n", "Total files in FLIB = 16\n",
        "Opening output file: dest/DEMO.ZRL\n", "Writing file to library: QM9.GPD\n",
        "Writing file to library: T200.GPD\n", "Closing output file:\n",
        "drvset: library written: dest/DEMO.ZRL (10 printers, 16 files, "}},
      // Named printers installed with no key wait at all: the log is all there is.
      {"printers by name",
       {"DEMO.CTL", "DEMO", "NEW.ZRL", "src/", "dest/"},
       {{"DRVSET_SELECT", "floor2.txt"}},
       {"Verifying file: BL300.GPD      Brightline Brightline Laser 300\n",
        "Verifying file: T100.GPD       Tessel Tessel T-100\n",
        "Writing file to library: T100.GPD\n",
        "drvset: library written: dest/NEW.ZRL (2 printers, 5 files, "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(demo.path("dest"));
    std::filesystem::create_directory(demo.path("dest"));
    auto r = scenario::run_drvset(c.args, {.no_keys_file = true, .env = c.env, .cwd = demo.dir});
    EXPECT_EQ(r.status, 32) << r.err;
    EXPECT_TRUE(says_in_order(r.err, c.said));
    // Each line once: said as it left the screen, never again at the next wait.
    EXPECT_EQ(count(r.err, "Writing file to library: T100.GPD\n"), 1u) << r.err;
    EXPECT_EQ(count(r.err, "Compiling driver file list\n"), 1u) << r.err;
    EXPECT_EQ(r.err.find("drvset: "), r.err.find("drvset: library written: ")) << r.err;
  }
}

// A message longer than the work window's row is one line of the log, as written.
TEST(ScenarioBatch, ALineTheWindowWrapsIsLoggedOnceWhole) {
  Demo demo;
  std::string ctl = scenario::read_file(demo.path("files/DEMO.CTL"));
  const std::string plotter = "\"Ostrander Plotter 1\"";
  const size_t at = ctl.find(plotter);
  ASSERT_NE(at, std::string::npos);
  ctl.replace(at, plotter.size(), "\"Ostrander Plotter 1 Extra Wide Format Model\"");
  scenario::write_file(demo.path("src/DEMO.CTL"), ctl);
  auto r = scenario::run_drvset({"DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"},
                                {.no_keys_file = true, .cwd = demo.dir});
  EXPECT_EQ(r.status, 32) << r.err;
  const std::string whole =
      "PRINTER NOT SUPPORTED: (Ostrander Ostrander Plotter 1 Extra Wide Format Model) dropped "
      "by install.\n";
  EXPECT_EQ(count(r.err, whole), 1u) << r.err;
  EXPECT_EQ(count(r.err, "\ndropped by install."), 0u) << r.err;
}

// The text with the figures of every "Freespace: 1,234" left out.
std::string without_free_space(std::string text) {
  const std::string label = "Freespace: ";
  for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
    const size_t from = at + label.size();
    size_t end = from;
    while (end < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == ','))
      ++end;
    text.erase(from, end - from);
  }
  return text;
}

// A run killed where no exit routine runs (SIGKILL) leaves a log of every line it said up
// to then: each line goes out as it is said. Held at the wait after the install, the run
// has said the lines of the file-list compile, which left the screen since the menu's wait.
TEST(ScenarioBatch, AKilledRunsLogHoldsEveryLineSaidUntilThen) {
  Demo demo;
  const std::vector<std::string> args = {"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"};
  const std::string keys = "1 Enter F7 Esc Esc 3 Enter Esc";
  auto whole = scenario::run_drvset(args, {.keys = keys, .cwd = demo.dir});
  ASSERT_EQ(whole.status, 32) << whole.err;
  const int written = scenario::key_wait_showing(whole, "Closing output file:");
  ASSERT_GT(written, 1);
  std::filesystem::remove_all(demo.path("dest"));
  std::filesystem::create_directory(demo.path("dest"));

  scenario::HeldRun run(args, {.keys = keys, .cwd = demo.dir}, {written});
  ASSERT_TRUE(run.held());
  kill(run.pid(), SIGKILL);
  auto killed = run.finish();
  EXPECT_EQ(killed.status, 128 + SIGKILL);
  EXPECT_TRUE(says_in_order(
      killed.err, {"Main Menu\n", "Compiling driver file list\n", "Verifying file: BL300.GPD"}));
  // Up to there, the log of the run that went on to its end, line for line (but for the
  // free space, which moves with the disk).
  const std::string cut = without_free_space(killed.err);
  const std::string all = without_free_space(whole.err);
  ASSERT_FALSE(cut.empty());
  EXPECT_EQ(cut.back(), '\n');
  EXPECT_EQ(all.substr(0, cut.size()), cut);
}

// A printer line with an option that is none is read as before, the option skipped, and
// standard error says where it stands, as a warning, as it says where an info message is
// defined twice; a run at a terminal says these once the terminal is restored. A line
// longer than one read is still one line.
TEST(ScenarioBatch, WarningsSayWhere) {
  Demo demo;
  scenario::write_file(demo.path("files/MY.CTL"),
                       // Read in two pieces, the second of blanks only.
                       ";" + std::string(998, 'x') + std::string(600, ' ') +
                           "\r\n"
                           ".INFO_MESSAGE 3\r\n\"Three.\"\r\n.ENDMSG\r\n"
                           ".INFO_MESSAGE 3\r\n\"Again.\"\r\n.ENDMSG\r\n"
                           ".VENDOR \"Acme\"\r\n.PRINTERS\r\n"
                           "\"A-1\" \"A1.GPD\" .PROFMG \"Acme One\"\r\n"
                           "\"A-2\" \"A2.GPD\" .INFOMSG 0 .PROFMSG \"Two\" .INFOMSG 3\r\n"
                           "\"A-3\" \"A3.GPD\" trailing words\r\n.ENDLIST\r\n");
  auto r = scenario::run_drvset({"files/MY.CTL", "-L", "MY.TXT"},
                                {.no_keys_file = true, .cwd = demo.dir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(says_in_order(
      r.err,
      {"files/MY.CTL:5: warning: .INFO_MESSAGE 3 defined more than once, second definition "
       "ignored\n",
       "files/MY.CTL:10: warning: printer option not recognized, ignored: .PROFMG \"Acme One\"\n",
       "files/MY.CTL:11: warning: printer option not recognized, ignored: .INFOMSG 3\n",
       "drvset: listing written: MY.TXT"}));
  EXPECT_EQ(count(r.err, "warning:"), 3u) << r.err;  // words that are no option are text
  EXPECT_EQ(count(r.err, "MY.CTL:"), 3u) << r.err;
  const std::string report = scenario::read_file(demo.path("MY.TXT"));
  EXPECT_NE(report.find(" Acme - A-3 - A3.GPD"), std::string::npos);
  EXPECT_NE(report.find(".PROFMSG  \"Two\""), std::string::npos);
}

// The listing and the install read a control file alike: a leading byte-order mark is no
// part of the first command for either, and a file that an install refuses is never
// reported clean by the listing. A command written without its quoted value is read as
// before and warned of, by both.
TEST(ScenarioBatch, TheListingAgreesWithTheInstall) {
  const std::string kBom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::string text;
    int install_status;
    const char* counted;            // the listing's count line
    std::vector<std::string> said;  // by both forms, on standard error
  } cases[] = {
      {"a byte-order mark",
       kBom + ".VENDOR \"Acme\"\r\n.PRINTERS\r\n\"A-1\" \"QM9.GPD\"\r\n.ENDLIST\r\n",
       32,
       "No Control file command errors.",
       {}},
      {"a typo",
       ".VENDR \"Acme\"\r\n.VENDOR \"Acme\"\r\n.PRINTERS\r\n\"A-1\" \"QM9.GPD\"\r\n",
       14,
       "1 Control file command error.",
       {"MY.CTL:1: Command not recognized: .VENDR \"Acme\"\n"}},
      {"a printer without its driver file",
       ".VENDOR \"Acme\"\r\n.PRINTERS\r\n\"A-1\"\r\n\"A-2\" \"QM9.GPD\" \r\n",
       12,
       "1 Control file command error.",
       {"MY.CTL:3: warning: quoted value missing, no driver file name: \"A-1\"\n"}},
      {"values without quotes",
       kBom + ".CONTROL_FILE MORE.CTL\r\n.MAIN_TITLE Drivers\r\n.VENDOR \"Acme\"\r\n"
              ".PRINTERS\r\n\"A-1\" \"QM9.GPD\" .PROFMSG A1\r\n",
       32,
       "No Control file command errors.",
       {"MY.CTL:1: warning: quoted value missing, line ignored: .CONTROL_FILE MORE.CTL\n",
        "MY.CTL:2: warning: quoted value missing, line ignored: .MAIN_TITLE Drivers\n",
        "MY.CTL:5: warning: quoted value missing, option ignored: .PROFMSG A1\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo;
    scenario::write_file(demo.path("src/MY.CTL"), c.text);
    auto install = scenario::run_drvset({"MY.CTL", "-DEMO", "MY.ZRL", "src/", "dest/"},
                                        {.no_keys_file = true, .cwd = demo.dir});
    EXPECT_EQ(install.status, c.install_status) << install.err;
    EXPECT_TRUE(says_in_order(install.err, c.said));
    EXPECT_EQ(count(install.err, "MY.CTL:"), c.said.size()) << install.err;
    auto listing = scenario::run_drvset({"src/MY.CTL", "-L", "MY.TXT"},
                                        {.no_keys_file = true, .cwd = demo.dir});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_TRUE(says_in_order(listing.err, c.said));
    const std::string report = scenario::read_file(demo.path("MY.TXT"));
    EXPECT_NE(report.find(std::string(c.counted) + "\r\n"), std::string::npos) << report;
    // The README's check of a report.
    const std::string check =
        "cd '" + demo.dir + "' && grep -aEq '^[0-9]+ (Profile|Info|Control) .*errors?\\.' MY.TXT";
    EXPECT_EQ(std::system(check.c_str()) == 0, c.install_status != 32) << report;
    if (c.install_status == 32) {
      EXPECT_NE(listing.err.find("(0 errors counted)"), std::string::npos) << listing.err;
      EXPECT_NE(report.find(" Acme - A-1 - QM9.GPD"), std::string::npos) << report;
    }
  }
}

// An install reads the files a control file chains from its source path; the listing of a
// control file named with a directory reads them from there too, never a file of the same
// name in the current directory.
TEST(ScenarioBatch, TheListingReadsChainedFilesWhereTheInstallDoes) {
  Demo demo;
  scenario::write_file(demo.path("src/MAIN.CTL"),
                       ".VENDOR \"Acme\"\r\n.PRINTERS\r\n\"A-1\" \"QM9.GPD\"\r\n"
                       ".CONTROL_FILE \"MORE\"\r\n");
  scenario::write_file(demo.path("src/MORE.CTL"), ".VENDR \"Baker\"\r\n");
  scenario::write_file(demo.path("MORE.CTL"), "; another file of that name\r\n");
  auto install = scenario::run_drvset({"MAIN.CTL", "-DEMO", "MY.ZRL", "src/", "dest/"},
                                      {.no_keys_file = true, .cwd = demo.dir});
  EXPECT_EQ(install.status, 14) << install.err;
  auto listing = scenario::run_drvset({"src/MAIN.CTL", "-L", "MY.TXT"},
                                      {.no_keys_file = true, .cwd = demo.dir});
  EXPECT_EQ(listing.status, 0) << listing.err;
  EXPECT_NE(listing.err.find("src/MORE.CTL:1: Command not recognized: .VENDR \"Baker\"\n"),
            std::string::npos)
      << listing.err;
  EXPECT_NE(listing.err.find("(1 error counted)"), std::string::npos) << listing.err;
  const std::string report = scenario::read_file(demo.path("MY.TXT"));
  EXPECT_NE(report.find("1 Control file command error.\r\n"), std::string::npos) << report;
}

// A missing driver file in a replay of keys: the run ends with the status of missing files
// whatever the keys do after, unless a later try writes the library.
TEST(ScenarioBatch, MissingFilesInAReplayEndWithTheirStatus) {
  Demo demo;
  scenario::write_file(demo.path("src/DEMO.CTL"),
                       ".VENDOR \"Acme\"\r\n.PRINTERS\r\n\"A-1\" \"NOPE1.GPD\"\r\n.ENDLIST\r\n");
  auto r = demo.run("1 F7 Esc 3 Enter Esc q");
  EXPECT_EQ(r.status, 12) << r.err;
  EXPECT_TRUE(
      says_in_order(r.err, {"Can't install selected drivers due to missing files:",
                            "drvset: nothing written: 1 driver file missing: NOPE1.GPD\n"}));
  EXPECT_TRUE(std::filesystem::is_empty(demo.path("dest")));
}

// A response file that cannot be read ends the run before it starts, with its outcome too.
TEST(ScenarioBatch, AnUnreadableResponseFileEndsWithItsOutcome) {
  Demo demo;
  scenario::write_file(demo.path("bad.keys"), "Enter Bogus\n");
  auto r = scenario::run_drvset(
      {"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"},
      {.no_keys_file = true, .env = {{"DRVSET_KEYS", "bad.keys"}}, .cwd = demo.dir});
  EXPECT_EQ(r.status, 98);
  EXPECT_EQ(r.err,
            "drvset: response file bad.keys, line 1: \"Bogus\" is not a key name\n"
            "drvset: nothing written: the response file or DRVSET_CLOCK cannot be read\n");
}

// The reason a run ended comes once: the batch log has just said it as the message of the
// last key wait, so the line after the terminal is restored is left out.
TEST(ScenarioBatch, TheReasonIsSaidOnce) {
  Demo demo;
  auto r = scenario::run_drvset({"NOPE", "DEMO", "DEMO.ZRL", "src/", "dest/"},
                                {.no_keys_file = true, .cwd = demo.dir});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(count(r.err, "CONTROL FILE NOT FOUND: src/NOPE.CTL"), 1u) << r.err;
}

// Keys from a response file first; once they run out, the notice that nothing is selected
// goes on by itself and the main menu after it ends the run.
TEST(ScenarioBatch, AResponseFileThatRunsOutGoesOnUntilADecision) {
  Demo demo;
  auto r = demo.run("3");
  EXPECT_EQ(r.status, 99);
  ASSERT_EQ(r.screens.size(), 4u);  // the menu, the notice, the menu again, the exit
  EXPECT_GE(r.screens[1].find("Nothing has been selected:").first, 0);
  EXPECT_TRUE(says_in_order(r.err, {"Nothing has been selected:", "Press any key...",
                                    "has no key left for key wait 3, which needs a decision"}));
}

// Outside text on standard error cannot drive the user's terminal: a name that would set
// its title, ring its bell and clear it is written with its control bytes as escapes.
TEST(ScenarioBatch, ControlBytesOfANameComeOutAsEscapes) {
  Demo demo;
  auto r = scenario::run_drvset({"\x1b]2;owned\x07\x1b[2J", "DEMO", "DEMO.ZRL", "src/", "dest/"},
                                {.no_keys_file = true, .cwd = demo.dir});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.err.find('\x07'), std::string::npos);
  EXPECT_NE(r.err.find("CONTROL FILE NOT FOUND: src/\\x1B]2;OWNED\\x07\\x1B[2J.CTL"),
            std::string::npos)
      << r.err;
}

TEST(ScenarioBatch, HelpAndVersionAsTheOnlyParameter) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // what standard output begins with
  } cases[] = {
      {{"--help"}, 0, "KORVEN Library/Driver Install v2.41\n\nSyntax for use:"},
      {{"-h"}, 0, "KORVEN Library/Driver Install v2.41\n\nSyntax for use:"},
      {{"--version"}, 0, "drvset 2.41\n"},
      // Anything else alone is the usage screen of old.
      {{"--helpme"}, 1, ""},
      {{"--help", "x"}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    auto r = scenario::run_drvset(c.args, {.no_keys_file = true});
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    if (c.status == 0) {
      EXPECT_TRUE(r.screens.empty());  // no console at all
      EXPECT_TRUE(r.err.empty()) << r.err;
    } else {
      EXPECT_NE(r.out.find("ERROR: No destination path specified."), std::string::npos);
    }
  }
  auto help = scenario::run_drvset({"--help"}, {.no_keys_file = true});
  EXPECT_NE(help.out.find(" DEFAULT EXTENTS: ctlfile.CTL  srclib.SLB  dstlib.ZRL"),
            std::string::npos);
  EXPECT_NE(help.out.find("DRVSET_SELECT"), std::string::npos);
}

}  // namespace
