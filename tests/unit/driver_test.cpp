// SPDX-License-Identifier: Apache-2.0
// The installer's small helpers and run settings.
#include <gtest/gtest.h>

#include <string>

#include "base/prompt.h"
#include "base/settings.h"
#include "base/state.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "support/answering_console.h"

namespace {

// Checks how a variable's text becomes a debug level, how long text is printed with its attribute
// escapes, and how pause_check treats waiting keys. Results are read back from the emulated
// 80-column screen, with a row's trailing blanks dropped so that expectations need no padding. The
// fixture resets the run state and installs its console before each test, and keys are queued
// before pause_check is called.
std::string screen_row(int row) {
  std::string s;
  for (int c = 0; c < 80; ++c) s += static_cast<char>(scr_char_at(row, c));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Unset or empty gives 0 and a leading Y in either case gives 1. Otherwise the level is the code
// of the first character in upper case: "x1" gives 88, the code of X. The last row checks that a
// byte above 0x7F does not turn negative.
TEST(DriverSettings, DebugLevelFromTheVariable) {
  struct Case {
    const char* value;
    int level;
  } cases[] = {{nullptr, 0}, {"", 0},   {"Y", 1},   {"yes", 1},    {"2", 50},
               {"N", 78},    {"n", 78}, {"x1", 88}, {"\xe9", 0xe9}};
  for (const Case& c : cases)
    EXPECT_EQ(debug_level_from(c.value), c.level) << (c.value ? c.value : "(unset)");
}

// A console of the test's own, so that no key poll reaches for a terminal.
class DriverHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_run_state();
    pc::console_install(&console_);
  }
  void TearDown() override {
    reset_run_state();
    // The console is a member of the fixture, so it must be uninstalled before the fixture is
    // destroyed.
    pc::console_install(nullptr);
  }
  testsupport::AnsweringConsole console_;
};

TEST_F(DriverHelpers, PrintLongPrintsEveryPieceAndKeepsPercent) {
  std::string text;
  // A line takes 72 columns, so none wraps, and the "%d" would come out changed if the text were
  // used as a format string.
  for (int i = 0; i < 12; ++i) text += std::string(70, static_cast<char>('A' + i)) + "%d\n";
  print_long(text.c_str());
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(screen_row(i), std::string(70, static_cast<char>('A' + i)) + "%d") << i;
}

TEST_F(DriverHelpers, PrintLongAppliesAttributeEscapes) {
  // The byte after 0xF8 is the attribute, 0x70 being 112. An escape takes no column, so the "r" of
  // "rest" stands in column 4.
  print_long("\xf8\x70KEY\xf8\x07 rest");
  EXPECT_EQ(screen_row(0), "KEY rest");
  EXPECT_EQ(scr_attr_at(0, 0), 112);
  EXPECT_EQ(scr_attr_at(0, 4), 7);
}

TEST_F(DriverHelpers, PauseCheckWithNoKeyPrintsNothing) {
  cur_goto(5, 6);
  uint32_t before = pc::video.generation;
  pause_check();
  EXPECT_EQ(pc::video.generation, before);
  EXPECT_EQ(cur_row(), 5);
  EXPECT_EQ(cur_col(), 6);
}

TEST_F(DriverHelpers, PauseCheckAnyKeyErasesThePrompt) {
  // One key stops the loading, the next (already waiting) continues it.
  pc::kbd_store(0x1071);
  pc::kbd_store(0x1071);
  cur_goto(5, 6);
  pause_check();
  EXPECT_EQ(screen_row(23), "");
  EXPECT_EQ(cur_row(), 5);
  EXPECT_EQ(cur_col(), 6);
}

TEST_F(DriverHelpers, PauseCheckCtrlCEndsWithTwo) {
  // The statement runs in a child process, so neither the exit nor the queued keys reach the other
  // tests.
  EXPECT_EXIT(
      {
        pc::kbd_store(0x1071);
        pc::kbd_store(kKeyCtrlC);
        pause_check();
      },
      ::testing::ExitedWithCode(2), "");
}

}  // namespace
