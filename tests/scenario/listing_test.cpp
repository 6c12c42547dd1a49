// SPDX-License-Identifier: Apache-2.0
// The listing form as the author of a control file runs it: the report file, the screen
// while it is written, the walk cut short with ESC, and a report file that cannot be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scenario/harness.h"

using scenario::run_drvset;

namespace {

// Ten lines, the last one .ENDLIST.
const char kDemo[] =
    ".INFO_MESSAGE 1\r\n"
    "\"Feed paper face down.\"\r\n"
    ".ENDMSG\r\n"
    ".VENDOR \"Acme\"\r\n"
    ".PRINTERS\r\n"
    "\"Model 10\" \"m10.gpd\" .INFOMSG 1\r\n"
    ".VENDOR \"Baker\"\r\n"
    ".PRINTERS\r\n"
    "\"Model 20 Deluxe Edition\" \"m20.gpd\"\r\n"
    ".ENDLIST\r\n";
constexpr int kDemoLines = 10;

const std::string kRule = std::string(59, '-') + "\r\n";
const std::string kClosing = std::string(59, '=') + "\r\n";

const std::string kAcme =
    " Acme - Model 10 - M10.GPD \xff\r\n"
    ".INFOMSG 1  (1 line) [use 1]\r\n"
    "Feed paper face down.\r\n" +
    kRule;
const std::string kBaker =
    " Baker - Model 20 Deluxe Edition - M20.GPD \xff\r\n"
    "*** needs .PROFMSG: truncates as \"Baker Model 20 Delux\" \r\n" +
    kRule;

std::string summary(int profile_errors) {
  return kClosing + "Summary:\r\n" +
         (profile_errors == 1 ? "1 Profile document message error.\r\n"
                              : "No Profile document message errors.\r\n") +
         "No Info message missing errors.\r\n"
         "No Info message duplicate number errors.\r\n"
         "No Control file command errors.\r\n"
         "Total info_messages defined: 1, highest message number = 1\r\n"
         "Info messages defined, but not used: none.\r\n";
}

const std::string kHeading =
    "KORVEN Library/Driver Install v2.41\r\n\r\nData dump of DEMO.CTL \r\n\r\n";

class ScenarioListing : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scenario::make_temp_dir();
    scenario::write_file(dir + "/DEMO.CTL", kDemo);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir + "/" + name); }
  std::string dir;
};

TEST_F(ScenarioListing, WritesTheReportAndShowsIt) {
  struct Case {
    std::vector<std::string> args;
    std::string written;
  } cases[] = {
      {{"DEMO.CTL", "-L", "OUT.TXT"}, "OUT.TXT"},
      {{"demo", "-l"}, "DRVSDATA.TXT"},
  };
  for (const Case& c : cases) {
    auto r = run_drvset(c.args, {.keys = "Enter", .cwd = dir});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(exists(c.written)) << c.written;
    EXPECT_EQ(scenario::read_file(dir + "/" + c.written), kHeading + kAcme + kBaker + summary(1));

    // One key wait, at the end, then the exit.
    ASSERT_EQ(r.screens.size(), 2u) << c.written;
    const auto& s = r.screens[0];
    const std::string title = "KORVEN Control File DATA DUMP: DEMO.CTL > " + c.written;
    auto [row, col] = s.find(title);
    EXPECT_EQ(row, 1) << title;
    EXPECT_EQ(col, 1 + (78 - static_cast<int>(title.size())) / 2) << title;
    EXPECT_EQ(s.find("Press any key to pause, ESC to quit, any other key to continue."),
              std::make_pair(3, 2));
    EXPECT_GE(s.find(" Baker - Model 20 Deluxe Edition - M20.GPD").first, 5);
    EXPECT_GE(s.find("Press any key to exit.").first, 5);
  }
}

// A report file given with a directory (and no drive letter) is a host path, used as it is
// typed; a bare name is a DOS name, upper-cased. The README's check then finds the file it
// names, and reads the report's 0xFF bytes as text (grep -a), so its count lines are seen.
TEST_F(ScenarioListing, AHostPathIsTheReportAsTypedAndTheReadmeCheckFindsItsErrors) {
  std::filesystem::create_directories(dir + "/sub");
  struct Case {
    std::string given, written;
  } cases[] = {
      {"sub/report.txt", "sub/report.txt"},
      {"./report.txt", "./report.txt"},
      {"report.txt", "REPORT.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    auto r = run_drvset({"DEMO.CTL", "-L", c.given}, {.keys = "Enter", .cwd = dir});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(exists(c.written));
    EXPECT_EQ(scenario::read_file(dir + "/" + c.written), kHeading + kAcme + kBaker + summary(1));
    const std::string check =
        "cd '" + dir + "' && grep -aEq '^[0-9]+ (Profile|Info) .*errors?\\.' '" + c.written + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
    std::filesystem::remove(dir + "/" + c.written);
  }
  EXPECT_FALSE(exists("SUB/REPORT.TXT"));
}

TEST_F(ScenarioListing, AReportFileNameAsLongAsItsFieldIsTaken) {
  const std::string name = std::string(76, 'R') + ".TXT";
  auto r = run_drvset({"DEMO.CTL", "-L", name}, {.keys = "Enter", .cwd = dir});
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(exists(name));
  EXPECT_EQ(scenario::read_file(dir + "/" + name), kHeading + kAcme + kBaker + summary(1));
}

TEST_F(ScenarioListing, EscBetweenVendorsEndsTheWalk) {
  // Every line read offers the pause, so a key typed while the file is read pauses the
  // reading: each line takes a typed key and the key that resumes it. The key typed after
  // the last line is the one the walk sees after its first vendor; ESC then ends it.
  std::string keys;
  for (int line = 0; line < kDemoLines; ++line) keys += "@x Enter\n";
  keys += "@x Esc Enter\n";
  auto r = run_drvset({"DEMO.CTL", "-L", "OUT.TXT"}, {.keys = keys, .cwd = dir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(scenario::read_file(dir + "/OUT.TXT"), kHeading + kAcme + summary(0));
}

TEST_F(ScenarioListing, CantOpenTheReportFile) {
  auto r = run_drvset({"DEMO.CTL", "-L", "NODIR\\OUT.TXT"}, {.keys = "Enter", .cwd = dir});
  EXPECT_EQ(r.status, 13) << r.err;  // a report that is not there is no success
  ASSERT_FALSE(r.screens.empty());
  const auto& s = r.screens[0];
  EXPECT_GE(s.find(" Can't open NODIR\\OUT.TXT filename").first, 5);
  EXPECT_GE(s.find("Press any key to exit..").first, 5);
  int bells = 0;
  for (const auto& line : r.log) bells += line == "bell" ? 1 : 0;
  EXPECT_EQ(bells, 3);
  EXPECT_FALSE(exists("NODIR"));
}

}  // namespace
