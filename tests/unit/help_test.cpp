// SPDX-License-Identifier: Apache-2.0
// Menu help: the choice of option and the help screen, from the source path or from a
// member of the source library.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/progress.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "base/windows.h"
#include "driver/help.h"
#include "library/format.h"
#include "library/index.h"
#include "library/locate.h"
#include "library/volume.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/window.h"
#include "selection_fixture.h"
#include "unit/dos_fixture.h"

namespace {

// Runs the help screens on scripted keys and checks the screen as it stood at each key wait. The
// fixture points the source path at the temporary tree, and a test then puts help files there,
// builds a source library, or leaves the file missing. A test sets the file name for an option in
// catalogue_settings.menu_help, queues its keys and calls menu_help_screen or menu_help_choice.
// There is one shot for each key taken, so the number of shots also shows that no wait was added
// or skipped.
constexpr uint16_t kKey0 = 0x0B30, kKey1 = 0x0231, kKey2 = 0x0332, kKey4 = 0x0534;
// The high byte is the scan code and the low byte the character: 0x1E61 is scan code 0x1E with
// "a".
constexpr uint16_t kKeyA = 0x1E61, kKeyX = 0x2D78;
const char kPrompt[] = " Press any key to continue. ";

std::vector<uint8_t> bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

class HelpScreen : public DosTree {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    screen_fresh(&con);
    // The path ends in a slash because file names are appended to it as they are.
    std::snprintf(startup_settings().srcpath, sizeof startup_settings().srcpath, "%s/",
                  root_.c_str());
  }
  void TearDown() override {
    // Undo in the reverse order of SetUp: the screen first, then the tree and the drive mapping.
    screen_release(&con);
    DosTree::TearDown();
  }

  // The source library HELPLIB.SLB in the source path, opened as start-up opens it. A
  // first member puts the others' data at an offset that only a seek reaches.
  void library(const std::vector<LibraryMember>& members) {
    std::vector<LibraryMember> all = {{"FIRST.GPD", bytes(std::string(300, 'G')), {}}};
    all.insert(all.end(), members.begin(), members.end());
    std::vector<uint8_t> image = library_image(all);
    write_file("HELPLIB.SLB", std::string(image.begin(), image.end()));
    // The order matters: the stream is opened from the place recorded in progress, and the index
    // is read from the open stream.
    ASSERT_EQ(locate(settings().srcpath, "HELPLIB"), 0);
    ASSERT_TRUE(src_stream_open(progress.srclib_found));
    ASSERT_EQ(read_source_index(), IndexStatus::kOk);
  }

  // The pop-up's text rows from row 4 down to the first empty one.
  static std::vector<std::string> help_rows(const Shot& s) {
    std::vector<std::string> rows;
    // Columns 1 to 78 lie inside the frame. A blank line in the help text would also end the
    // collection, so the cases here have none.
    for (int row = 4; row <= 23 && !s.line(row, 1, 78).empty(); ++row)
      rows.push_back(s.line(row, 1, 78));
    return rows;
  }

  KeyScript con;
};

std::string numbered_lines(int n) {
  std::string t;
  for (int i = 1; i <= n; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "Line %02d\r\n", i % 100);
    t += line;
  }
  return t;
}

// The rows numbered_lines(n) should give on the screen, without line ends. Both use the same
// format, so change them together.
std::vector<std::string> numbered_rows(int n) {
  std::vector<std::string> rows;
  for (int i = 1; i <= n; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "Line %02d", i % 100);
    rows.push_back(line);
  }
  return rows;
}

TEST_F(HelpScreen, ShowsAFileFromTheSourcePath) {
  // 100 characters, 22 more than fit between the frame's sides. The rest is dropped, not wrapped,
  // so "Next" comes on the row below.
  const std::string wide = "W" + std::string(99, '-');
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> rows;
  } cases[] = {
      {"the first 19 of 25 lines", numbered_lines(25), numbered_rows(19)},
      {"a line cut to 78 characters", wide + "\r\nNext\r\n", {wide.substr(0, 78), "Next"}},
      {"tabs as blanks, LF line ends", "a\tb\nc\n", {"a b", "c"}},
      {"a last line without its line end is left out", "One\r\nTwo\r\nThree", {"One", "Two"}},
      {"Ctrl-Z ends the text", "One\r\n\x1ATwo\r\n", {"One"}},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh screen, with the path and the file name set again.
    screen_fresh(&con);
    std::snprintf(startup_settings().srcpath, sizeof startup_settings().srcpath, "%s/",
                  root_.c_str());
    std::snprintf(catalogue_settings.menu_help[1], sizeof catalogue_settings.menu_help[1],
                  "HELP1.TXT");
    // The name on disk is in lower case while the setting has it in upper case, so the lookup has
    // to ignore case.
    write_file("help1.txt", c.file);
    con.keys = {kKeyX};
    menu_help_screen(1);
    ASSERT_EQ(con.shots.size(), 1u) << c.name;
    const Shot& s = con.shots[0];
    EXPECT_EQ(help_rows(s), c.rows) << c.name;
    EXPECT_NE(s.line(3, 0, 79).find("1 - Mark/Unmark items to be installed."), std::string::npos);
    // 0xBA is the double vertical line of code page 437. In the last column it shows that the
    // 100-character line did not run over the frame.
    EXPECT_EQ(s.ch(4, 79), 0xBA) << "the frame stays";
    EXPECT_EQ(s.text(24, 26, 28), kPrompt);
    EXPECT_EQ(screen_now().line(4, 0, 79), "") << "the pop-up is gone";
  }
}

TEST_F(HelpScreen, ReadsAMemberOfTheSourceLibraryWhenThePathHasNone) {
  struct Case {
    const char* name;
    std::string member;
    std::string in_path;  // a file of the same name in the source path; "" none
    std::vector<std::string> rows;
  } cases[] = {
      {"a member ended by Ctrl-Z shows its own lines",
       "Alpha\r\nBeta\r\n\x1A",
       "",
       {"Alpha", "Beta"}},
      {"Ctrl-Z inside a line keeps what is before it",
       "Alpha\r\nBe\x1Ata\r\n",
       "",
       {"Alpha", "Be"}},
      {"the source path comes first", "Alpha\r\n\x1A", "From the path\r\n", {"From the path"}},
  };
  for (const Case& c : cases) {
    screen_fresh(&con);
    std::snprintf(startup_settings().srcpath, sizeof startup_settings().srcpath, "%s/",
                  root_.c_str());
    // A file left by an earlier case would be found before the library's member. Removing a file
    // that does not exist is no error.
    std::filesystem::remove(host("HELP2.TXT"));
    if (!c.in_path.empty()) write_file("HELP2.TXT", c.in_path);
    // OTHER.TXT comes after the help member, so a read that ran on past the member's end could
    // show up as "Gamma".
    library({{"HELP2.TXT", bytes(c.member), {}}, {"OTHER.TXT", bytes("Gamma\r\n"), {}}});
    std::snprintf(catalogue_settings.menu_help[2], sizeof catalogue_settings.menu_help[2],
                  "HELP2.TXT");
    con.keys = {kKeyX};
    menu_help_screen(2);
    ASSERT_EQ(con.shots.size(), 1u) << c.name;
    EXPECT_EQ(help_rows(con.shots[0]), c.rows) << c.name;
    EXPECT_EQ(con.shots[0].text(24, 26, 28), kPrompt);
    // Close the library and forget its volumes before the next case writes HELPLIB.SLB anew.
    src_stream_close();
    volumes_reset();
  }
}

TEST_F(HelpScreen, MissingEverywhereSaysSoWithThePath) {
  // The library opens properly but has no such member, so both places are searched in vain.
  library({{"OTHER.TXT", bytes("Gamma\r\n"), {}}});
  std::snprintf(catalogue_settings.menu_help[3], sizeof catalogue_settings.menu_help[3],
                "NOHELP.TXT");
  con.keys = {kKeyX};
  menu_help_screen(3);
  ASSERT_EQ(con.shots.size(), 1u);
  const Shot& s = con.shots[0];
  const std::string path = std::string(settings().srcpath) + "NOHELP.TXT";
  EXPECT_EQ(s.line(4, 1, 78), "HELP FILE NOT FOUND: " + path);
  EXPECT_EQ(s.attr(4, 1), kAttrBright);
  // The message's 21 characters fill columns 1 to 21 and the path starts in column 22, so column
  // 23 lies within the path, which is shown in reverse.
  EXPECT_EQ(s.attr(4, 23), kAttrReverse);
  EXPECT_EQ(s.tones, 1);
  EXPECT_NE(s.text(24, 26, 28), kPrompt);
}

TEST_F(HelpScreen, ChoiceTakesOnlyOptionNumbers) {
  std::snprintf(catalogue_settings.menu_help[1], sizeof catalogue_settings.menu_help[1],
                "HELP1.TXT");
  write_file("HELP1.TXT", "Option one\r\n");
  win_open(kWinMenu);
  // The first three keys are refused, 1 opens the help and X closes it. The choice then returns
  // without asking again, hence five shots.
  con.keys = {kKey0, kKeyA, kKey4, kKey1, kKeyX};
  menu_help_choice();
  ASSERT_EQ(con.shots.size(), 5u);
  const Shot& ask = con.shots[0];
  EXPECT_EQ(ask.line(21, 1, 78), "  Help is available for menu options [1]");
  // Column 38 holds the opening bracket of "[1]", the one option that has a help file named.
  EXPECT_EQ(ask.attr(21, 38), kAttrReverse);
  EXPECT_EQ(ask.line(22, 1, 78),
            "  Press the NUMBER of the menu option you wish help for, ESC when finished.");
  EXPECT_EQ(con.shots[3].tones, 3) << "0, a letter and 4 beep";
  EXPECT_EQ(help_rows(con.shots[4]), std::vector<std::string>{"Option one"});
  EXPECT_EQ(windows.current_fixed, kWinMenu);
}

// With no names set the list of options is empty, yet 2 still opens the help screen. The name
// being empty, the message ends with the bare source path.
TEST_F(HelpScreen, ChoiceWithoutHelpFilesStillTakesTheNumbers) {
  win_open(kWinMenu);
  con.keys = {kKey2, kKeyX};
  menu_help_choice();
  ASSERT_EQ(con.shots.size(), 2u);
  EXPECT_EQ(con.shots[0].line(21, 1, 78), "  Help is available for menu options");
  EXPECT_EQ(con.shots[1].line(4, 1, 78), "HELP FILE NOT FOUND: " + std::string(settings().srcpath));
  EXPECT_EQ(windows.current_fixed, kWinMenu);

  con.shots.clear();
  con.keys = {kKeyEsc};
  menu_help_choice();
  EXPECT_EQ(con.shots.size(), 1u);
  // The tone count runs on from the first part, where the missing file gave the one tone; clearing
  // the shots does not reset it.
  EXPECT_EQ(con.tones, 1) << "ESC leaves without a tone";
}

}  // namespace
