// SPDX-License-Identifier: Apache-2.0
// From the command line to the main menu and out again, on the demonstration catalogue.
#include <gtest/gtest.h>

#include "scenario/demo_fixture.h"

using scenario::Demo;

namespace {

// Column arithmetic for a text centred in a field of width columns that starts at column left. The
// 41-character title gets 1 + (78 - 41) / 2 = 19 spaces, the odd column falling on the right.
// Callers subtract the text's size from the result's to get the start column. Size counts bytes,
// so this holds for ASCII only, and a text over 81 characters makes the count negative, which the
// cast turns into a huge length.
std::string centred(const std::string& text, int width = 78, int left = 1) {
  return std::string(static_cast<size_t>(left + (width - static_cast<int>(text.size())) / 2), ' ') +
         text;
}

TEST(ScenarioStartup, LoadsTheCatalogueAndShowsTheMainMenu) {
  Demo demo;
  auto r = demo.run("Esc");
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.screens.size(), 2u);
  const auto& menu = r.screens[0];
  EXPECT_EQ(menu.heading, "key wait 1");
  // The title window's frame carries the clock, its line the title.
  EXPECT_EQ(menu.find("Thu. Jan. 05, 1989"), std::make_pair(0, 2));
  EXPECT_EQ(menu.find(" 9:05:07 pm"), std::make_pair(0, 67));
  const std::string title = "KORVEN PRINTER DRIVER INSTALLATION (DEMO)";
  EXPECT_EQ(menu.find(title),
            std::make_pair(1, static_cast<int>(centred(title).size() - title.size())));
  EXPECT_EQ(menu.find("╔╣ Main Menu ╠══"), std::make_pair(3, 0));
  // The searched texts include their leading spaces, so the columns below are those of the first
  // space. ESC starts two columns further left than the digits, which puts all four dashes in
  // column 9.
  const std::pair<int, int> lines[] = {
      menu.find("     Options"), menu.find(" 1 - Mark/Unmark items to be installed."),
      menu.find(" 2 - List selected items."), menu.find(" 3 - Install selected items"),
      menu.find(" ESC - Exit to DOS")};
  const std::pair<int, int> where[] = {{5, 6}, {7, 6}, {8, 6}, {9, 6}, {11, 4}};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[i], where[i]) << i;
  // The main menu's frame is bright while it is current.
  EXPECT_EQ(menu.attr(3, 0), 15);
  auto [row, col] = menu.find("Press [1] [2] [3] to continue, or ESC to exit.");
  EXPECT_EQ(row, 21);
  EXPECT_EQ(col, 3);
  // The prompt starts at column 3 and "Press " takes six columns, so "[1]" covers 9 to 11 and
  // column 12 is the plain space after it.
  EXPECT_EQ(menu.attr(21, 9), 112);  // "[1]" in reverse video
  EXPECT_EQ(menu.attr(21, 12), 7);
  EXPECT_GE(menu.find("Help is available by pressing [F1]").first, 22);
  // The exit routine clears the screen and leaves the cursor at row 23, column 1.
  const auto& last = r.last();
  EXPECT_EQ(last.heading, "exit 0");
  for (int i = 0; i < 25; ++i) EXPECT_EQ(last.text(i), "") << i;
  EXPECT_EQ(last.cursor_row, 23);
  EXPECT_EQ(last.cursor_col, 1);
}

// The version argument goes straight after KORVEN: NULL in either case adds nothing, and a leading
// underscore becomes the space that separates the two. An underscore further in stays as it is,
// and without a leading one nothing separates the words, as "v_3" shows.
TEST(ScenarioStartup, VersionTextInTheTitleLine) {
  struct Case {
    std::string ver;
    std::string title;
  } cases[] = {
      {"NULL", "KORVEN PRINTER DRIVER INSTALLATION (DEMO)"},
      {"null", "KORVEN PRINTER DRIVER INSTALLATION (DEMO)"},
      {"_2.41", "KORVEN 2.41 PRINTER DRIVER INSTALLATION (DEMO)"},
      {"_", "KORVEN  PRINTER DRIVER INSTALLATION (DEMO)"},
      {"v_3", "KORVENv_3 PRINTER DRIVER INSTALLATION (DEMO)"},
  };
  Demo demo;
  for (const auto& c : cases) {
    auto r = demo.run("Esc", {c.ver});
    ASSERT_FALSE(r.screens.empty());
    auto [row, col] = r.screens[0].find(c.title);
    EXPECT_EQ(row, 1) << c.ver;
    // The title is centred anew for each version: "_2.41" makes it 46 characters long and moves it
    // from column 19 to 17.
    EXPECT_EQ(col, static_cast<int>(centred(c.title).size() - c.title.size())) << c.ver;
  }
}

// The second F7 marks a further driver instead of unmarking the first, so the count goes to 2 and
// the wording to the plural. The two cases also cover both q and Q as the answer that quits.
TEST(ScenarioStartup, ExitDoubleCheckCountsTheMarkedDrivers) {
  struct Case {
    std::string keys;
    std::string line;
    int status;
  } cases[] = {
      {"1 Enter F7 Esc Esc Esc q", " You have 1 driver marked, and no library has been installed.",
       0},
      {"1 Enter F7 F7 Esc Esc Esc Q",
       " You have 2 drivers marked, and no library has been installed.", 0},
  };
  Demo demo;
  for (const auto& c : cases) {
    auto r = demo.run(c.keys);
    EXPECT_EQ(r.status, c.status) << c.keys << r.err;
    ASSERT_GE(r.screens.size(), 2u);
    // The last screen is the one recorded at exit, so the double-check is the one before it. The
    // size check above keeps this unsigned subtraction from wrapping.
    const auto& ask = r.screens[r.screens.size() - 2];
    EXPECT_EQ(ask.find(c.line).first, 8) << c.keys;
    EXPECT_GE(ask.find("Press [Q] to Quit, any other key for return to menu.").first, 0);
    EXPECT_GE(ask.find("Exit request double-check").first, 3);
    // The double-check's low tone sounds before its key wait.
    bool toned = false;
    for (const auto& line : r.log) toned |= line == "tone 20000 6";
    EXPECT_TRUE(toned);
  }
}

TEST(ScenarioStartup, AnyOtherAnswerReturnsToTheMenu) {
  // Three Escs lead from the marked list to the double-check, the fourth answers it, the fifth
  // asks to leave the menu again, and q answers the second double-check.
  Demo demo;
  // ESC at the double-check is "any other key": the menu comes back, and Q leaves.
  auto r = demo.run("1 Enter F7 Esc Esc Esc Esc Esc q");
  EXPECT_EQ(r.status, 0) << r.err;
  int asked = 0;
  // A text that is not on the screen gives row -1, so each screen adds 0 or 1.
  for (const auto& s : r.screens) asked += s.find("Exit request double-check").first >= 0;
  EXPECT_EQ(asked, 2);
}

// At the pause Ctrl-C ends the run with 2, while Enter lets loading go on to the menu. Nothing is
// marked there, so Esc leaves with 0 and no double-check.
TEST(ScenarioStartup, KeyTypedWhileLoadingOffersThePause) {
  Demo demo;
  auto stop = demo.run("@q Ctrl-C");
  EXPECT_EQ(stop.status, 2) << stop.err;
  ASSERT_FALSE(stop.screens.empty());
  EXPECT_EQ(stop.screens[0].find("PAUSE: Press ^C to exit, any other key to continue..").first, 23);
  auto go_on = demo.run("@q Enter Esc");
  EXPECT_EQ(go_on.status, 0) << go_on.err;
}

TEST(ScenarioStartup, ControlFileNotFoundEndsWithOne) {
  Demo demo;
  // The name is given without an extension; the message shows it with .CTL added and the source
  // path in front.
  auto r = scenario::run_drvset({"NOPE", "DEMO", "DEMO.ZRL", "src/", "dest/"},
                                {.keys = "Enter", .cwd = demo.dir});
  EXPECT_EQ(r.status, 1);
  ASSERT_GE(r.screens.size(), 1u);
  auto [row, col] = r.screens[0].find("CONTROL FILE NOT FOUND: src/NOPE.CTL");
  EXPECT_GE(row, 0);
  EXPECT_EQ(r.screens[0].attr(row, col), 15);
  // "CONTROL FILE NOT FOUND: " is 24 characters long, so offset 25 lies inside the path, which is
  // in reverse video while the label is bright.
  EXPECT_EQ(r.screens[0].attr(row, col + 25), 112);
  // Once the terminal is restored the reason stays readable.
  EXPECT_NE(r.err.find("CONTROL FILE NOT FOUND: src/NOPE.CTL"), std::string::npos) << r.err;
}

TEST(ScenarioStartup, SourceLibraryPathTooLongEndsWithFour) {
  Demo demo;
  // With its slash the path has 73 characters. The 59-character one in the next test gets as far
  // as the disk prompt and ends with 3 instead.
  std::string srcpath(72, 'S');
  srcpath += "/";
  auto r = scenario::run_drvset({"DEMO.CTL", "DEMO", "DEMO.ZRL", srcpath, "dest/"},
                                {.keys = "Enter", .cwd = demo.dir});
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("SOURCE DRIVER LIBRARY NOT FOUND:"), std::string::npos) << r.err;
  // The wait says what it waits for.
  ASSERT_FALSE(r.screens.empty());
  EXPECT_GE(r.screens[0].find(" Press any key to continue.").first, 0);
}

// A path that fits a line of the window is not broken inside: it starts a line of its own
// when the text before it leaves too little room.
TEST(ScenarioStartup, APathInAMessageStartsItsOwnLineRatherThanBreak) {
  // Both paths fit a line alone but not after their text: 34 + 1 + 59 = 94 columns against 71, and
  // 23 + 1 + 58 = 82 against 78, counting "src/" in the second.
  const std::string srcpath = std::string(58, 'S') + "/";
  const std::string ctlfile = std::string(50, 'C') + ".CTL";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string keys, before, path;
    int status;
  } cases[] = {
      {"the disk prompt's drive (71 columns)",
       {"DEMO.CTL", "NOLIB", "DEMO.ZRL", srcpath, "dest/"},
       "Enter Esc",
       "Please insert PRINT DISK  in drive",
       srcpath,
       3},
      {"a control file not found (78 columns)",
       {ctlfile, "DEMO", "DEMO.ZRL", "src/", "dest/"},
       "Enter",
       "CONTROL FILE NOT FOUND:",
       "src/" + ctlfile,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo;
    auto r = scenario::run_drvset(c.args, {.keys = c.keys, .cwd = demo.dir});
    EXPECT_EQ(r.status, c.status) << r.err;
    ASSERT_GE(r.screens.size(), 2u);
    const auto& shown = r.screens[r.screens.size() - 2];  // the last key wait
    auto [row, col] = shown.find(c.path);
    ASSERT_GE(row, 0) << "the path is broken";
    // The text before the path must end up on the row directly above it, with no blank row
    // between.
    EXPECT_EQ(shown.find(c.before).first, row - 1);
  }
}

TEST(ScenarioStartup, CommandErrorsAbortWithFourteen) {
  Demo demo;
  // A control file in src/ is read as the override. Its other lines are well formed, so the
  // unknown command on the fourth is what ends the run.
  scenario::write_file(demo.path("src/DEMO.CTL"),
                       ".VENDOR \"Acme\"\r\n.PRINTERS\r\n\"A-1\" \"A1.GPD\"\r\n.FROBNICATE 3\r\n"
                       ".ENDLIST\r\n");
  auto r = demo.run("Enter");
  EXPECT_EQ(r.status, 14) << r.err;
  ASSERT_GE(r.screens.size(), 1u);
  const auto& strip = r.screens[0];
  auto [row, col] = strip.find("Command not recognized: .FROBNICATE 3");
  EXPECT_GE(row, 17);
  EXPECT_EQ(strip.attr(row, col), 112);
  EXPECT_GE(strip.find("Reading (override) control file:").first, 0);
  EXPECT_NE(r.err.find("Aborted on control file command error(s):"), std::string::npos);
}

}  // namespace
