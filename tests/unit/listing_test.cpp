// SPDX-License-Identifier: Apache-2.0
// The listing form: the report file byte for byte, its summary lines, the screen copy with
// its pauses between vendors, a report file that cannot be written, and the whole form
// from the control files to the exit status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "base/progress.h"
#include "base/state.h"
#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "catalogue/listing.h"
#include "catalogue/reader.h"
#include "dos_fixture.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/window.h"

namespace {

// The screen's rows as they stand, every cell a byte.
using Snapshot = std::vector<std::string>;

// Copies the cells by value, so a snapshot kept by a test stays as it was when the listing later
// scrolls the window. Each row is a full kCols long, blanks and frame included, which is why the
// helpers below can cut it by column.
Snapshot snapshot() {
  Snapshot rows;
  for (int r = 0; r < pc::kRows; ++r) {
    std::string s;
    for (int c = 0; c < pc::kCols; ++c) s += static_cast<char>(scr_char_at(r, c));
    rows.push_back(s);
  }
  return rows;
}

// A row of window 8's interior (columns 1 to 78), without its trailing blanks.
std::string inner(const Snapshot& rows, int row) {
  // Only trailing blanks go: a leading one is part of what is checked, as in " Acme - Short -
  // S.GPD".
  std::string s = rows[row].substr(1, 78);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The interior rows from row 5 to 23 run together, as wrapped text reads.
std::string inner_text(const Snapshot& rows) {
  // The rows are joined untrimmed. A blank that falls on the last column of a row belongs to the
  // wrapped text, and trimming it would run two words together.
  std::string s;
  for (int r = 5; r <= 23; ++r) s += rows[r].substr(1, 78);
  return s;
}

// Looks in one row at a time, frame rows included, so a text that wraps onto the next row is not
// found. Use inner_text() for those.
bool shows(const Snapshot& rows, const std::string& text) {
  for (const std::string& row : rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

// Keys for the listing. A typed key arrives while the program is busy, at the first poll
// after the screen shows its trigger text; waited keys answer the key waits in turn, and
// Enter answers any wait beyond them. The screen is kept at every wait.
class ListingConsole : public pc::Console {
 public:
  struct Typed {
    std::string trigger;
    uint16_t key;
    // Keeps a key from being stored again at every later poll while its trigger text is still on
    // the screen.
    bool sent = false;
  };

  void present() override {}
  void pump() override {
    for (Typed& t : typed) {
      // The screen is read afresh for each key not yet sent. Two triggers that show at the same
      // poll both store their keys, in the order of the list.
      if (t.sent || !shows(snapshot(), t.trigger)) continue;
      t.sent = true;
      pc::kbd_store(t.key);
    }
  }
  void idle(int, pc::WaitKind) override {
    // Taken before the key is stored, so it shows what the user would see while being asked. One
    // snapshot per wait also makes screens.size() the number of waits, which the tests check.
    screens.push_back(snapshot());
    uint16_t key = kKeyEnter;
    if (!waited.empty()) {
      key = waited.front();
      waited.erase(waited.begin());
    }
    // Each wait leaves exactly one key behind, so a listing that waits more often than a test
    // expects still comes to its end and fails on the count instead of hanging.
    pc::kbd_store(key);
  }
  void sleep_ms(int) override {}
  void tone(uint16_t, uint32_t) override {}
  void bell() override { ++bells; }
  void finish(int) override {}

  std::vector<Typed> typed;
  std::vector<uint16_t> waited;
  std::vector<Snapshot> screens;
  // Adds up over the life of the fixture; a test that runs several cases sets it back to 0 itself.
  int bells = 0;
};

// Line ends as a DOS text file has them.
std::string dos(const std::string& text) {
  // Expects bare '\n' line ends: "a\n" becomes "a\r\n", but a text that already has "\r\n" would
  // come out with two carriage returns.
  std::string s;
  for (char c : text) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

// Stands between two entries and after the last one, where the closing rule follows it directly.
const std::string kRule(59, '-');
const std::string kClosing(59, '=');
// The blank before the first of the two closing line ends is part of the report. The file name in
// it is the one SetUp puts into progress.ctlfile.
const char kHeading[] = "KORVEN Library/Driver Install v2.41\n\nData dump of DEMO.CTL \n\n";

class Listing : public DosTree {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    // The catalogue, the outcome and the progress record are globals, so each test starts by
    // clearing what an earlier one may have left in them.
    reset_run_state();
    pc::console_install(&console_);
    // As the listing form leaves them before the report: title line and prompt strip open.
    define_windows();
    win_open(kWinTitle);
    win_open(kWinPrompt);
    std::strcpy(progress.ctlfile, "DEMO.CTL");
    enter("");
  }
  void TearDown() override {
    // The installed console is a member of this fixture; it has to be taken out before the fixture
    // is destroyed, or the pc layer would keep a pointer to a dead object.
    pc::console_install(nullptr);
    reset_run_state();
    DosTree::TearDown();
  }

  // Control-file lines into the catalogue, as the reader hands them over.
  static void load(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      // The piece keeps its '\n'. A last line without one runs to the end of the text, so both
      // forms load.
      end = end == std::string::npos ? text.size() : end + 1;
      std::string piece = text.substr(at, end - at);
      ControlLine line;
      // The comparison is strict, so a line never fills the whole field. As a fatal check in a
      // helper it ends only load(), and the test that called it goes on with a partly loaded
      // catalogue, marked as failed.
      ASSERT_LT(piece.size(), static_cast<size_t>(kControlLineSize));
      std::memcpy(line.text, piece.data(), piece.size());
      process_control_line(line);
      at = end;
    }
  }

  // Runs the whole listing, screen copy and key waits included, before it reads the file back.
  // Keys that a test wants typed or waited for must therefore be in console_ before this call.
  std::string report(const char* listfile = "OUT.TXT") {
    write_listing(listfile);
    return read_file(listfile);
  }

  // The report from the closing rule on.
  std::string summary_of(const std::string& text) {
    // The first row of 59 equals signs marks the summary. Without one the result is empty, which
    // no expected summary equals.
    size_t at = text.find(dos(kClosing));
    return at == std::string::npos ? "" : text.substr(at);
  }

  // Entry lines of the report, without their trailing blank, byte 255 and line end.
  static std::vector<std::string> entries(const std::string& text) {
    std::vector<std::string> found;
    // An entry is a line that begins with a blank, so the search goes for a line end and a blank
    // together, and the + 3 below skips those three bytes. "\r\n Acme - Model 10 - M10.GPD
    // \xff\r\n" gives "Acme - Model 10 - M10.GPD".
    for (size_t at = text.find("\r\n "); at != std::string::npos; at = text.find("\r\n ", at + 1)) {
      size_t end = text.find(" \xff\r\n", at);
      if (end != std::string::npos) found.push_back(text.substr(at + 3, end - at - 3));
    }
    return found;
  }

  ListingConsole console_;
};

// ---- the report file ----------------------------------------------------------------

TEST_F(Listing, ReportHasEveryCheckLineAndSummaryLine) {
  load(
      ".INFO_MESSAGE 1\n"
      "\"Load paper face down.\"\n"
      ".ENDMSG\n"
      ".INFO_MESSAGE 2\n"
      "\"Set switch 3 to ON.\"\n"
      "\"Then reset the printer.\"\n"
      ".ENDMSG\n"
      ".INFO_MESSAGE 7\n"
      "\"Used by nobody.\"\n"
      ".ENDMSG\n"
      ".INFO_MESSAGE 2\n"
      "\"A second definition.\"\n"
      ".ENDMSG\n"
      ".INFO_MESSAGE 4\n"
      "\"Nobody either.\"\n"
      ".ENDMSG\n"
      // Zeta gets the first printers of the list but is listed last, after the vendor
      // without printers.
      ".VENDOR \"Zeta\"\n"
      ".PRINTERS\n"
      "\"Z-1\" \"z1.gpd\" .INFOMSG 9\n"
      "\"Z-2\" \"z2.gpd\" .INFOMSG 9 .PROFMSG \"Z two\"\n"
      ".VENDOR \"Empty\"\n"
      ".VENDOR \"Acme\"\n"
      ".PRINTERS\n"
      "\"Model 10\" \"m10.gpd\"\n"
      "\"Model 10 Turbo Plus\" \"m10t.gpd\"\n"
      "\"Model 20\" \"m20.gpd\" .INFOMSG 1 .PROFMSG \"Exactly twenty chars\"\n"
      "\"Model 30\" \"m30.gpd\" .INFOMSG 2 .PROFMSG \"Twenty-one characters\"\n"
      "\"Model 31\" \"m31.gpd\" .INFOMSG 2\n"
      ".VENDOR \"Baker\"\n"
      ".PRINTERS\n"
      "\"Model 12345678\" \"b20.gpd\"\n"
      "\"Model 123456789\" \"b21.gpd\"\n"
      "\"Print 2\" \"p2.gpd\" .INFOMSG 2\n");
  // The second definition of message 2 and the uses of the undefined message 9 leave the status
  // untouched while loading. They come out only in the report, and the count of control file
  // command errors stays at none.
  ASSERT_EQ(outcome.status, ExitCode::kNothingWritten);

  const std::string r = kRule + "\n";
  // Printed at every use of message 2, by Model 30, Model 31 and Print 2, hence three duplicate
  // errors in the summary. The text is that of the first definition; the second one's text appears
  // nowhere.
  const std::string twice =
      "***ERROR: .INFO_MESSAGE 2 defined more than once, possibly incorrect info\n"
      "Set switch 3 to ON.\nThen reset the printer.\n";
  const std::string missing = "**** INFO MESSAGE MISSING FROM CONTROL FILE ***\n";
  // The limit for profile texts is 20 characters. "Baker Model 12345678" has exactly 20 and
  // passes; "Baker Model 123456789" has 21 and is shown cut to 20. A .PROFMSG is measured
  // likewise: the one of Model 20 has 20 characters, that of Model 30 has 21. With Model 10 Turbo
  // Plus this makes three profile errors. The [use n] number counts per message across vendors, so
  // Print 2 of Baker is use 3 of message 2.
  std::string expected = std::string(kHeading) + " Acme - Model 10 - M10.GPD \xff\n" + r +
                         " Acme - Model 10 Turbo Plus - M10T.GPD \xff\n"
                         "*** needs .PROFMSG: truncates as \"Acme Model 10 Turbo \" \n" +
                         r +
                         " Acme - Model 20 - M20.GPD \xff\n"
                         ".PROFMSG  \"Exactly twenty chars\" (20 chars) \n"
                         ".INFOMSG 1  (1 line) [use 1]\n"
                         "Load paper face down.\n" +
                         r +
                         " Acme - Model 30 - M30.GPD \xff\n"
                         ".PROFMSG  \"Twenty-one characters\" (21 chars) \n"
                         "*** PROFILE MESSAGE TOO LONG:\n"
                         ".INFOMSG 2  (2 lines) [use 1]\n" +
                         twice + r +
                         " Acme - Model 31 - M31.GPD \xff\n"
                         ".INFOMSG 2  (2 lines) [use 2]\n" +
                         twice + r + " Baker - Model 12345678 - B20.GPD \xff\n" + r +
                         " Baker - Model 123456789 - B21.GPD \xff\n"
                         "*** needs .PROFMSG: truncates as \"Baker Model 12345678\" \n" +
                         r +
                         " Baker - Print 2 - P2.GPD \xff\n"
                         ".INFOMSG 2  (2 lines) [use 3]\n" +
                         twice + r +
                         " Zeta - Z-1 - Z1.GPD \xff\n"
                         ".INFOMSG 9  (0 lines) [use 1]\n" +
                         missing + r +
                         " Zeta - Z-2 - Z2.GPD \xff\n"
                         ".PROFMSG  \"Z two\" (5 chars) \n"
                         ".INFOMSG 9  (0 lines) [use 2]\n" +
                         missing + r + kClosing +
                         "\n"
                         "Summary:\n"
                         "3 Profile document message errors.\n"
                         "2 Info message missing errors.\n"
                         "3 Info message duplicate number errors.\n"
                         "No Control file command errors.\n"
                         "Total info_messages defined: 4, highest message number = 7\n"
                         "Info messages defined, but not used: \n"
                         "\t.INFO_MESSAGE 7\n"
                         "\t.INFO_MESSAGE 4\n";
  // The total of 4 counts message 2 once, and the highest number is 7 although 4 was defined last.
  // The unused messages come in the order of their definition, 7 before 4, not by number.
  EXPECT_EQ(report(), dos(expected));
}

// The wording has three forms: "No ... errors" for 0, "1 ... error" for one and "n ... errors"
// from 2 up. In the second case message 5 is used but not defined, so it counts as missing and
// does not raise the highest number above 3.
TEST_F(Listing, SummaryWordsFollowTheCounts) {
  struct Case {
    const char* name;
    const char* lines;
    const char* summary;
  } cases[] = {
      {"clean: every count line begins with No and ends with errors",
       ".INFO_MESSAGE 3\n\"Hello.\"\n.ENDMSG\n"
       ".VENDOR \"Acme\"\n.PRINTERS\n\"Model 10\" \"m.gpd\" .INFOMSG 3\n",
       "No Profile document message errors.\n"
       "No Info message missing errors.\n"
       "No Info message duplicate number errors.\n"
       "No Control file command errors.\n"
       "Total info_messages defined: 1, highest message number = 3\n"
       "Info messages defined, but not used: none.\n"},
      {"exactly one of each: the word error",
       ".INFO_MESSAGE 3\n\"Hello.\"\n.ENDMSG\n.INFO_MESSAGE 3\n\"Again.\"\n.ENDMSG\n"
       ".VENDOR \"Acme\"\n.PRINTERS\n\"A printer with a long name\" \"m.gpd\" .INFOMSG 3\n"
       "\"B\" \"b.gpd\" .INFOMSG 5\n",
       "1 Profile document message error.\n"
       "1 Info message missing error.\n"
       "1 Info message duplicate number error.\n"
       "No Control file command errors.\n"
       "Total info_messages defined: 1, highest message number = 3\n"
       "Info messages defined, but not used: none.\n"},
      {"two profile errors: the word errors",
       ".VENDOR \"Acme\"\n.PRINTERS\n\"A printer with a long name\" \"m.gpd\"\n"
       "\"B\" \"b.gpd\" .PROFMSG \"a profile text too long\"\n",
       "2 Profile document message errors.\n"
       "No Info message missing errors.\n"
       "No Info message duplicate number errors.\n"
       "No Control file command errors.\n"
       "Total info_messages defined: 0, highest message number = 0\n"
       "Info messages defined, but not used: none.\n"},
  };
  for (const Case& c : cases) {
    // Without this the vendors and messages of the cases would pile up and every count after the
    // first case would be off.
    catalogue_reset();
    load(c.lines);
    EXPECT_EQ(summary_of(report()), dos(kClosing + "\nSummary:\n" + c.summary)) << c.name;
  }
}

// ---- the screen copy ----------------------------------------------------------------

TEST_F(Listing, ScreenShowsTheReportAndPausesBetweenVendors) {
  // A body line holds at most 499 characters: the 500 of message 6 come in two lines.
  const std::string a499(499, 'a'), b300(300, 'b'), c199(199, 'c');
  // The two messages sit on either side of the screen's limit. Message 5 has 499 characters and is
  // shown; the 300 and 199 of message 6 make 500 with the line break between them, and its body is
  // left off the screen.
  load(".INFO_MESSAGE 5\n\"" + a499 + "\"\n.ENDMSG\n" + ".INFO_MESSAGE 6\n\"" + b300 + "\"\n\"" +
       c199 +
       "\"\n.ENDMSG\n"
       ".VENDOR \"Acme\"\n.PRINTERS\n\"Short\" \"s.gpd\" .INFOMSG 5\n"
       ".VENDOR \"Baker\"\n.PRINTERS\n\"Long\" \"l.gpd\" .INFOMSG 6\n"
       ".VENDOR \"Zeta\"\n.PRINTERS\n\"Z\" \"z.gpd\" .INFOMSG 9\n");
  // Each key arrives while its vendor is being listed, which makes the listing pause after that
  // vendor, the last one included. No waited keys are set, so Enter answers each pause and the
  // walk goes on.
  console_.typed = {{" Acme - Short", 'x'}, {" Baker - Long", 'x'}, {" Zeta - Z", 'x'}};
  const std::string text = report();
  // Three pauses and the last key.
  ASSERT_EQ(console_.screens.size(), 4u);

  // After the first vendor nothing has scrolled yet: the heading below four empty lines.
  const Snapshot& first = console_.screens[0];
  EXPECT_EQ(first[3].substr(0, 67),
            "  Press any key to pause, ESC to quit, any other key to continue.  ");
  // The product line is on the screen twice: here above the interior, and in row 9 as the first
  // line of the report itself.
  EXPECT_NE(first[4].find("KORVEN Library/Driver Install v2.41"), std::string::npos);
  for (int r = 5; r <= 8; ++r) EXPECT_EQ(inner(first, r), "") << r;
  EXPECT_EQ(inner(first, 9), "KORVEN Library/Driver Install v2.41");
  EXPECT_EQ(inner(first, 10), "");
  EXPECT_EQ(inner(first, 11), "Data dump of DEMO.CTL");
  EXPECT_EQ(inner(first, 12), "");
  // In the file this line ends with a blank and byte 255; on the screen neither leaves a visible
  // trace.
  EXPECT_EQ(inner(first, 13), " Acme - Short - S.GPD");
  EXPECT_EQ(inner(first, 14), ".INFOMSG 5  (1 line) [use 1]");
  for (int r = 15; r <= 20; ++r) EXPECT_EQ(inner(first, r), std::string(78, 'a')) << r;
  // The 499 characters wrap at 78 columns: six full rows, 15 to 20, take 468 and leave 31 for row
  // 21.
  EXPECT_EQ(inner(first, 21), std::string(499 - 6 * 78, 'a'));
  EXPECT_EQ(inner(first, 22), kRule);

  // 500 characters are too many for the screen; the file has them all.
  const Snapshot& second = console_.screens[1];
  // Four letters are enough to catch any row of the body, however it might have wrapped.
  EXPECT_FALSE(shows(second, "bbbb"));
  EXPECT_FALSE(shows(second, "cccc"));
  // By now the window may have scrolled, so the row is searched for and its neighbours are checked
  // relative to it. The -1 makes a line not found stop at the ASSERT below, before at - 1 is used
  // as an index.
  int at = -1;
  for (int r = 5; r <= 23; ++r)
    if (inner(second, r) == ".INFOMSG 6  (2 lines) [use 1]") at = r;
  ASSERT_GT(at, 0);
  EXPECT_EQ(inner(second, at - 1), " Baker - Long - L.GPD");
  // The rule follows the .INFOMSG line at once: nothing on the screen stands in for the body left
  // out.
  EXPECT_EQ(inner(second, at + 1), kRule);
  EXPECT_NE(text.find("\r\n" + b300 + "\r\n" + c199 + "\r\n"), std::string::npos);

  // The missing message's stand-in, on screen as in the file.
  const Snapshot& third = console_.screens[2];
  EXPECT_TRUE(shows(third, ".INFOMSG 9  (0 lines) [use 1]"));
  EXPECT_TRUE(shows(third, "**** INFO MESSAGE MISSING FROM CONTROL FILE ***"));

  // The summary and the last prompt close it.
  const Snapshot& last = console_.screens[3];
  EXPECT_TRUE(shows(last, "Info messages defined, but not used: none."));
  EXPECT_TRUE(shows(last, "Press any key to exit."));
  // The stand-in is no message of the catalogue: neither counted nor reported unused.
  EXPECT_NE(text.find("Total info_messages defined: 2, highest message number = 6"),
            std::string::npos);
}

// A key typed while a vendor is listed only asks for a pause after that vendor; the key pressed in
// the pause decides. ESC there ends the walk, another key continues it. A message counts as used
// when its printer is listed, so after an early ESC the messages of the vendors not reached are
// reported as unused.
TEST_F(Listing, KeysBetweenVendors) {
  struct Case {
    const char* name;
    std::vector<ListingConsole::Typed> typed;
    std::vector<uint16_t> waited;
    std::vector<std::string> listed;
    // What follows "not used: " at the very end of the report, already with DOS line ends.
    const char* unused;
    // The pauses and the last key before the listing returns, so 1 means there was no pause.
    size_t waits;
  } cases[] = {
      {"no key: no pause",
       {},
       {},
       {"Alpha - A1 - A1.GPD", "Beta - B1 - B1.GPD", "Gamma - G1 - G1.GPD"},
       "none.\r\n",
       1},
      {"a key, then ESC after the first vendor",
       {{" Alpha - A1", 'x'}},
       {kKeyEsc},
       {"Alpha - A1 - A1.GPD"},
       "\r\n\t.INFO_MESSAGE 2\r\n\t.INFO_MESSAGE 3\r\n",
       2},
      {"a key, then ESC after the second vendor",
       {{" Beta - B1", 'x'}},
       {kKeyEsc},
       {"Alpha - A1 - A1.GPD", "Beta - B1 - B1.GPD"},
       "\r\n\t.INFO_MESSAGE 3\r\n",
       2},
      {"a key, then another: the walk goes on",
       {{" Alpha - A1", 'x'}},
       {kKeyEnter},
       {"Alpha - A1 - A1.GPD", "Beta - B1 - B1.GPD", "Gamma - G1 - G1.GPD"},
       "none.\r\n",
       2},
      {"ESC typed only pauses; the key after it decides",
       {{" Alpha - A1", kKeyEsc}},
       {'y'},
       {"Alpha - A1 - A1.GPD", "Beta - B1 - B1.GPD", "Gamma - G1 - G1.GPD"},
       "none.\r\n",
       2},
  };
  for (const Case& c : cases) {
    catalogue_reset();
    // A key left in the buffer by the case before would count as typed and pause this one after
    // its first vendor.
    pc::kbd_reset();
    load(
        ".INFO_MESSAGE 1\n\"One.\"\n.ENDMSG\n.INFO_MESSAGE 2\n\"Two.\"\n.ENDMSG\n"
        ".INFO_MESSAGE 3\n\"Three.\"\n.ENDMSG\n"
        ".VENDOR \"Gamma\"\n.PRINTERS\n\"G1\" \"g1.gpd\" .INFOMSG 3\n"
        ".VENDOR \"Alpha\"\n.PRINTERS\n\"A1\" \"a1.gpd\" .INFOMSG 1\n"
        ".VENDOR \"Beta\"\n.PRINTERS\n\"B1\" \"b1.gpd\" .INFOMSG 2\n");
    // Assigning the list anew also brings back sent = false for each key.
    console_.typed = c.typed;
    console_.waited = c.waited;
    console_.screens.clear();
    const std::string text = report();
    EXPECT_EQ(entries(text), c.listed) << c.name;
    // The summary follows however the walk ended.
    const std::string tail = "Info messages defined, but not used: " + std::string(c.unused);
    // The min keeps the subtraction from wrapping around when the report is shorter than the tail;
    // the whole text is then compared and the check fails with a readable message.
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail) << c.name;
    EXPECT_NE(text.find(dos(kClosing + "\nSummary:\n")), std::string::npos) << c.name;
    EXPECT_EQ(console_.screens.size(), c.waits) << c.name;
  }
}

// ---- a report file that cannot be written --------------------------------------------

TEST_F(Listing, CantOpenTheReportFile) {
  const std::string long_name = std::string(77, 'L') + ".TXT";  // 81: one past the field
  struct Case {
    std::string listfile;
    std::string shown;  // the message as wrapped text reads
  } cases[] = {
      {"NO_DIR/OUT.TXT", " Can't open NO_DIR/OUT.TXT filename"},
      // Refused rather than cut: a cut name would write some other file.
      {long_name, " Can't open " + long_name + " filename"},
  };
  // There has to be something to list, or the check below that "Acme" is not shown would prove
  // nothing.
  load(".VENDOR \"Acme\"\n.PRINTERS\n\"Model 10\" \"m.gpd\"\n");
  for (const Case& c : cases) {
    console_.screens.clear();
    console_.bells = 0;
    // Called directly and not through report(), as there is no file to read back.
    write_listing(c.listfile.c_str());
    ASSERT_EQ(console_.screens.size(), 1u) << c.listfile;  // one key, then back
    const Snapshot& rows = console_.screens[0];
    // With the long name the message has 12 + 81 + 9 = 102 characters and wraps after 78, so it
    // can only be found in the joined rows.
    EXPECT_NE(inner_text(rows).find(c.shown), std::string::npos) << inner_text(rows);
    EXPECT_TRUE(shows(rows, "Press any key to exit..")) << c.listfile;
    EXPECT_FALSE(shows(rows, "Acme")) << "no entry is listed";
    EXPECT_EQ(console_.bells, 3) << c.listfile;
  }
  EXPECT_FALSE(exists(long_name));
  // Together with the line above: neither the full name nor the name cut to the field's length may
  // have been created.
  EXPECT_FALSE(exists(long_name.substr(0, kListfileMax)));
}

// ---- the whole form ---------------------------------------------------------------

TEST_F(Listing, FormReadsChainedFilesWritesTheReportAndEndsWithZero) {
  // The chained name is given in lower case and without an extension, yet MORE.CTL is the file to
  // be read. The vendor after the .CONTROL_FILE line must be listed too, so the chain does not
  // replace the rest of this file.
  write_file(
      "DEMO.CTL",
      ".CONTROL_FILE \"more\"\r\n.VENDOR \"Acme\"\r\n.PRINTERS\r\n\"Model 10\" \"m10.gpd\"\r\n");
  write_file("MORE.CTL", ".VENDOR \"Baker\"\r\n.PRINTERS\r\n\"B1\" \"b1.gpd\"\r\n.ENDLIST\r\n");
  struct Case {
    int argc;
    // Null when the command line has no third parameter; the report then goes to DRVSDATA.TXT.
    const char* param3;
    const char* written;
  } cases[] = {
      {3, nullptr, "DRVSDATA.TXT"},
      {4, "out.txt", "OUT.TXT"},
  };
  for (const Case& c : cases) {
    // The form ends the process, so it runs in a child. The catalogue it fills is lost with the
    // child, which is why the second case needs no reset; only the report file is left for the
    // checks here.
    EXPECT_EXIT(run_listing(c.argc, "-L", c.param3), ::testing::ExitedWithCode(0), "") << c.written;
    const std::string text = read_file(c.written);
    EXPECT_EQ(entries(text),
              (std::vector<std::string>{"Acme - Model 10 - M10.GPD", "Baker - B1 - B1.GPD"}))
        << c.written;
  }
}

TEST_F(Listing, FormWithoutItsControlFileEndsWithOne) {
  // Replaces the name from SetUp with a file that the test never creates.
  std::strcpy(progress.ctlfile, "ABSENT.CTL");
  EXPECT_EXIT(run_listing(3, "-l", nullptr), ::testing::ExitedWithCode(1), "");
  // The failed run must not leave a report behind, not even an empty one.
  EXPECT_FALSE(exists("DRVSDATA.TXT"));
}

}  // namespace
