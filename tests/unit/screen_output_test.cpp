// SPDX-License-Identifier: Apache-2.0
// Window text output: the character primitive, escapes, clipping, centring, raw output and
// attribute painting, checked on the video cells.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/locale.h"
#include "pc/video.h"
#include "screen/output.h"
#include "screen/window.h"
#include "unit/screen_fixture.h"

namespace {

using screen_test::attr_at;
using screen_test::CaseName;
using screen_test::ch_at;
using screen_test::row_text;

// Both ends are inclusive. The attributes are widened to int so that they compare directly with
// the plain number lists in the tests.
std::vector<int> row_attrs(int row, int left, int right) {
  std::vector<int> v;
  for (int col = left; col <= right; ++col) v.push_back(attr_at(row, col));
  return v;
}

// Only the character byte of each cell is written, straight into video memory. The attributes keep
// what the reset left, so cells that a test does not paint still read 7.
void fill_row(int row, char ch) {
  for (int col = 0; col < pc::kCols; ++col) pc::video.mem[pc::cell_offset(row, col)] = ch;
}

// The screen and the output state are globals shared by the tests. Region, wrap, scroll and
// attribute are changed freely in the test bodies and not put back there, so each test relies on
// SetUp to begin from a fresh state.
class ScreenOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::video_reset();
    out = OutputState{};
    windows_reset();
  }
  void TearDown() override { windows_reset(); }

  // A region of width 10 on rows 5-7, columns 10-19.
  static void small_region() { region_set(5, 10, 7, 19); }
};

TEST_F(ScreenOutput, WrapContinuesOnTheNextRowAndScrollsAtTheBottom) {
  small_region();
  cur_goto(5, 10);
  // Ten of the 13 letters fill columns 10-19. K, L and M continue at the region's left edge on row
  // 6, which leaves the position at column 13.
  win_printf("%s", "ABCDEFGHIJKLM");
  EXPECT_EQ(row_text(5, 10, 19), "ABCDEFGHIJ");
  EXPECT_EQ(row_text(6, 10, 19), "KLM       ");
  EXPECT_EQ(cur_row(), 6);
  EXPECT_EQ(cur_col(), 13);

  // On the bottom row the region moves up one line; the new line is blank in attribute 7
  // whatever the current attribute is.
  attr_set(kAttrReverse);
  cur_goto(7, 10);
  // N to W fill row 7, and X needs a new row, so the region scrolls once: KLM moves from row 6 to
  // row 5, the row that began with A is lost, and XYZ lands on row 7 again.
  win_printf("%s", "NOPQRSTUVWXYZ");
  EXPECT_EQ(row_text(5, 10, 19), "KLM       ");
  EXPECT_EQ(row_text(6, 10, 19), "NOPQRSTUVW");
  EXPECT_EQ(row_text(7, 10, 19), "XYZ       ");
  // Column 12 holds the Z, written in reverse. Column 13 is the first cell of the new line that no
  // character reached, so it shows the attribute the scroll gave it.
  EXPECT_EQ(attr_at(7, 13), kAttrNormal);
  EXPECT_EQ(attr_at(7, 12), kAttrReverse);
  EXPECT_EQ(cur_row(), 7);
  EXPECT_EQ(cur_col(), 13);
  // Nothing outside the region moved.
  EXPECT_EQ(row_text(4), std::string(80, ' '));
  EXPECT_EQ(row_text(5, 0, 9), std::string(10, ' '));
}

// With wrap off the position stays at column 19 once it gets there. K, L and M each replace the J
// in turn, so only the M remains and row 6 is untouched.
TEST_F(ScreenOutput, WithoutWrapTheLastColumnIsOverwritten) {
  small_region();
  out.wrap = false;
  cur_goto(5, 10);
  win_printf("%s", "ABCDEFGHIJKLM");
  EXPECT_EQ(row_text(5, 10, 19), "ABCDEFGHIM");
  EXPECT_EQ(row_text(6, 10, 19), std::string(10, ' '));
  EXPECT_EQ(cur_col(), 19);
}

// Wrap and scroll are separate switches. Wrap still takes the position to the next row, and with
// scroll off the region's bottom does not hold it back: the K is shown on row 8, below the region.
TEST_F(ScreenOutput, WithoutScrollTheRowLeavesTheRegion) {
  small_region();
  out.scroll = false;
  cur_goto(7, 10);
  win_printf("%s", "ABCDEFGHIJK");
  EXPECT_EQ(row_text(7, 10, 19), "ABCDEFGHIJ");
  EXPECT_EQ(cur_row(), 8);
  EXPECT_EQ(ch_at(8, 10), 'K');
}

// One line of output into a region of width 10 (row 0-2, columns 0-9) whose first two rows
// are full of 'X' beforehand.
enum class Writer { kPrintf, kPuts, kRawAt };

// The expected rows and the end position describe the state after a single call. For kRawAt the
// end position is where the cursor was put beforehand, because raw output does not move it.
struct WriteCase {
  const char* name;
  Writer writer;
  const char* text;
  const char* row0;
  const char* row1;
  std::vector<int> attrs0;  // first cells of row 0, when the case checks them
  int end_row, end_col;
};

class ScreenWrite : public ScreenOutput, public ::testing::WithParamInterface<WriteCase> {};

// The rows start full of 'X' so that a cell the writer blanked can be told from one it skipped. On
// an empty screen a tab and a run of blanks would look the same.
TEST_P(ScreenWrite, ShowsTheLineAsExpected) {
  const WriteCase& c = GetParam();
  region_set(0, 0, 2, 9);
  fill_row(0, 'X');
  fill_row(1, 'X');
  cur_goto(0, 0);
  switch (c.writer) {
    case Writer::kPrintf:
      win_printf("%s", c.text);
      break;
    case Writer::kPuts:
      win_puts(c.text);
      break;
    case Writer::kRawAt:
      scr_printf_at(0, 0, "%s", c.text);
      break;
  }
  EXPECT_EQ(row_text(0, 0, 9), c.row0);
  EXPECT_EQ(row_text(1, 0, 9), c.row1);
  if (!c.attrs0.empty()) {
    EXPECT_EQ(row_attrs(0, 0, static_cast<int>(c.attrs0.size()) - 1), c.attrs0);
  }
  EXPECT_EQ(cur_row(), c.end_row);
  EXPECT_EQ(cur_col(), c.end_col);
  // Both switches must still be on afterwards, also for win_puts, which clips a long line instead
  // of wrapping it.
  EXPECT_TRUE(out.wrap);
  EXPECT_TRUE(out.scroll);
}

// Literals are split after some hex escapes because \x takes in every hex digit that follows, so
// "\x0F" and "B" must stay apart. In "A\r\nB" CR and LF each go to the left edge of a new row,
// which puts B on row 2. In "A\tB" the tab goes from column 1 to column 8 and leaves the X cells
// between. Byte 0xFF after "AB" blanks columns 2-8 in win_printf and 2-9 in win_puts; both stop at
// column 9, and win_puts then drops text up to the next line end.
const WriteCase kWriteCases[] = {
    {"PrintfEscapes",
     Writer::kPrintf,
     "A\xF8\x0F"
     "B\xF8\x07"
     "C",
     "ABCXXXXXXX",
     "XXXXXXXXXX",
     {7, 15, 7},
     0,
     3},
    {"PutsEscapes",
     Writer::kPuts,
     "A\xF8\x0F"
     "B\xF8\x07"
     "C",
     "ABCXXXXXXX",
     "XXXXXXXXXX",
     {7, 15, 7},
     0,
     3},
    {"RawShowsEscapeBytes",
     Writer::kRawAt,
     "A\xF8\x0F"
     "B",
     "A\xF8\x0F"
     "BXXXXXX",
     "XXXXXXXXXX",
     {7, 7, 7, 7},
     0,
     0},
    {"RawShowsBlankToEolByte", Writer::kRawAt, "A\xFF", "A\xFFXXXXXXXX", "XXXXXXXXXX", {}, 0, 0},
    {"PrintfBlankToEolSparesLastColumn",
     Writer::kPrintf,
     "AB\xFF",
     "AB       X",
     "XXXXXXXXXX",
     {},
     0,
     9},
    {"PutsBlankToEolBlanksLastColumn",
     Writer::kPuts,
     "AB\xFF",
     "AB        ",
     "XXXXXXXXXX",
     {},
     0,
     9},
    {"PutsBlankToEolDropsRestOfLine",
     Writer::kPuts,
     "AB\xFFZ\nC",
     "AB        ",
     "CXXXXXXXXX",
     {},
     1,
     1},
    {"PutsClipsLongLine",
     Writer::kPuts,
     "ABCDEFGHIJKLMNOP\nxyz",
     "ABCDEFGHIJ",
     "xyzXXXXXXX",
     {},
     1,
     3},
    {"PutsExactWidthThenNewLine",
     Writer::kPuts,
     "ABCDEFGHIJ\rK",
     "ABCDEFGHIJ",
     "KXXXXXXXXX",
     {},
     1,
     1},
    {"PrintfWrapsLongLine", Writer::kPrintf, "ABCDEFGHIJKL", "ABCDEFGHIJ", "KLXXXXXXXX", {}, 1, 2},
    {"CrLfAdvancesTwoRows", Writer::kPrintf, "A\r\nB", "AXXXXXXXXX", "XXXXXXXXXX", {}, 2, 1},
    {"LfStartsAtLeftEdge", Writer::kPrintf, "AB\nC", "ABXXXXXXXX", "CXXXXXXXXX", {}, 1, 1},
    {"TabSkipsWithoutBlanking", Writer::kPrintf, "A\tB", "AXXXXXXXBX", "XXXXXXXXXX", {}, 0, 9},
    {"BackspaceBlanksAndStepsBack", Writer::kPrintf, "AB\bC", "ACXXXXXXXX", "XXXXXXXXXX", {}, 0, 2},
    {"TrailingEscapeEndsText", Writer::kPuts, "A\xF8", "AXXXXXXXXX", "XXXXXXXXXX", {7}, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Screen, ScreenWrite, ::testing::ValuesIn(kWriteCases), CaseName());

TEST_F(ScreenOutput, EscapeChangesTheAttributeBeyondTheCall) {
  // The escape pair comes from the format arguments, so it has to be recognised in the formatted
  // bytes, not in the format string.
  win_printf("%c%c", kAttrEscape, kAttrReverse);
  EXPECT_EQ(out.attr, kAttrReverse);
  win_puts("\xF8\x0F");
  EXPECT_EQ(out.attr, kAttrBright);
  EXPECT_EQ(row_text(0, 0, 3), "    ");  // neither byte is shown
}

// Raw output shares only the attribute with window output. Its five characters take columns 75-79
// of row 2, outside the region, in the bright attribute set before, and the window position stays
// at (6, 12).
TEST_F(ScreenOutput, RawOutputKeepsPositionAndIgnoresTheRegion) {
  small_region();
  cur_goto(6, 12);
  attr_set(kAttrBright);
  scr_printf_at(2, 75, " %d-%s", 1, "AB");  // runs past the region and to the screen edge
  EXPECT_EQ(row_text(2, 75, 79), " 1-AB");
  EXPECT_EQ(attr_at(2, 79), kAttrBright);
  EXPECT_EQ(cur_row(), 6);
  EXPECT_EQ(cur_col(), 12);
}

struct BackspaceCase {
  const char* name;
  int row, col;
  bool wrap;
  int end_row, end_col;
  bool blanks;  // the cell at the end position was blanked
};

class ScreenBackspace : public ScreenOutput, public ::testing::WithParamInterface<BackspaceCase> {};

// A backspace at the left edge goes to the right end of the row above, whether wrap is on or off:
// from (6, 10) to (5, 19). In the region's top left corner there is nowhere to go, so the position
// stays and the cell keeps its X.
TEST_P(ScreenBackspace, MovesAndBlanks) {
  const BackspaceCase& c = GetParam();
  small_region();
  for (int r = 5; r <= 7; ++r) fill_row(r, 'X');
  out.wrap = c.wrap;
  cur_goto(c.row, c.col);
  win_putc(0x08);
  EXPECT_EQ(cur_row(), c.end_row);
  EXPECT_EQ(cur_col(), c.end_col);
  EXPECT_EQ(ch_at(c.end_row, c.end_col), c.blanks ? ' ' : 'X');
}

const BackspaceCase kBackspaceCases[] = {
    {"TopLeftDoesNothing", 5, 10, true, 5, 10, false},
    {"LeftEdgeGoesToPreviousRowEnd", 6, 10, true, 5, 19, true},
    {"LeftEdgeWithoutWrapToo", 6, 10, false, 5, 19, true},
    {"MidRowStepsBack", 6, 15, true, 6, 14, true},
    {"LastColumnStepsBack", 7, 19, false, 7, 18, true},
};

INSTANTIATE_TEST_SUITE_P(Screen, ScreenBackspace, ::testing::ValuesIn(kBackspaceCases), CaseName());

// Stops are the multiples of 8 counted from screen column 0, not from the region's left edge at
// column 3. A tab does not look at the right edge either: from 8 or 12 it goes to 16, although the
// region ends at 12, and it stays on the same row.
TEST_F(ScreenOutput, TabStopsCountInScreenColumns) {
  region_set(0, 3, 2, 12);
  const struct { int from, to; } cases[] = {{3, 8}, {5, 8}, {8, 16}, {7, 8}, {12, 16}};
  for (const auto& c : cases) {
    cur_goto(0, c.from);
    win_putc(0x09);
    EXPECT_EQ(cur_col(), c.to) << "from " << c.from;
    EXPECT_EQ(cur_row(), 0);
  }
  // Past the right edge the next byte is still shown at the tab stop, and only then wraps.
  cur_goto(0, 10);
  // From column 10 the tab goes to 16. The Z is shown there, outside the region, and the wrap
  // check after it moves the position to the left edge of row 1.
  win_printf("\tZ");
  EXPECT_EQ(ch_at(0, 16), 'Z');
  EXPECT_EQ(cur_row(), 1);
  EXPECT_EQ(cur_col(), 3);
}

// Stands in for the real console so that a bell can be counted. The other calls do nothing, so a
// test neither waits nor makes a sound.
class CountingConsole : public pc::Console {
 public:
  void present() override {}
  void pump() override {}
  void idle(int, pc::WaitKind) override {}
  void sleep_ms(int) override {}
  void tone(uint16_t, uint32_t) override {}
  void bell() override { ++bells; }
  void finish(int) override {}
  int bells = 0;
};

TEST_F(ScreenOutput, BellSoundsWithoutMovingOrShowing) {
  CountingConsole console;
  // The console is a local object and the install keeps its address, so it has to be taken out
  // again before the test returns.
  pc::console_install(&console);
  cur_goto(3, 4);
  win_printf("%c", 7);
  pc::console_install(nullptr);
  EXPECT_EQ(console.bells, 1);
  EXPECT_EQ(cur_row(), 3);
  EXPECT_EQ(cur_col(), 4);
  EXPECT_EQ(ch_at(3, 4), ' ');
}

// start_col is a screen column, not an offset in the region: with the left edge at 10, column 18
// means eight blanks before the text.
struct CenterCase {
  const char* name;
  const char* text;
  int start_col;
  const char* shown;  // what the region's row shows
};

class ScreenCenter : public ScreenOutput, public ::testing::WithParamInterface<CenterCase> {};

// The start is the left edge plus half the free width, rounded down. Four characters in 20 columns
// leave 16, so they start at 10 + 8 = 18; three leave 17, which also gives 8 and puts the odd
// blank on the right.
TEST_P(ScreenCenter, CentresVisibleCharacters) {
  const CenterCase& c = GetParam();
  region_set(0, 10, 3, 29);  // width 20
  cur_goto(1, 10);
  // A case's text must fit in 64 bytes with its terminator, since strcpy does not check the
  // length.
  char text[64];
  std::strcpy(text, c.text);
  win_center(text);
  EXPECT_EQ(row_text(1, 10, 29), c.shown);
  EXPECT_NE(ch_at(1, c.start_col), ' ');
  EXPECT_EQ(ch_at(1, c.start_col - 1), ' ');
}

// Only what takes a cell counts towards the width. The escape case has eight bytes but four
// visible characters, so it centres like "ABCD". A tab counts as one blank instead of going to a
// tab stop, and text wider than the region starts at its left edge and loses its end.
const CenterCase kCenterCases[] = {
    {"Even", "ABCD", 18, "        ABCD        "},
    {"Odd", "ABC", 18, "        ABC         "},
    {"EscapesNotCounted",
     "\xF8\x0F"
     "AB\xF8\x07"
     "CD",
     18, "        ABCD        "},
    {"TabBecomesBlank", "A\tB", 18, "        A B         "},
    {"WiderThanRegionStartsLeftAndClips", "ABCDEFGHIJKLMNOPQRSTUVWXY", 10, "ABCDEFGHIJKLMNOPQRST"},
};

INSTANTIATE_TEST_SUITE_P(Screen, ScreenCenter, ::testing::ValuesIn(kCenterCases), CaseName());

// The tab is shown as a blank, but that replacement must not be made in the caller's buffer.
TEST_F(ScreenOutput, CenterLeavesTheCallersTextAsItIs) {
  const char text[] = "A\tB";
  win_center(text);
  EXPECT_STREQ(text, "A\tB");
  EXPECT_EQ(row_text(out.row, 0, 79).find("A B") != std::string::npos, true);
}

TEST_F(ScreenOutput, PaintingChangesOnlyAttributes) {
  for (int r = 0; r < pc::kRows; ++r) fill_row(r, 'X');
  // The third argument is a length, not a column: three cells from column 5 are painted, 5 to 7.
  // In the lists here 112 is the reverse attribute and 7 the normal one.
  bar_attr(3, 5, 3, kAttrReverse);
  EXPECT_EQ(row_attrs(3, 4, 8), (std::vector<int>{7, 112, 112, 112, 7}));
  EXPECT_EQ(row_text(3, 4, 8), "XXXXX");

  // The corners are inclusive. The checks take in two corners, the bottom edge and both sides,
  // then one cell inside and one just past the right side.
  box_attr(10, 20, 13, 30, kAttrBright);
  EXPECT_EQ(attr_at(10, 20), kAttrBright);
  EXPECT_EQ(attr_at(10, 30), kAttrBright);
  EXPECT_EQ(attr_at(13, 25), kAttrBright);
  EXPECT_EQ(attr_at(11, 20), kAttrBright);
  EXPECT_EQ(attr_at(12, 30), kAttrBright);
  EXPECT_EQ(attr_at(11, 25), kAttrNormal);  // the inside is left alone
  EXPECT_EQ(attr_at(10, 31), kAttrNormal);
  EXPECT_EQ(row_text(10, 20, 30), std::string(11, 'X'));

  region_set(15, 40, 20, 49);
  // row_attr paints the given row across the region, columns 40-49, and returns 10, the region's
  // width. Columns 39 and 50 keep their attribute.
  EXPECT_EQ(row_attr(16, kAttrReverse), 10);
  EXPECT_EQ(row_attrs(16, 39, 50),
            (std::vector<int>{7, 112, 112, 112, 112, 112, 112, 112, 112, 112, 112, 7}));
  EXPECT_EQ(row_text(16, 40, 49), std::string(10, 'X'));
  EXPECT_EQ(scr_char_at(16, 45), 'X');
  EXPECT_EQ(scr_attr_at(16, 45), kAttrReverse);
}

// Clearing gives the cells the normal attribute even while reverse is current, so only the two
// cells written afterwards are reverse. The X on either side, in columns 9 and 20, shows that the
// clear stays inside the region.
TEST_F(ScreenOutput, RegionClearThenWritingLeavesUntouchedCellsNormal) {
  for (int r = 0; r < pc::kRows; ++r) fill_row(r, 'X');
  small_region();
  attr_set(kAttrReverse);
  region_clear();
  cur_goto(5, 10);
  win_printf("AB");
  EXPECT_EQ(row_text(5, 9, 20), "XAB        X");
  EXPECT_EQ(row_attrs(5, 10, 13), (std::vector<int>{112, 112, 7, 7}));
  EXPECT_EQ(attr_at(7, 19), kAttrNormal);
}

// ABC and DEF are on rows 5 and 6. One step down puts them on rows 6 and 7, and the region's
// former bottom row drops out.
TEST_F(ScreenOutput, ScrollDownBlanksTheTopLine) {
  small_region();
  cur_goto(5, 10);
  win_printf("ABC\nDEF");
  region_scroll_down();
  EXPECT_EQ(row_text(5, 10, 12), "   ");
  EXPECT_EQ(row_text(6, 10, 12), "ABC");
  EXPECT_EQ(row_text(7, 10, 12), "DEF");
}

TEST_F(ScreenOutput, RegionFullResetsRegionAndPosition) {
  small_region();
  cur_goto(6, 12);
  // This also sends the position home, from (6, 12) to (0, 0), so a caller that needs its old
  // position has to save it first.
  region_full();
  EXPECT_EQ(region_top(), 0);
  EXPECT_EQ(region_left(), 0);
  EXPECT_EQ(region_bottom(), 24);
  EXPECT_EQ(region_right(), 79);
  EXPECT_EQ(cur_row(), 0);
  EXPECT_EQ(cur_col(), 0);
}

// Modes 13 and 14 are decimal here while 0x10 and 0x13 are hexadecimal, so 13 and 0x13 are
// different modes with different answers.
TEST_F(ScreenOutput, VideoModeChoosesSegmentAndBios) {
  const struct {
    uint8_t mode;
    uint16_t segment;
    int bios;
  } cases[] = {{3, 0xB800, 0},  {7, 0xB000, 0},  {0x10, 0xA000, 1}, {6, 0xB800, 1},
               {13, 0xB800, 0}, {14, 0xB800, 1}, {0x13, 0xB800, 1}};
  for (const auto& c : cases) {
    // A fresh state is needed for each mode: bios_output is not cleared by a later mode that does
    // without the BIOS, so a case after mode 0x10 would otherwise see it still set.
    out = OutputState{};
    pc::video.mode = c.mode;
    scr_detect();
    EXPECT_EQ(out.video_segment, c.segment) << "mode " << int{c.mode};
    EXPECT_EQ(scr_needs_bios(), c.bios) << "mode " << int{c.mode};
    EXPECT_EQ(out.bios_output, c.bios == 1);
  }
  // Once set, the flag stays set even though the answer follows the mode.
  pc::video.mode = 3;
  EXPECT_EQ(scr_needs_bios(), 0);
  EXPECT_TRUE(out.bios_output);
}

// The window position and the hardware cursor are kept apart. The text goes to (4, 7) and the
// cursor must be at (20, 30) afterwards, even when the output goes through the BIOS.
TEST_F(ScreenOutput, BiosOutputLandsInTheCellAndKeepsTheHardwareCursor) {
  for (uint8_t mode : {uint8_t{6}, uint8_t{0x13}}) {
    pc::video_reset();
    out = OutputState{};
    pc::video.mode = mode;
    cur_place(20, 30);
    attr_set(kAttrBright);
    cur_goto(4, 7);
    win_printf("Hi");
    EXPECT_EQ(row_text(4, 7, 8), "Hi");
    EXPECT_EQ(attr_at(4, 8), kAttrBright);
    EXPECT_EQ(pc::video.cursor_row, 20);
    EXPECT_EQ(pc::video.cursor_col, 30);
  }
}

TEST_F(ScreenOutput, PositionsOffTheScreenTouchNothing) {
  // The snapshot takes in characters and attributes, so a stray write of either kind anywhere in
  // video memory is noticed.
  std::vector<uint8_t> before(pc::video.mem, pc::video.mem + pc::kVideoBytes);
  const struct { int row, col; } cases[] = {{-1, 0}, {25, 0}, {3, 80}, {3, -1}, {1000, 1000}};
  for (const auto& c : cases) {
    cur_goto(c.row, c.col);
    out.scroll = false;
    win_putc('A');
    win_putc_at(c.row, c.col, 'B');
    scr_printf_at(c.row, c.col, "C");
    bar_attr(c.row, c.col, 1, kAttrReverse);
    // Zero is the answer for a position with no cell, which differs from the blank an empty cell
    // returns.
    EXPECT_EQ(scr_char_at(c.row, c.col), 0);
  }
  EXPECT_EQ(std::vector<uint8_t>(pc::video.mem, pc::video.mem + pc::kVideoBytes), before);

  // Raw text past the last column does not spill into the next row.
  scr_printf_at(3, 78, "ABCD");
  EXPECT_EQ(row_text(3, 78, 79), "AB");
  EXPECT_EQ(ch_at(4, 0), ' ');
  EXPECT_EQ(ch_at(4, 1), ' ');
}

// Window output shows runs of plain text a row at a time; what it leaves (every cell, the
// position, the BIOS flag, the generation's moving) is what the text's bytes leave when
// each goes to win_putc on its own, wherever the position stands against the region and
// the screen.
TEST_F(ScreenOutput, RunsOfTextLeaveWhatEachCharacterWould) {
  struct Case {
    const char* what;
    int top, left, bottom, right;  // the region
    int row, col;                  // where the text starts
    bool wrap, scroll;
    uint8_t mode;
  };
  // The positions cover starts inside, above and to the right of the region, and rows that end at
  // the screen's edge. In the region that reaches column 90, columns 80-90 belong to the region
  // but have no cells on the screen.
  const Case cases[] = {
      {"wraps and scrolls", 5, 10, 7, 19, 6, 12, true, true, 3},
      {"overwrites the last column", 5, 10, 7, 19, 5, 10, false, true, 3},
      {"leaves the region at its foot", 5, 10, 7, 19, 7, 15, true, false, 3},
      {"starts right of the region", 5, 10, 7, 19, 6, 30, true, true, 3},
      {"starts above the region", 5, 10, 7, 19, 2, 12, true, true, 3},
      {"region to the screen's edge", 20, 60, 24, 79, 24, 75, true, true, 3},
      {"leaves the screen", 20, 60, 24, 79, 24, 75, true, false, 3},
      {"region wider than the screen", 0, 70, 3, 90, 1, 77, true, true, 3},
      {"through the BIOS", 5, 10, 7, 19, 6, 12, true, true, 6},
  };
  // Plain runs are mixed with the bytes that need handling of their own: line feed, attribute
  // escape, tab, backspace, carriage return, blank to end of line and bell. New special bytes in
  // window output belong in this text too.
  std::string text = "Verifying file: W1.WID        Acme Laser\n";
  text +=
      "\xF8\x0F"
      "bright\xF8\x07 tab\tand back\b, a long line that runs over rows.";
  text += std::string("\r\nend\xFF") + std::string(40, 'x') + "\x07.";
  for (const Case& c : cases) {
    // Sets up the same start, writes the text one way or the other, and returns the whole
    // resulting state as one string, so a single comparison covers it.
    auto write = [&](bool by_runs) {
      pc::video_reset();
      // Each row gets its own letter, a to y, so a scroll by the wrong number of rows shows up in
      // the cells.
      for (int r = 0; r < pc::kRows; ++r) fill_row(r, static_cast<char>('a' + r));
      out = OutputState{};
      pc::video.mode = c.mode;
      region_set(c.top, c.left, c.bottom, c.right);
      cur_goto(c.row, c.col);
      out.wrap = c.wrap;
      out.scroll = c.scroll;
      // Taken after the setup, so that only changes made by the write count. The result records
      // whether the generation moved, not by how much, as the two ways may advance it a different
      // number of times.
      const uint32_t generation = pc::video.generation;
      if (by_runs) {
        win_print(text.c_str());
      } else {
        // Spells out what win_print does with its special bytes. The escape takes the next byte as
        // the attribute, so that byte is not shown. Blank to end of line stops before the last
        // column, as in the win_printf case above. A line feed is sent as a carriage return, which
        // goes to the left edge of the next row.
        for (size_t i = 0; i < text.size(); ++i) {
          const auto b = static_cast<uint8_t>(text[i]);
          if (b == kAttrEscape) {
            attr_set(static_cast<uint8_t>(text[++i]));
          } else if (b == kBlankToEol) {
            while (out.col < out.right) win_putc(' ');
          } else {
            win_putc(b == '\n' ? '\r' : b);
          }
        }
      }
      // Built with an explicit length, because a zero byte in video memory would otherwise end the
      // copy early.
      std::string cells(reinterpret_cast<const char*>(pc::video.mem), pc::kVideoBytes);
      return cells + "@" + std::to_string(out.row) + "," + std::to_string(out.col) + "," +
             std::to_string(out.attr) + "," + std::to_string(out.bios_output) + "," +
             std::to_string(pc::video.generation != generation);
    };
    EXPECT_EQ(write(true), write(false)) << c.what;
  }
}

TEST_F(ScreenOutput, LongFormattedTextIsCutToThePrintBuffer) {
  // Longer than both the print buffer and the 2000 cells of the screen. The cut at 1999 = 24 * 80
  // + 79 leaves the position on the last cell, so the screen has not scrolled.
  std::string text(3000, 'Q');
  win_printf("%s", text.c_str());
  // 1999 bytes fit: the whole screen but its last cell.
  EXPECT_EQ(row_text(0), std::string(80, 'Q'));
  EXPECT_EQ(row_text(24, 0, 78), std::string(79, 'Q'));
  EXPECT_EQ(ch_at(24, 79), ' ');
  EXPECT_EQ(cur_row(), 24);
  EXPECT_EQ(cur_col(), 79);

  scr_printf_at(0, 0, "%s", text.c_str());  // must not run past the buffer or the screen
  EXPECT_EQ(ch_at(24, 79), ' ');
}

}  // namespace

namespace {

// The characters of the host cells of a row, from left to right, the cells' bytes beside.
std::u32string host_row(int row, int left, int right) {
  // A cell without a host character adds 0, so element i always belongs to column left + i.
  std::u32string s;
  for (int col = left; col <= right; ++col) s += pc::video_host_char(pc::video, row, col);
  return s;
}

// Host text is decoded by the user's locale, so these tests need a UTF-8 one. The variable has to
// change before the reload that reads it, and TearDown does the same in reverse to keep the
// setting from later tests.
class HostText : public ScreenOutput {
 protected:
  void SetUp() override {
    ScreenOutput::SetUp();
    setenv("LC_ALL", "C.UTF-8", 1);
    pc::user_locale_reload();
  }
  void TearDown() override {
    unsetenv("LC_ALL");
    pc::user_locale_reload();
    ScreenOutput::TearDown();
  }
};

// A path the user typed: what the code page has is its characters, what it lacks a host
// cell that holds '?' and the character, wrapping and scrolling as any window output does.
TEST_F(HostText, WhatTheCodePageLacksIsAHostCellThatMovesWithItsRow) {
  small_region();
  cur_goto(5, 10);
  // The path is 11 characters. Ten fill row 5, with ł in column 15 and ź in column 18 as host
  // cells; ó is in the code page as 0xA2 and needs none. The euro sign wraps to (6, 10).
  win_print_host(
      "/srv/\xc5\x82\xc3\xb3"
      "d\xc5\xba/\xe2\x82\xac");  // /srv/łódź/€
  EXPECT_EQ(row_text(5, 10, 19),
            "/srv/?\xa2"
            "d?/");
  EXPECT_EQ(host_row(5, 10, 19), (std::u32string{0, 0, 0, 0, 0, 0x142, 0, 0, 0x17A, 0}));
  EXPECT_EQ(row_text(6, 10, 10), "?");
  EXPECT_EQ(host_row(6, 10, 10), U"\u20AC");
  // Scrolled up with the region, a row at a time.
  win_printf("\n\n");
  // The position was (6, 11), so the first line feed goes to row 7 and the second scrolls the
  // region once. Row 6 with the euro sign becomes row 5, and the row that held ł is gone, its host
  // characters with it.
  EXPECT_EQ(host_row(4, 10, 19), std::u32string(10, 0));  // outside the region: not moved
  EXPECT_EQ(host_row(5, 15, 15), std::u32string(1, 0));
  EXPECT_EQ(ch_at(5, 10), '?');
  EXPECT_EQ(host_row(5, 10, 10), U"\u20AC");
  // Any other write of the cell ends it, a '?' of its own too.
  cur_goto(5, 10);
  win_printf("?");
  EXPECT_EQ(host_row(5, 10, 10), std::u32string(1, 0));
  // Cleared with the region.
  cur_goto(6, 10);
  win_print_host("\xc5\x82");
  EXPECT_EQ(host_row(6, 10, 10), U"\u0142");
  region_clear();
  EXPECT_EQ(host_row(6, 10, 10), std::u32string(1, 0));
  // Wide and combining characters take no cell of their own: a plain '?'.
  cur_goto(7, 10);
  // The wide character and the combining accent each become one '?' with no host character beside
  // it, and the plain e between them is shown as usual.
  win_print_host(
      "\xe6\x97\xa5"
      "e\xcc\x81");
  EXPECT_EQ(row_text(7, 10, 12), "?e?");
  EXPECT_EQ(host_row(7, 10, 12), std::u32string(3, 0));
}

}  // namespace
