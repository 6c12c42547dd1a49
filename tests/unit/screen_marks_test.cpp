// SPDX-License-Identifier: Apache-2.0
// The text a key wait's screen says, as a run without a terminal writes it out: what
// window output wrote since the last wait, without frames, the clock or what was there
// before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/locale.h"
#include "pc/video.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/window.h"

namespace {

using Lines = std::vector<std::string>;

class ScreenMarks : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_reset();
    scr_detect();
  }
  void TearDown() override {
    windows_reset();
    pc::clock_unfix();
  }
};

TEST_F(ScreenMarks, AWindowsTitleAndTextButNotItsFrame) {
  win_define(9, 7, 5, 17, 75, 2, kAttrBright, "DIFFERENT DISK REQUIRED");
  win_open(9);
  win_clear(9);
  win_printf("\n SOURCE LIBRARY FILE NEEDED:\n\n Press ESC to abort, any other key when ready.");
  EXPECT_EQ(pc::video_marked_lines(),
            (Lines{"DIFFERENT DISK REQUIRED", " SOURCE LIBRARY FILE NEEDED:",
                   " Press ESC to abort, any other key when ready."}));
}

TEST_F(ScreenMarks, TheClockIsNoMessage) {
  ASSERT_TRUE(pc::clock_fix("1989-01-05 21:05:07"));
  clock_settings.clock_date_col = 2;
  clock_settings.clock_time_col = 67;
  clock_show();
  scr_printf_at(24, 26, " Press any key to continue. ");
  EXPECT_EQ(pc::video_marked_lines(), (Lines{" Press any key to continue."}));
}

TEST_F(ScreenMarks, MarksScrollWithTheTextAndGoWithAClearOrAFrame) {
  win_define(4, 20, 1, 23, 78, 1, kAttrNormal, nullptr);
  win_open(4);
  win_clear(4);
  for (int i = 1; i <= 4; ++i) win_printf("old %d\n", i);
  pc::video_clear_marks();  // a key wait took them
  // Written on the bottom row, then scrolled up by its own line feed.
  win_printf("new\n");
  EXPECT_EQ(pc::video_marked_lines(), (Lines{"new"}));
  win_clear(4);
  EXPECT_TRUE(pc::video_marked_lines().empty());
  win_printf("under a pop-up");
  const int h = pop_create(19, 0, 24, 79, 1, kAttrNormal, nullptr);
  ASSERT_GT(h, 0);
  ASSERT_EQ(pop_open(h), 0);
  pop_close(h);  // the text is back, restored rather than written
  pop_destroy(h);
  EXPECT_TRUE(pc::video_marked_lines().empty());
  win_select(4);
  win_printf("\nagain");
  pc::video_clear_marks();  // a key wait took its message
  EXPECT_TRUE(pc::video_marked_lines().empty());
}

// A line the window wraps is one line of the log, said once and whole when its last row
// goes, the blank where the window broke it kept; one that fills its row to the edge is no
// more than one line.
TEST_F(ScreenMarks, AWrappedLineIsOneLineSaidOnceWhole) {
  static Lines said;
  said.clear();
  pc::video_set_text_sink(
      [](const char* line, size_t n, const char32_t*) { said.emplace_back(line, n); });
  const std::string long_line = "Verifying file: A.GPD Brightline Laser 300, a long name";
  win_define(4, 5, 1, 11, 20, 1, kAttrNormal, nullptr);  // 7 rows of 20 columns
  win_open(4);
  win_clear(4);
  win_printf("first\n%s\n", long_line.c_str());
  win_printf("exactly twenty chars");
  win_printf("\nlast");
  EXPECT_EQ(pc::video_marked_lines(), (Lines{"first", long_line, "exactly twenty chars", "last"}));
  EXPECT_TRUE(said.empty());
  // Scrolled out a row at a time: the long line's first rows are held until its last goes.
  win_printf("\n");
  EXPECT_EQ(said, (Lines{"first"}));
  win_printf("\n\n");
  EXPECT_EQ(said, (Lines{"first"}));
  win_printf("\n");
  EXPECT_EQ(said, (Lines{"first", long_line}));
  win_clear(4);
  EXPECT_EQ(said, (Lines{"first", long_line, "exactly twenty chars", "last"}));
  // In a window of one row each row scrolls away as the next is begun; a key wait says the
  // rest with what went before.
  said.clear();
  win_define(5, 14, 1, 14, 20, 1, kAttrNormal, nullptr);
  win_open(5);
  win_clear(5);
  win_printf("the first row of two, then the rest");
  EXPECT_EQ(said, Lines{});
  pc::video_say_marked();
  EXPECT_EQ(said, (Lines{"the first row of two, then the rest"}));
  pc::video_set_text_sink(nullptr);
}

// A host path that the window wraps: said once, whole, each host character beside the
// cell that holds it, whichever row it was on.
TEST_F(ScreenMarks, AWrappedHostPathKeepsItsCharactersWhenSaid) {
  static Lines said;
  static std::vector<std::u32string> hosts;
  said.clear();
  hosts.clear();
  setenv("LC_ALL", "C.UTF-8", 1);
  pc::user_locale_reload();
  pc::video_set_text_sink([](const char* line, size_t n, const char32_t* host) {
    said.emplace_back(line, n);
    hosts.emplace_back(host != nullptr ? std::u32string(host, n) : std::u32string(n, 0));
  });
  win_define(4, 5, 1, 11, 20, 1, kAttrNormal, nullptr);  // 7 rows of 20 columns
  win_open(4);
  win_clear(4);
  win_print_host("/srv/drivers/lodz-\xc5\x82/\xe2\x82\xac/LIB.ZRL");  // ł on row 1, € on row 2
  win_printf("\n");
  pc::video_say_marked();
  pc::video_set_text_sink(nullptr);
  unsetenv("LC_ALL");
  pc::user_locale_reload();
  ASSERT_EQ(said, (Lines{"/srv/drivers/lodz-?/?/LIB.ZRL"}));
  std::u32string want(said[0].size(), 0);
  want[18] = 0x142;
  want[20] = 0x20AC;
  EXPECT_EQ(hosts[0], want);
}

}  // namespace
