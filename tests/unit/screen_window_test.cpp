// SPDX-License-Identifier: Apache-2.0
// Text windows: frames and titles, saving and restoring overlapping windows, the current
// window's highlighted frame, clearing, pop-up handles and the BIOS save path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/video.h"
#include "screen/output.h"
#include "screen/window.h"
#include "unit/screen_fixture.h"

namespace {

using screen_test::attr_at;
using screen_test::CaseName;
using screen_test::ch_at;
using screen_test::row_text;

using Screen = std::vector<uint8_t>;
// Copies the character and attribute bytes by value, so later drawing leaves the copy unchanged
// and comparing two copies checks the whole screen. Host characters are not part of it; they have
// to be read with video_host_char.
Screen screen() {
  return Screen(pc::video.mem, pc::video.mem + pc::kVideoBytes);
}

// Reads from a saved copy instead of the live screen and takes both end columns, so left 10 and
// right 25 give 16 characters.
std::string text_of(const Screen& s, int row, int left, int right) {
  std::string t;
  for (int col = left; col <= right; ++col) t += static_cast<char>(s[pc::cell_offset(row, col)]);
  return t;
}

// A screen where every cell differs from its neighbours, so a misplaced restore shows.
void fill_pattern() {
  // The letter moves by 1 per column and by 7 per row: cell (4, 10) gets 28 + 10 = 38, which is 12
  // modulo 26, an 'm'. A shift of exactly 26 columns, or of one row down and seven columns left,
  // lands on equal letters and would not show.
  for (int r = 0; r < pc::kRows; ++r) {
    for (int c = 0; c < pc::kCols; ++c) {
      pc::video.mem[pc::cell_offset(r, c)] = static_cast<uint8_t>('a' + (r * 7 + c) % 26);
      pc::video.mem[pc::cell_offset(r, c) + 1] = kAttrNormal;
    }
  }
}

// Double frame bytes.
constexpr uint8_t kV = 0xBA;

// The screen, the output state and the window table are globals, so every test has to start by
// resetting them. scr_detect runs last, on the video state that has just been reset.
class ScreenWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::video_reset();
    out = OutputState{};
    windows_reset();
    scr_detect();
  }
  // Drops windows a test left open, along with their buffers, before the next test starts.
  void TearDown() override { windows_reset(); }
};

// The rectangle given to win_define is the interior, rows 5-7 and columns 10-25. The frame lies
// one cell outside it, on rows 4 and 8 and columns 9 and 26.
TEST_F(ScreenWindow, OpenDrawsFrameAndTitleAndLeavesTheInterior) {
  fill_pattern();
  Screen before = screen();
  win_define(2, 5, 10, 7, 25, 2, kAttrNormal, "Vendors");
  EXPECT_EQ(win_open(2), 2);
  EXPECT_EQ(windows.current_fixed, 2);
  // The 18 columns are a corner, a joint, the title with a blank on each side (9), a joint, five
  // edge characters and a corner.
  EXPECT_EQ(row_text(4, 9, 26), "\xC9\xB9 Vendors \xCC\xCD\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(row_text(8, 9, 26), "\xC8" + std::string(16, '\xCD') + "\xBC");
  for (int r = 5; r <= 7; ++r) {
    EXPECT_EQ(ch_at(r, 9), kV);
    EXPECT_EQ(ch_at(r, 26), kV);
    EXPECT_EQ(row_text(r, 10, 25), text_of(before, r, 10, 25));
  }
  // Opening also confines output to the interior and puts the position at its top left.
  EXPECT_EQ(region_top(), 5);
  EXPECT_EQ(region_left(), 10);
  EXPECT_EQ(region_bottom(), 7);
  EXPECT_EQ(region_right(), 25);
  EXPECT_EQ(cur_row(), 5);
  EXPECT_EQ(cur_col(), 10);
  EXPECT_EQ(box_style_get(), 2);  // the border set in use before opening is back
  win_close(2);
  EXPECT_EQ(screen(), before);
}

struct TitleCase {
  const char* name;
  int border;
  const char* title;
  std::string top_edge;  // columns 9-20 of row 4: the frame over an interior of width 10
};

// Inherits the fixture as well as the parameter interface, so each title is drawn on a freshly
// reset screen.
class ScreenTitle : public ScreenWindow, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(ScreenTitle, DrawsOrCutsTheTitle) {
  const TitleCase& c = GetParam();
  // Columns 10-19 make an interior ten wide. Two joints and two blanks take four of these, which
  // leaves six for the title: "ABCDEFGHIJKL" is cut to "ABCDEF", while "Ab" leaves four edge
  // characters.
  win_define(1, 5, 10, 6, 19, c.border, kAttrNormal, c.title);
  win_open(1);
  EXPECT_EQ(row_text(4, 9, 20), c.top_edge);
}

// An empty title and a null one both have to give an unbroken edge, without joints or blanks. Set
// 3 draws its frame in spaces, and there the title is dropped too.
const TitleCase kTitleCases[] = {
    {"Fits", 2, "Ab", "\xC9\xB9 Ab \xCC\xCD\xCD\xCD\xCD\xBB"},
    {"CutToWidthMinusFour", 2, "ABCDEFGHIJKL", "\xC9\xB9 ABCDEF \xCC\xBB"},
    {"Empty", 2, "", "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB"},
    {"Null", 2, nullptr, "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB"},
    {"SingleLineCaps", 1, "Ab", "\xDA\xB4 Ab \xC3\xC4\xC4\xC4\xC4\xBF"},
    {"BlankFrameNeverShowsTitle", 3, "Ab", std::string(12, ' ')},
};

INSTANTIATE_TEST_SUITE_P(Screen, ScreenTitle, ::testing::ValuesIn(kTitleCases), CaseName());

TEST_F(ScreenWindow, BoxStyleSelectsAndNamesTheSet) {
  const struct {
    int set;
    int expect;
  } cases[] = {{1, 1}, {3, 3}, {0, 3}, {4, 3}, {2, 2}, {-1, 2}};
  // The cases share one state and depend on their order: a refused number keeps the set chosen
  // before it. So 0 and 4 still report 3, and -1 still reports 2.
  for (const auto& c : cases) {
    box_style(c.set);
    EXPECT_EQ(box_style_get(), c.expect) << "set " << c.set;
  }
  // Changing one character is enough for -1, so the answer comes from the characters in use and
  // not from a remembered set number.
  windows.box_chars[5] = 'x';
  EXPECT_EQ(box_style_get(), -1);
}

TEST_F(ScreenWindow, OverlappingWindowsComeBackInFront) {
  fill_pattern();
  Screen original = screen();
  win_define(1, 2, 2, 10, 30, 2, kAttrNormal, "A");
  win_define(2, 5, 20, 15, 50, 2, kAttrNormal, "B");
  win_open(1);
  // Opening leaves the pattern showing in the interior; clearing blanks it and sets the position
  // to (2, 2), where the text starts.
  win_clear(1);
  win_printf("AAAA");
  Screen with_a = screen();
  win_open(2);
  win_clear(2);
  win_printf("BBBB");
  EXPECT_EQ(ch_at(5, 20), 'B');

  // Selecting A lays it, as it was, over B.
  EXPECT_EQ(win_select(1), 1);
  // Rows 1-11 and columns 1-31 are A's interior plus its frame. Only this part is compared,
  // because the rest of B still shows beside it.
  for (int r = 1; r <= 11; ++r) {
    for (int c = 1; c <= 31; ++c) {
      ASSERT_EQ(ch_at(r, c), with_a[pc::cell_offset(r, c)]) << r << "," << c;
    }
  }
  EXPECT_EQ(cur_row(), 2);  // A's own output position came back
  // Four characters written from column 2 leave the position at column 6.
  EXPECT_EQ(cur_col(), 6);

  // Closing B puts back what lay beneath B when it was opened: A's old contents included.
  win_close(2);
  // B was not the current window when it closed, so A stays current.
  EXPECT_EQ(windows.current_fixed, 1);
  EXPECT_EQ(screen(), with_a);
  win_close(1);
  EXPECT_EQ(windows.current_fixed, 0);
  EXPECT_EQ(screen(), original);
}

TEST_F(ScreenWindow, ClosingInReverseOrderRestoresTheScreen) {
  fill_pattern();
  Screen original = screen();
  win_define(1, 2, 2, 10, 30, 1, kAttrBright, nullptr);
  win_define(2, 5, 20, 15, 50, 2, kAttrBright, "B");
  win_open(1);
  win_open(2);
  // The two selections bring each window to the front once more. The copies taken beneath them at
  // opening must survive this, or the closes below would put back the wrong cells.
  win_select(1);
  win_select(2);
  // The copy beneath window 2 contains part of window 1, so it goes back first; the copy beneath
  // window 1 then removes window 1 itself.
  win_close(2);
  win_close(1);
  EXPECT_EQ(screen(), original);
}

TEST_F(ScreenWindow, OpeningTwiceKeepsTheFirstCopyBeneath) {
  fill_pattern();
  Screen original = screen();
  win_define(3, 5, 5, 10, 40, 2, kAttrNormal, "Twice");
  win_open(3);
  // If this second call saved the screen again, the copy beneath would hold the window's own
  // frame, and closing would leave that frame behind.
  win_open(3);
  win_close(3);
  EXPECT_EQ(screen(), original);
}

TEST_F(ScreenWindow, SelectingTheCurrentWindowRedrawsNothing) {
  win_define(1, 5, 5, 10, 40, 2, kAttrNormal, nullptr);
  win_define(2, 15, 5, 20, 40, 2, kAttrNormal, nullptr);
  win_open(1);
  win_open(2);
  // The poke goes straight to video memory, so it survives only if win_select leaves the cells of
  // a window that is already current alone.
  pc::video_poke(pc::cell_offset(16, 6), 'Z');  // drawn behind the library's back
  EXPECT_EQ(win_select(2), 2);
  EXPECT_EQ(ch_at(16, 6), 'Z');
  // A window that comes back from behind shows its saved contents instead.
  pc::video_poke(pc::cell_offset(6, 6), 'Z');
  EXPECT_EQ(win_select(1), 1);
  EXPECT_EQ(ch_at(6, 6), ' ');
}

TEST_F(ScreenWindow, SelectRefusesUndefinedAndClosedWindows) {
  win_define(1, 5, 5, 10, 40, 2, kAttrNormal, nullptr);
  EXPECT_EQ(win_select(1), -1);  // closed
  EXPECT_EQ(win_select(4), -1);  // undefined
  EXPECT_EQ(win_select(0), -1);
  // None of the refused calls may change which window is current.
  EXPECT_EQ(windows.current_fixed, 0);
}

struct FrameCase {
  const char* name;
  int frame_attr;
  uint8_t drawn_attr;  // current attribute when the frame is drawn
  int while_current, after_deselect;
};

class ScreenFrame : public ScreenWindow, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(ScreenFrame, CurrentWindowLightsItsFrame) {
  const FrameCase& c = GetParam();
  win_define(1, 5, 10, 8, 30, 2, c.frame_attr, "T");
  // The frame is drawn in the attribute in force during win_open, so it has to be set before that
  // call and not before win_define.
  attr_set(c.drawn_attr);
  win_open(1);
  attr_normal();
  // Two opposite corners, a cell of the top edge to the right of the title, and one cell on each
  // side. The interior is rows 5-8 and columns 10-30, so the frame lies on rows 4 and 9 and
  // columns 9 and 31.
  for (auto [r, col] : {std::pair{4, 9}, {4, 15}, {6, 9}, {6, 31}, {9, 31}}) {
    EXPECT_EQ(attr_at(r, col), c.while_current) << r << "," << col;
  }
  EXPECT_EQ(attr_at(6, 20), kAttrNormal);  // the interior is not painted
  win_deselect();
  EXPECT_EQ(windows.current_fixed, 0);
  for (auto [r, col] : {std::pair{4, 9}, {4, 15}, {6, 9}, {6, 31}, {9, 31}}) {
    EXPECT_EQ(attr_at(r, col), c.after_deselect) << r << "," << col;
  }
  // Selecting lights the frame again after a deselect, not just at opening.
  EXPECT_EQ(win_select(1), 1);
  EXPECT_EQ(attr_at(4, 9), c.while_current);
}

// A frame attribute of kAttrNormal means no repainting, so the second case stays reverse
// throughout. Any highlighted frame goes to kAttrNormal on deselect, not back to the attribute it
// was drawn in, as the third case shows.
const FrameCase kFrameCases[] = {
    {"BrightFrame", kAttrBright, kAttrNormal, kAttrBright, kAttrNormal},
    {"NormalFrameKeepsDrawnAttr", kAttrNormal, kAttrReverse, kAttrReverse, kAttrReverse},
    {"BrightFrameOverReverse", kAttrBright, kAttrReverse, kAttrBright, kAttrNormal},
};

INSTANTIATE_TEST_SUITE_P(Screen, ScreenFrame, ::testing::ValuesIn(kFrameCases), CaseName());

TEST_F(ScreenWindow, SetBoxAttrPaintsAnOpenFramedWindow) {
  win_define(1, 5, 10, 8, 30, 2, kAttrNormal, nullptr);
  // A closed window is skipped even with the apply flag set, and its record keeps the old
  // attribute too.
  win_set_box_attr(1, kAttrBright, 1);  // closed: nothing
  EXPECT_EQ(win_record(1).frame_attr, kAttrNormal);
  win_open(1);
  win_set_box_attr(1, kAttrBright, 0);  // apply flag clear: nothing
  EXPECT_EQ(attr_at(4, 9), kAttrNormal);
  // With the window open and the flag set, the record and the frame on the screen change together;
  // two opposite corners stand for the whole frame.
  win_set_box_attr(1, kAttrBright, 1);
  EXPECT_EQ(win_record(1).frame_attr, kAttrBright);
  EXPECT_EQ(attr_at(4, 9), kAttrBright);
  EXPECT_EQ(attr_at(9, 31), kAttrBright);
}

TEST_F(ScreenWindow, ClearBlanksInTheCurrentAttribute) {
  fill_pattern();
  win_define(1, 5, 10, 8, 30, 2, kAttrNormal, nullptr);
  win_define(2, 12, 10, 14, 30, 1, kAttrNormal, nullptr);

  // No window current: the cleared window opens and stays current.
  attr_reverse();
  EXPECT_EQ(win_clear(1), 1);
  EXPECT_EQ(windows.current_fixed, 1);
  for (int r = 5; r <= 8; ++r) {
    // Columns 10-30 are 21 cells.
    EXPECT_EQ(row_text(r, 10, 30), std::string(21, ' '));
    EXPECT_EQ(attr_at(r, 10), kAttrReverse);
    EXPECT_EQ(attr_at(r, 30), kAttrReverse);
  }
  EXPECT_EQ(ch_at(5, 9), kV);  // the frame stays
  EXPECT_EQ(ch_at(5, 31), kV);

  // Clearing another window leaves the current one current.
  attr_normal();
  win_printf("xyz");
  // Window 2 is still closed here, so the call opens it, blanks it and then goes back to window 1
  // with its text and output position intact.
  EXPECT_EQ(win_clear(2), 2);
  EXPECT_EQ(windows.current_fixed, 1);
  EXPECT_EQ(row_text(13, 10, 30), std::string(21, ' '));
  EXPECT_EQ(row_text(5, 10, 12), "xyz");
  EXPECT_EQ(cur_row(), 5);
  // Three characters written from column 10 leave the position at column 13.
  EXPECT_EQ(cur_col(), 13);

  // 0 means the current window; the position goes to its top left.
  EXPECT_EQ(win_clear(0), 1);
  EXPECT_EQ(row_text(5, 10, 12), "   ");
  EXPECT_EQ(cur_row(), 5);
  EXPECT_EQ(cur_col(), 10);
}

TEST_F(ScreenWindow, RegionSetRefusesBadRectangles) {
  const struct {
    int top, left, bottom, right;
    bool taken;
  } cases[] = {
      {5, 10, 5, 11, true},    // one row is enough
      {5, 10, 8, 10, false},   // a single column is not
      {5, 10, 4, 20, false},   // bottom above top
      {-1, 0, 5, 10, false},   // above the screen
      {0, 0, 25, 79, false},   // below the screen
      {0, 0, 24, 79, true},    // the whole screen
      {0, 70, 10, 100, true},  // columns are not checked
  };
  for (const auto& c : cases) {
    // A known good region goes in first, so a refused call shows as 1, 2, 3, 4 left unchanged and
    // never as the result of an earlier case.
    region_set(1, 2, 3, 4);
    region_set(c.top, c.left, c.bottom, c.right);
    if (c.taken) {
      EXPECT_EQ(region_top(), c.top);
      EXPECT_EQ(region_left(), c.left);
      EXPECT_EQ(region_bottom(), c.bottom);
      EXPECT_EQ(region_right(), c.right);
    } else {
      EXPECT_EQ(region_top(), 1);
      EXPECT_EQ(region_left(), 2);
      EXPECT_EQ(region_bottom(), 3);
      EXPECT_EQ(region_right(), 4);
    }
  }
}

TEST_F(ScreenWindow, SingleColumnWindowLeavesOutputInThePreviousRegion) {
  win_define(1, 10, 20, 15, 60, 2, kAttrNormal, nullptr);
  // Left and right are both 5, a single column, which region_set refuses. The window still opens
  // and becomes current, but the region stays at window 1's columns 20-60.
  win_define(2, 3, 5, 6, 5, 1, kAttrNormal, nullptr);
  win_open(1);
  win_open(2);
  EXPECT_EQ(windows.current_fixed, 2);
  EXPECT_EQ(region_left(), 20);
  EXPECT_EQ(region_right(), 60);
  EXPECT_EQ(cur_row(), 3);  // the position is the window's, the region is not
  EXPECT_EQ(cur_col(), 5);
}

TEST_F(ScreenWindow, RedefiningAnOpenWindowClosesItAndDropsItsBuffers) {
  fill_pattern();
  Screen original = screen();
  win_define(1, 5, 10, 8, 30, 2, kAttrBright, "Old");
  win_open(1);
  // With the frame the window covers rows 4-9 and columns 9-31: 6 rows of 23 cells at two bytes
  // each, 276 bytes.
  EXPECT_EQ(win_record(1).save_size, 6 * 23 * 2);
  // The old window has to be closed while its old rectangle is still known; otherwise the saved
  // cells could not go back where they came from.
  win_define(1, 2, 2, 3, 3, 0, kAttrNormal, nullptr);
  EXPECT_EQ(screen(), original);
  const WindowRec& w = win_record(1);
  EXPECT_EQ(w.state, WinState::kClosed);
  EXPECT_EQ(w.oldstg.get(), nullptr);
  EXPECT_EQ(w.curstg.get(), nullptr);
  // The size goes to 0 together with the buffers, so it never describes memory that is no longer
  // held.
  EXPECT_EQ(w.save_size, 0);
  EXPECT_EQ(w.otop, 2);  // no frame: outer equals interior
  EXPECT_EQ(w.oright, 3);
  EXPECT_EQ(windows.current_fixed, 0);
}

TEST_F(ScreenWindow, CloseAllRestoresEverything) {
  fill_pattern();
  Screen original = screen();
  // One row over the full width without a frame, so that the window touches three screen edges and
  // nothing is drawn outside it.
  win_define(1, 0, 0, 0, 79, 0, kAttrNormal, nullptr);
  win_define(2, 3, 3, 20, 40, 2, kAttrBright, "Two");
  win_define(9, 10, 50, 14, 70, 1, kAttrBright, "Nine");
  win_open(1);
  win_open(2);
  win_open(9);
  // The outer rectangles do not overlap, so the result is the same in whatever order the windows
  // are closed.
  win_close_all();
  EXPECT_EQ(screen(), original);
  EXPECT_EQ(windows.current_fixed, 0);
}

TEST_F(ScreenWindow, NumbersOutsideTheTableAreIgnored) {
  Screen original = screen();
  // 9 is the highest number in use, so 10 is the first one past the table.
  for (int n : {-1, 10, 11, 1000}) {
    win_define(n, 5, 5, 10, 40, 2, kAttrNormal, "X");
    EXPECT_EQ(win_open(n), -1);
    EXPECT_EQ(win_select(n), -1);
    EXPECT_EQ(win_clear(n), -1);
    win_close(n);
    win_set_box_attr(n, kAttrBright, 1);
    // Even for a bad number win_record returns a record that can be read; its id of 0 marks it as
    // undefined.
    EXPECT_EQ(win_record(n).id, 0);
  }
  // 0 stands for "the current window" in win_clear, so it cannot be defined as a window of its
  // own.
  win_define(0, 5, 5, 10, 40, 2, kAttrNormal, "X");
  EXPECT_EQ(win_record(0).id, 0);
  EXPECT_EQ(win_clear(0), -1);  // no window current
  EXPECT_EQ(screen(), original);
}

TEST_F(ScreenWindow, WindowsPastTheScreenEdgeStayInsideVideoMemory) {
  fill_pattern();
  Screen original = screen();
  // The frame would reach row 25 and column 91, past the last row 24 and column 79; window 2
  // starts at negative rows and columns instead.
  win_define(1, 20, 70, 24, 90, 2, kAttrBright, "Edge");
  win_define(2, -3, -5, 2, 4, 1, kAttrBright, "Corner");
  win_open(1);
  // The interior has 5 rows of 21 columns, 105 cells, so 200 characters run past both the screen
  // edge and the end of the window.
  win_printf("%s", std::string(200, 'e').c_str());
  win_open(2);
  win_select(1);
  win_close(2);
  win_close(1);
  EXPECT_EQ(screen(), original);
}

TEST_F(ScreenWindow, SaveSizeIsComputedInSixteenBits) {
  // The arguments are top, bottom, left, right, unlike the order in win_define. The whole screen
  // is 25 rows of 80 cells at two bytes, 4000 bytes.
  EXPECT_EQ(scr_save_size(0, 24, 0, 79), 4000);
  EXPECT_EQ(scr_save_size(5, 5, 10, 10), 2);
  // 200 rows of 100 cells need 40000 bytes, which does not fit a signed 16-bit value and wraps to
  // -25536.
  EXPECT_EQ(scr_save_size(0, 199, 0, 99), static_cast<int16_t>(40000 - 65536));
}

TEST_F(ScreenWindow, SaveAndRestoreCopyCellsRowByRow) {
  fill_pattern();
  // Two rows of three cells, two bytes to a cell.
  uint8_t buffer[2 * 3 * 2];
  scr_save(buffer, 4, 5, 10, 12);
  EXPECT_EQ(buffer[0], ch_at(4, 10));
  EXPECT_EQ(buffer[1], attr_at(4, 10));
  // The second row starts right after the first one's three cells, at byte 6, and its third cell
  // follows at byte 10. The buffer holds no gaps for the columns left out.
  EXPECT_EQ(buffer[6], ch_at(5, 10));
  EXPECT_EQ(buffer[10], ch_at(5, 12));
  // The buffer carries no position of its own: the same cells can go back anywhere, as long as the
  // rectangle has the same shape.
  scr_restore(buffer, 20, 21, 0, 2);
  EXPECT_EQ(row_text(20, 0, 2), row_text(4, 10, 12));
  EXPECT_EQ(row_text(21, 0, 2), row_text(5, 10, 12));
}

struct BiosCase {
  uint8_t mode;
  uint8_t ch, attr;  // what the zero cell comes back as
};

class ScreenBiosSave : public ScreenWindow, public ::testing::WithParamInterface<BiosCase> {};

TEST_P(ScreenBiosSave, ZeroCellsComeBackAsNormalBlanks) {
  const BiosCase& c = GetParam();
  fill_pattern();
  // A cell with both bytes zero, inside the area the window will cover.
  pc::video.mem[pc::cell_offset(6, 12)] = 0;
  pc::video.mem[pc::cell_offset(6, 12) + 1] = 0;
  Screen original = screen();
  pc::video.mode = c.mode;
  // Row 26 lies below the 25 text rows, so a cursor left behind on a saved or drawn cell would be
  // noticed.
  pc::bios_set_cursor(26, 0);
  win_define(1, 5, 10, 8, 30, 2, kAttrBright, "Bios");
  win_open(1);
  win_printf("written");
  EXPECT_EQ(row_text(5, 10, 16), "written");
  win_close(1);
  EXPECT_EQ(ch_at(6, 12), c.ch);
  EXPECT_EQ(attr_at(6, 12), c.attr);
  EXPECT_EQ(pc::video.cursor_row, 26);  // the BIOS cursor is put back
  EXPECT_EQ(pc::video.cursor_col, 0);
  // Every other cell is back as it was.
  Screen now = screen();
  // The zero cell has been checked above and may differ, so it is overwritten with its original
  // bytes, and one comparison then covers the rest of the screen.
  now[pc::cell_offset(6, 12)] = original[pc::cell_offset(6, 12)];
  now[pc::cell_offset(6, 12) + 1] = original[pc::cell_offset(6, 12) + 1];
  EXPECT_EQ(now, original);
}

// Mode 3 gives the zero cell back unchanged, while modes 6 and 0x13 turn it into a blank with
// attribute 7. The test names use the decimal number, so 0x13 appears as Mode19.
INSTANTIATE_TEST_SUITE_P(Screen, ScreenBiosSave,
                         ::testing::Values(BiosCase{3, 0, 0}, BiosCase{6, ' ', 7},
                                           BiosCase{0x13, ' ', 7}),
                         [](const auto& p) { return "Mode" + std::to_string(p.param.mode); });

// Adds nothing to the fixture; it only gives the pop-up tests a suite name of their own.
class ScreenPopup : public ScreenWindow {};

TEST_F(ScreenPopup, HandlesAreTheLowestFree) {
  EXPECT_EQ(pop_create(5, 5, 10, 20, 2, kAttrNormal, nullptr), 1);
  EXPECT_EQ(pop_create(5, 5, 10, 20, 2, kAttrNormal, nullptr), 2);
  // Freeing 1 while 2 is in use leaves a gap, which the next call must fill before 3 is handed
  // out.
  EXPECT_EQ(pop_destroy(1), 0);
  EXPECT_EQ(pop_create(5, 5, 10, 20, 2, kAttrNormal, nullptr), 1);
  EXPECT_EQ(pop_create(5, 5, 10, 20, 2, kAttrNormal, nullptr), 3);
  // ASSERT stops at the first wrong handle, so one slip does not produce hundreds of failures.
  for (int h = 4; h <= 255; ++h) ASSERT_EQ(pop_create(1, 1, 2, 2, 0, 7, nullptr), h);
  EXPECT_EQ(pop_create(1, 1, 2, 2, 0, 7, nullptr), -1);  // the 256th
  EXPECT_EQ(pop_destroy(200), 0);
  EXPECT_EQ(pop_create(1, 1, 2, 2, 0, 7, nullptr), 200);
}

TEST_F(ScreenPopup, ResultCodesForUnknownClosedAndOpen) {
  Screen original = screen();
  // 1 and 255 are possible handles that nobody has created; the others lie outside the range. Both
  // kinds give the same -1.
  for (int h : {-1, 0, 1, 255, 256, 1000}) {
    EXPECT_EQ(pop_open(h), -1) << h;
    EXPECT_EQ(pop_select(h), -1) << h;
    EXPECT_EQ(pop_destroy(h), -1) << h;
    EXPECT_EQ(pop_clear(h), -1) << h;
    pop_close(h);
  }
  EXPECT_EQ(pop_deselect(), -1);  // none current
  EXPECT_EQ(screen(), original);

  int h = pop_create(5, 5, 10, 20, 2, kAttrBright, "Pop");
  // -1 means there is no such pop-up, -2 that it exists but is in the wrong state for the call:
  // closed for pop_select, open for pop_destroy.
  EXPECT_EQ(pop_select(h), -2);  // closed
  EXPECT_EQ(pop_open(h), 0);
  EXPECT_EQ(windows.current_popup, h);
  Screen open = screen();
  EXPECT_EQ(pop_destroy(h), -2);  // still open: nothing changes
  EXPECT_EQ(screen(), open);
  EXPECT_EQ(windows.current_popup, h);
  EXPECT_EQ(pop_deselect(), 0);
  EXPECT_EQ(windows.current_popup, 0);
  // Success is the handle itself here, whereas pop_open and pop_deselect report it as 0.
  EXPECT_EQ(pop_select(h), h);
  pop_close(h);
  EXPECT_EQ(screen(), original);
  EXPECT_EQ(pop_destroy(h), 0);
  EXPECT_EQ(pop_destroy(h), -1);
}

TEST_F(ScreenPopup, FirstOpeningBlanksAndReopeningKeepsContents) {
  fill_pattern();
  Screen original = screen();
  int h = pop_create(5, 10, 8, 30, 2, kAttrNormal, "Help");
  ASSERT_EQ(pop_open(h), 0);
  // Unlike a fixed window, a pop-up does not let the screen beneath show through when it is first
  // opened.
  for (int r = 5; r <= 8; ++r) EXPECT_EQ(row_text(r, 10, 30), std::string(21, ' '));
  win_printf("HELLO");
  pop_close(h);
  EXPECT_EQ(screen(), original);
  // Closing kept the pop-up's contents, so the second opening shows them again instead of blanking
  // the interior.
  ASSERT_EQ(pop_open(h), 0);
  EXPECT_EQ(row_text(5, 10, 14), "HELLO");
  EXPECT_EQ(row_text(6, 10, 30), std::string(21, ' '));
  pop_close(h);
  EXPECT_EQ(screen(), original);
}

TEST_F(ScreenWindow, FixedWindowReopensOverWhatIsBeneath) {
  fill_pattern();
  Screen original = screen();
  win_define(1, 5, 10, 8, 30, 2, kAttrNormal, nullptr);
  win_open(1);
  win_printf("HELLO");
  win_close(1);
  win_open(1);
  // The pattern at (5, 10) is 35 + 10 = 45, which is 19 modulo 26, so "tuvwx" shows here. The text
  // written before closing is not kept for a fixed window.
  EXPECT_EQ(row_text(5, 10, 14), text_of(original, 5, 10, 14));
  EXPECT_NE(row_text(5, 10, 14), "HELLO");
}

TEST_F(ScreenPopup, PopupsLeaveTheFixedWindowAlone) {
  fill_pattern();
  win_define(1, 2, 2, 20, 70, 2, kAttrBright, "Main");
  win_open(1);
  Screen with_main = screen();
  int h = pop_create(8, 20, 12, 50, 1, kAttrBright, "Sure?");
  pop_open(h);
  // The current fixed window and the current pop-up are tracked separately, so opening one does
  // not deselect the other.
  EXPECT_EQ(windows.current_fixed, 1);
  EXPECT_EQ(windows.current_popup, h);
  EXPECT_EQ(attr_at(1, 1), kAttrBright);  // the fixed frame stays lit
  pop_close(h);
  EXPECT_EQ(pop_destroy(h), 0);
  EXPECT_EQ(screen(), with_main);
  EXPECT_EQ(windows.current_fixed, 1);

  // Two pop-ups: the newer one steps back when the older is selected.
  int a = pop_create(3, 5, 6, 30, 2, kAttrNormal, nullptr);
  // The rectangles overlap, so selecting a has to lay its saved contents over part of b.
  int b = pop_create(5, 20, 9, 45, 2, kAttrNormal, nullptr);
  pop_open(a);
  win_printf("AAA");
  pop_open(b);
  EXPECT_EQ(windows.current_popup, b);
  EXPECT_EQ(pop_select(a), a);
  EXPECT_EQ(cur_row(), 3);
  // The position after "AAA", column 5 + 3, was kept while b was in front.
  EXPECT_EQ(cur_col(), 8);
  // b closes first although a is in front: what was saved beneath b includes part of a, and a's
  // own close then clears that away.
  pop_close(b);
  pop_close(a);
  EXPECT_EQ(screen(), with_main);
}

}  // namespace

namespace {

// A host cell (pc/video.h) is no byte a save buffer holds: the window keeps its character
// beside the buffer, beneath a window laid over it and in its own contents while another
// is in front.
TEST_F(ScreenWindow, HostCellsComeBackWithWhatTheyWereSavedWith) {
  fill_pattern();
  pc::video.mem[pc::cell_offset(8, 12)] = '?';
  pc::video_host_cell(8, 12, 0x142);
  // Both test cells, (8, 12) and (8, 14), lie inside window 2 and inside window 3 as well.
  win_define(2, 7, 10, 9, 25, 2, kAttrNormal, "Over");
  win_define(3, 4, 2, 20, 30, 2, kAttrNormal, "Front");
  ASSERT_EQ(win_open(2), 2);
  win_clear(2);
  EXPECT_EQ(pc::video_host_char(pc::video, 8, 12), 0u);  // covered
  // Window 2's own host cell, under window 3 while it is in front.
  cur_goto(8, 14);
  pc::video.mem[pc::cell_offset(8, 14)] = '?';
  pc::video_host_cell(8, 14, 0x17A);
  ASSERT_EQ(win_open(3), 3);
  win_clear(3);
  EXPECT_EQ(pc::video_host_char(pc::video, 8, 14), 0u);
  // Window 2's saved contents bring back the host character along with the '?' byte.
  win_select(2);
  EXPECT_EQ(pc::video_host_char(pc::video, 8, 14), 0x17Au);
  // Window 3 was cleared before it went behind, so its own contents hold no host character for
  // this cell.
  win_select(3);
  EXPECT_EQ(pc::video_host_char(pc::video, 8, 14), 0u);
  // This time the host character comes from the copy saved beneath window 3, not from window 2's
  // own contents.
  win_close(3);
  EXPECT_EQ(pc::video_host_char(pc::video, 8, 14), 0x17Au);
  win_close(2);
  EXPECT_EQ(ch_at(8, 12), '?');
  EXPECT_EQ(pc::video_host_char(pc::video, 8, 12), 0x142u);
  EXPECT_EQ(pc::video_host_char(pc::video, 8, 14), 0u);  // window 2's, gone with it
}

}  // namespace
