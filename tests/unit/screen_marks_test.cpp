// The text a key wait's screen says, as a run without a terminal writes it out: what
// window output wrote since the last wait, without frames, the clock or what was there
// before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/keyboard.h"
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

}  // namespace
