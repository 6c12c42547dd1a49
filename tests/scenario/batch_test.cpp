// Runs without a terminal and without a response file, as under cron: every stop says on
// standard error what the screen said, a message that only wants acknowledging goes on by
// itself, and the run reaches the exit code that the stop leads to; only a decision ends
// it with 99.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scenario/demo_fixture.h"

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
        "Command not recognized: .FROBNICATE 3",
        "Aborted on control file command error(s):\n  .VENDER \"Acme\"\n  .FROBNICATE 3\n"}},
      {"the main menu, a decision",
       {"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"},
       nullptr,
       99,
       {"Main Menu", "     Options", "1 - Mark/Unmark items to be installed.",
        "Press [1] [2] [3] to continue, or ESC to exit.",
        "drvset: key wait 1 needs a decision, but there is no terminal and no response file"}},
      {"a diskette to insert, a decision",
       {"DEMO.CTL", "-PRNDISK", "DEMO.ZRL", "src2/", "dest/"},
       [](const Demo& d) { std::filesystem::remove(d.path("src2/PRNDISKB.SLB")); },
       99,
       {"PRINTER NOT SUPPORTED", "The installation procedure may require a number of disk swaps.",
        "DIFFERENT DISK REQUIRED", "Please insert DEMO PRINT DISK B in drive src2/",
        "Press ESC to abort, any other key when ready.", "needs a decision"}},
      {"the listing form",
       {"files/DEMO.CTL", "-L", "LIST.TXT"},
       nullptr,
       0,
       {"Press any key to exit."}},
      {"a file-size limit that the library outgrows",
       {"--fsize=20480", DRVSET_BIN, "DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"},
       nullptr,
       16,
       {"DOS ERROR on last driver file write: aborting library creation.",
        "Press any key to continue..."},
       prlimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.binary == prlimit && !std::filesystem::exists(prlimit)) continue;
    Demo demo;
    if (c.prepare) c.prepare(demo);
    auto r = scenario::run(c.binary, c.args, {.no_keys_file = true, .cwd = demo.dir});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(says_in_order(r.err, c.said));
    // A run that fails writes nothing beside where the library goes.
    if (c.status != 0) {
      EXPECT_TRUE(std::filesystem::is_empty(demo.path("dest")));
    }
  }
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
