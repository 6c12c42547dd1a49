// SPDX-License-Identifier: Apache-2.0
// The usage screen and the command line, as a batch file meets them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "scenario/harness.h"

using scenario::run_drvset;

namespace {

const char kBannerText[] = "KORVEN Library/Driver Install v2.41";

TEST(ScenarioUsage, NoParametersShowsTheSyntaxOnly) {
  auto r = run_drvset({});
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(r.screens.size(), 1u);
  const auto& s = r.last();
  EXPECT_EQ(s.heading, "exit 1");
  // The banner is centred on row 0: (80 - 35) / 2 = 22.
  EXPECT_EQ(s.text(0), std::string(22, ' ') + kBannerText);
  EXPECT_EQ(s.text(1), "");
  EXPECT_EQ(s.text(2),
            "Syntax for use:                                   (params 6,7,8 are optional)");
  EXPECT_EQ(s.text(4),
            " (1) DRVSET  ctlfile  srclib  dstlib  srcpath  dstpath  ver  updctl  updlib");
  EXPECT_EQ(s.text(11),
            "   srclib   = filename (no path) of library containing files to be installed");
  EXPECT_EQ(s.text(21),
            " DEFAULT EXTENTS: ctlfile.CTL  srclib.SLB  dstlib.ZRL updctl.CTL updlib.SLB");
  EXPECT_EQ(s.text(22), "");
  EXPECT_EQ(s.cursor_row, 22);
  EXPECT_EQ(s.cursor_col, 1);
  EXPECT_EQ(s.attr(0, 22), 7);
  // The screen stays after the run: a batch job's output shows it.
  EXPECT_NE(r.out.find(kBannerText), std::string::npos);
  EXPECT_NE(r.out.find("DEFAULT EXTENTS"), std::string::npos);
}

struct MissingCase {
  std::vector<std::string> args;
  std::vector<std::string> errors;
};

TEST(ScenarioUsage, NamesEachMissingParameter) {
  const MissingCase cases[] = {
      // Four error lines and the syntax are 27 lines: the screen scrolls by three, and the
      // banner and the first error line leave the top.
      {{"A"},
       {"ERROR: No destination library file specified.", "ERROR: No source path specified.",
        "ERROR: No destination path specified."}},
      {{"A", "B"},
       {"ERROR: No destination library file specified.", "ERROR: No source path specified.",
        "ERROR: No destination path specified."}},
      {{"A", "B", "C", "D"}, {"ERROR: No destination path specified."}},
      {{"A", "-X", "C", "D"}, {"ERROR: No destination path specified."}},
  };
  for (const auto& c : cases) {
    auto r = run_drvset(c.args);
    EXPECT_EQ(r.status, 1);
    ASSERT_FALSE(r.screens.empty());
    const auto& s = r.last();
    for (const auto& e : c.errors) {
      auto [row, col] = s.find(e);
      EXPECT_GE(row, 0) << e;
      EXPECT_EQ(col, 8) << e;  // after the tab
    }
    // Only the lines for what is missing.
    int lines = 0;
    for (int row = 0; row < 25; ++row)
      if (s.text(row).find("ERROR:") != std::string::npos) ++lines;
    EXPECT_EQ(lines, static_cast<int>(c.errors.size()));
    EXPECT_EQ(s.cursor_row, 22);
  }
}

TEST(ScenarioUsage, OneErrorLineLeavesTheBannerOnTop) {
  auto r = run_drvset({"A", "B", "C", "D"});
  const auto& s = r.last();
  EXPECT_EQ(s.text(0), std::string(22, ' ') + kBannerText);
  EXPECT_EQ(s.text(2), "        ERROR: No destination path specified.");
  EXPECT_EQ(s.text(3).rfind("Syntax for use:", 0), 0u);
}

TEST(ScenarioUsage, RefusesParametersLongerThanTheirFields) {
  const std::string long80(80, 'A');
  const std::string long76(76, 'B');  // 76 + ".CTL" does not fit 79
  // dstpath and dstlib share one field: the message names both and the limit.
  const std::string kSharedField =
      "ERROR: dstpath and dstlib (.ZRL added) exceed 79 characters together.";
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{long76, "S", "D", "P", "Q"}, "ERROR: Parameter 1 is longer than 75 characters."},
      {{"C", "-" + std::string(19, 'L'), "D", "P", "Q"},
       "ERROR: Parameter 2 is longer than 19 characters."},
      {{"C", "S", "D", "P", std::string(76, 'P')}, kSharedField},
      {{"C", "S", "D", "P", "Q", std::string(100, 'V')},
       "ERROR: Parameter 6 is longer than 99 characters."},
      {{"C", "-L" + long80}, "ERROR: Parameter 2 is longer than 19 characters."},
      // A library name that fills the field with its extension leaves no room for a path.
      {{"C", "S", std::string(75, 'L'), "P", "dest/"}, kSharedField},
      {{"C", "S", std::string(74, 'L'), "P", "dest/"}, kSharedField},
      // The report file's field holds 80 characters.
      {{"C", "-L", std::string(77, 'R') + ".TXT"},
       "ERROR: Parameter 3 is longer than 80 characters."},
  };
  for (const auto& c : cases) {
    auto r = run_drvset(c.args);
    EXPECT_EQ(r.status, 1) << c.line;
    ASSERT_FALSE(r.screens.empty());
    EXPECT_GE(r.last().find(c.line).first, 0) << c.line << "\n" << r.out;
  }
}

// A path is a prefix: an existing directory named without its separator would put the
// library beside it ("dest" gives "destDEMO.ZRL"), so it is refused, saying what to type. A
// prefix that is no directory stays a prefix.
TEST(ScenarioUsage, RefusesAnExistingDirectoryWithoutItsSeparator) {
  const std::string dir = scenario::make_temp_dir();
  std::filesystem::create_directories(dir + "/src");
  std::filesystem::create_directories(dir + "/dest");
  std::filesystem::create_directories(dir + "/sub/dir");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;  // none: not refused for its path
  } cases[] = {
      {{"C", "S", "D.ZRL", "src/", "dest"},
       {"ERROR: Parameter 5 is a directory: write it as dest/\n"}},
      {{"C", "S", "D.ZRL", "src", "dest/"},
       {"ERROR: Parameter 4 is a directory: write it as src/\n"}},
      {{"C", "S", "D.ZRL", "src/", "sub\\dir"},
       {"ERROR: Parameter 5 is a directory: write it as sub\\dir\\\n"}},
      {{"C", "S", "D.ZRL", "src/", "dest/pre"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[3] + " " + c.args[4]);
    auto r = run_drvset(c.args, {.keys = "Enter Esc", .cwd = dir});
    if (c.lines.empty()) {
      EXPECT_NE(r.status, 1) << r.out << r.err;  // on to the disk prompt, where ESC ends it
      continue;
    }
    EXPECT_EQ(r.status, 1);
    for (const std::string& line : c.lines)
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_NE(r.out.find("Syntax for use:"), std::string::npos);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/dest"),
                          std::filesystem::directory_iterator()),
            0);
  std::filesystem::remove_all(dir);
}

TEST(ScenarioUsage, SurvivesHugeAndOddParameters) {
  std::string odd;
  for (int b = 1; b < 256; ++b) odd += static_cast<char>(b);
  const std::vector<std::vector<std::string>> cases = {
      {std::string(100000, 'X')},
      {odd, odd, odd, odd, odd, odd, odd, odd, odd},
      {"", "", "", "", ""},
      {"%s%n%s", "-%d", "%x", "%n", "%s"},
  };
  for (const auto& args : cases) {
    // No library is found by such names: a key past the swap notice, then ESC at the disk
    // prompt ends the run.
    auto r = run_drvset(args, {.keys = "Enter Esc"});
    EXPECT_TRUE(r.status == 1 || r.status == 3) << r.status << r.err;
    EXPECT_FALSE(r.screens.empty());
  }
}

}  // namespace

namespace {

// Random command lines of random bytes: every run ends with a status of the table (or the
// script console's own), never a crash.
TEST(ScenarioCommandLine, RandomParametersNeverCrash) {
  std::srand(20261223);
  const std::set<int> allowed = {0, 1, 2, 3, 4, 5, 6, 12, 13, 14, 15, 32, 98, 99};
  for (int run = 0; run < 150; ++run) {
    std::vector<std::string> args(static_cast<size_t>(std::rand() % 10));
    for (auto& a : args) {
      size_t len = static_cast<size_t>(std::rand() % (std::rand() % 4 == 0 ? 300 : 12));
      for (size_t i = 0; i < len; ++i) a += static_cast<char>(1 + std::rand() % 255);
      if (std::rand() % 3 == 0 && !a.empty()) a[0] = '-';
    }
    auto r = run_drvset(args, {.keys = "Enter Esc Esc Esc Esc Esc q"});
    EXPECT_TRUE(allowed.count(r.status)) << "status " << r.status << "\n" << r.err;
  }
}

}  // namespace
