// SPDX-License-Identifier: Apache-2.0
// The info-message strip under the pick lists, and its full view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "catalogue/infomsg.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/window.h"
#include "selection/picklist.h"
#include "selection_fixture.h"

namespace {

// "Line 1\nLine 2\n..." with n lines.
std::string lines_text(int n) {
  std::string t;
  for (int i = 1; i <= n; ++i) t += (i > 1 ? "\n" : "") + std::string("Line ") + std::to_string(i);
  return t;
}

const char kHint[] =
    "(Info message is larger than display area: Press [F1] to view complete message.)";

class InfoMessageStrip : public ScreenFixture {
 protected:
  // One vendor whose printers name the given info messages.
  void printers_with(const std::vector<int>& infomsgs) {
    add_vendor("Vendor 01");
    for (size_t i = 0; i < infomsgs.size(); ++i) {
      std::string name = "Model " + std::to_string(i + 1);
      add_printer(name.c_str(), "M.GPD");
      catalogue.current_printer->infomsg = static_cast<int16_t>(infomsgs[i]);
    }
  }
  void option1() {
    win_open(kWinPrompt);
    win_clear(kWinPrompt);
    mark_in_pick_lists();
  }
};

TEST_F(InfoMessageStrip, GrowsToTheMessageUpToEightRows) {
  struct Case {
    int lines;
    int rows;         // rows of the strip from row 17
    int first_shown;  // the line on row 17
    bool hint;
  } cases[] = {
      {1, 2, 1, false}, {2, 2, 1, false}, {3, 3, 1, false},
      {8, 8, 1, false}, {9, 8, 3, true},  {12, 8, 6, true},
  };
  for (const Case& c : cases) {
    screen_fresh(&con);
    store_info_message(5, lines_text(c.lines).c_str(), "T.CTL");
    show_info_message(5);
    const Shot s = screen_now();
    const int last = 17 + c.rows - 1;
    EXPECT_EQ(s.line(17, 0, 79), "Line " + std::to_string(c.first_shown)) << c.lines;
    const int text_rows = c.hint ? c.rows - 1 : std::min(c.rows, c.lines);
    EXPECT_EQ(s.line(17 + text_rows - 1, 0, 79),
              "Line " + std::to_string(c.first_shown + text_rows - 1))
        << c.lines;
    for (int row = 17; row <= last - (c.hint ? 1 : 0); ++row)
      for (int col : {0, 40, 79}) {
        EXPECT_EQ(s.attr(row, col), kAttrReverse) << c.lines << " " << row;
      }
    if (last < 24) {
      EXPECT_EQ(s.attr(last + 1, 0), kAttrNormal) << c.lines;
    }
    if (c.hint) {
      EXPECT_EQ(s.line(24, 0, 79), kHint);
      EXPECT_EQ(s.attr(24, 0), kAttrBright);
    }
    EXPECT_EQ(info_display.info_too_large, c.hint ? 1 : 0) << c.lines;
    EXPECT_EQ(info_display.info_shown, 5);

    // Number 0 closes the strip, giving back what lay beneath.
    show_info_message(0);
    const Shot closed = screen_now();
    for (int row = 17; row <= 24; ++row) EXPECT_EQ(closed.line(row, 0, 79), "") << row;
    EXPECT_EQ(closed.attr(17, 0), kAttrNormal);
  }
}

TEST_F(InfoMessageStrip, FollowsTheBarAndShowsTheWholeMessageOnF1) {
  store_info_message(1, "Set switch 3 off.\nSecond line.", "T.CTL");
  store_info_message(2, lines_text(9).c_str(), "T.CTL");
  printers_with({1, 1, 0, 7, 2});
  con.before_key = [](int wait) {
    // A mark in the strip, to see whether the next move draws it again.
    if (wait == 1) pc::video.mem[pc::cell_offset(18, 79)] = 'Z';
  };
  keys({kKeyEnter, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyF1, 'x', kKeyEsc, kKeyEsc});
  option1();
  ASSERT_EQ(con.shots.size(), 9u);
  const auto& s = con.shots;

  EXPECT_EQ(s[1].line(17, 0, 79), "Set switch 3 off.");
  EXPECT_EQ(s[1].line(18, 0, 79), "Second line.");
  EXPECT_EQ(s[1].attr(18, 79), kAttrReverse);
  EXPECT_EQ(s[2].ch(18, 79), 'Z') << "the same message is not drawn again";
  EXPECT_EQ(s[3].line(17, 0, 79), "") << "no message closes the strip";
  EXPECT_EQ(s[3].attr(17, 0), kAttrNormal);
  EXPECT_EQ(s[4].line(17, 0, 79), "Printer needs .infomsg 7");
  EXPECT_EQ(s[4].attr(17, 0), kAttrBright);
  EXPECT_EQ(s[5].line(23, 0, 79), "Line 9");
  EXPECT_EQ(s[5].line(24, 0, 79), kHint);

  // F1: the whole message under the vendor's and printer's names.
  const Shot& full = s[6];
  EXPECT_NE(full.line(3, 0, 79).find("Vendor 01 Model 5"), std::string::npos);
  EXPECT_EQ(full.ch(3, 0), 0xC9);
  EXPECT_EQ(full.line(4, 1, 78), "");
  EXPECT_EQ(full.line(5, 1, 78), "");
  EXPECT_EQ(full.line(6, 1, 78), "Line 1");
  EXPECT_EQ(full.line(14, 1, 78), "Line 9");
  EXPECT_EQ(full.text(24, 26, 28), " Press any key to continue. ");

  // Any key: the lists as they were, the strip cut again.
  const Shot& after = s[7];
  for (int row = 0; row <= 24; ++row)
    EXPECT_EQ(after.line(row, 0, 79), s[5].line(row, 0, 79)) << row;
  EXPECT_EQ(after.attr(17, 0), kAttrReverse);

  // Leaving the printer list closes the strip and gives the prompt window back.
  const Shot& left = s[8];
  EXPECT_EQ(left.line(17, 0, 79), "");
  EXPECT_EQ(left.ch(19, 0), 0xDA);
  EXPECT_NE(left.line(20, 1, 78).find("Select Category:"), std::string::npos);
}

TEST_F(InfoMessageStrip, HeldKeyLeavesTheStripUntilTheLastMove) {
  struct Case {
    bool typed_ahead;
    bool strip_kept;
  } cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    screen_fresh(&con);
    store_info_message(1, "One", "T.CTL");
    store_info_message(2, "Two", "T.CTL");
    // The middle printer's message differs: drawing it would replace the mark.
    printers_with({1, 2, 1});
    con.before_key = [&](int wait) {
      if (wait == 1) {
        pc::video.mem[pc::cell_offset(18, 79)] = 'Z';
        if (c.typed_ahead) pc::kbd_store(kKeyDown);
      }
    };
    if (c.typed_ahead) {
      keys({kKeyEnter, kKeyDown, kKeyEsc, kKeyEsc});
    } else {
      keys({kKeyEnter, kKeyDown, kKeyDown, kKeyEsc, kKeyEsc});
    }
    option1();
    const Shot& last = con.shots.at(c.typed_ahead ? 2 : 3);
    EXPECT_EQ(last.ch(18, 79) == 'Z', c.strip_kept) << c.typed_ahead;
    EXPECT_EQ(last.line(17, 0, 79), "One");
    EXPECT_EQ(last.attr(6, 41), kAttrReverse) << "the bar reached the third printer";
  }
}

TEST_F(InfoMessageStrip, F1DoesNothingOnceAShortMessageReplacedALongOne) {
  store_info_message(1, lines_text(9).c_str(), "T.CTL");
  store_info_message(2, "Short", "T.CTL");
  printers_with({1, 2});
  keys({kKeyEnter, kKeyDown, kKeyF1, kKeyEsc, kKeyEsc});
  option1();
  // F1 took no key wait of its own: the two Esc keys were enough.
  ASSERT_EQ(con.shots.size(), 5u);
  EXPECT_EQ(con.shots[3].line(17, 0, 79), "Short");
  EXPECT_EQ(info_display.info_too_large, 0);
}

TEST_F(InfoMessageStrip, FullViewOfAMissingMessageShowsTitleAndPromptOnly) {
  std::string vendor(99, 'V'), printer(99, 'P');
  add_vendor(vendor.c_str());
  add_printer(printer.c_str(), "P.GPD");
  info_display.info_full_number = 42;
  keys({'x'});
  view_info_message();
  ASSERT_EQ(con.shots.size(), 1u);
  const Shot& full = con.shots[0];
  // The long title is cut to the frame, whose corners stay.
  EXPECT_EQ(full.ch(3, 0), 0xC9);
  EXPECT_EQ(full.ch(3, 79), 0xBB);
  EXPECT_NE(full.line(3, 0, 79).find("VVVV"), std::string::npos);
  for (int row = 4; row <= 23; ++row) EXPECT_EQ(full.line(row, 1, 78), "") << row;
  EXPECT_EQ(full.text(24, 26, 28), " Press any key to continue. ");
  // Afterwards the strip reports the missing message.
  const Shot after = screen_now();
  EXPECT_EQ(after.line(17, 0, 79), "Printer needs .infomsg 42");
  EXPECT_EQ(after.line(3, 0, 79), "");
}

}  // namespace
