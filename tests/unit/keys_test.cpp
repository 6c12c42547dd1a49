// SPDX-License-Identifier: Apache-2.0
// Keyboard, clock and sound as the screen library offers them.
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "screen/keys.h"
#include "screen/output.h"

namespace {

// Records what the program asks of the console.
class FakeConsole : public pc::Console {
 public:
  void present() override { ++presents; }
  void pump() override {}
  void idle(int timeout_ms, pc::WaitKind) override {
    ++idles;
    last_timeout = timeout_ms;
    if (!pending.empty()) {
      pc::kbd_store(pending.front());
      pending.erase(pending.begin());
    }
  }
  void sleep_ms(int ms) override { slept += ms; }
  void tone(uint16_t divisor, uint32_t ticks) override { tones.push_back({divisor, ticks}); }
  void bell() override { ++bells; }
  void finish(int) override {}

  int presents = 0, idles = 0, last_timeout = 0, slept = 0, bells = 0;
  std::vector<uint16_t> pending;
  std::vector<std::pair<uint16_t, uint32_t>> tones;
};

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::clock_unfix();  // nothing read from the clock by an earlier test
    pc::video_reset();
    out = OutputState{};
    clock_settings = ClockSettings{};
    pc::kbd_reset();
    pc::console_install(&fake);
  }
  void TearDown() override {
    pc::clock_unfix();
    pc::kbd_reset();
    clock_settings = ClockSettings{};
    pc::console_install(nullptr);
  }
  static std::string row_text(int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(scr_char_at(row, c));
    return s;
  }
  FakeConsole fake;
};

TEST_F(Keys, ClockShowsDateAndTwelveHourTime) {
  struct Case {
    const char* clock;
    const char* date;
    const char* time;
  } cases[] = {
      {"1989-01-05 21:05:07", "Thu. Jan. 05, 1989", " 9:05:07 pm"},
      {"1989-01-05 00:00:00", "Thu. Jan. 05, 1989", "12:00:00 am"},
      {"1989-01-05 12:00:00", "Thu. Jan. 05, 1989", "12:00:00 pm"},
      {"1989-01-05 13:05:09", "Thu. Jan. 05, 1989", " 1:05:09 pm"},
      {"1989-05-01 11:59:59", "Mon. May  01, 1989", "11:59:59 am"},
      {"2026-06-30 01:02:03", "Tue. June 30, 2026", " 1:02:03 am"},
  };
  clock_settings.clock_date_col = 2;
  clock_settings.clock_time_col = 67;
  for (const Case& c : cases) {
    ASSERT_TRUE(pc::clock_fix(c.clock));
    cur_goto(10, 20);
    clock_show();
    EXPECT_EQ(row_text(0, 2, 18), c.date) << c.clock;
    EXPECT_EQ(row_text(0, 67, 11), c.time) << c.clock;
    EXPECT_EQ(cur_row(), 10);
    EXPECT_EQ(cur_col(), 20);
  }
}

TEST_F(Keys, ClockOffWritesNothing) {
  ASSERT_TRUE(pc::clock_fix("1989-01-05 21:05:07"));
  uint32_t before = pc::video.generation;
  cur_goto(3, 4);
  clock_show();
  EXPECT_EQ(pc::video.generation, before);
  EXPECT_EQ(cur_row(), 3);
  EXPECT_EQ(cur_col(), 4);
}

// Sleeps until the next second of the wall clock begins; the wall clock just after.
timespec at_next_second() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const timespec boundary{now.tv_sec + 1, 0};
  while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &boundary, nullptr) == EINTR) {
  }
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Just after a second begins the clock reads that second, never the one before (a coarse
// clock lags the wall clock by some milliseconds). A reading the machine delays still lies
// between the wall-clock readings around it; three boundaries in turn.
TEST_F(Keys, TheClockReadsTheSecondThatHasJustBegun) {
  for (int i = 0; i < 3; ++i) {
    const timespec before = at_next_second();
    std::tm read{};
    pc::local_time(&read);
    timespec after{};
    clock_gettime(CLOCK_REALTIME, &after);
    std::time_t t = std::mktime(&read);
    EXPECT_GE(t, before.tv_sec) << before.tv_nsec << " ns into the second";
    EXPECT_LE(t, after.tv_sec);
  }
}

// A key wait sleeps until the second after the one last read begins, rounded up to the
// millisecond so that it never wakes before; at once when that second has begun already.
TEST_F(Keys, AWaitEndsAsTheNextSecondBegins) {
  struct Case {
    long ns;  // into second 100
    std::time_t last_read;
    int ms;
  } cases[] = {
      {0, 100, 1000},         // the second has just begun
      {1, 100, 1000},         // rounded up
      {250000001, 100, 750},  // 749.999999 ms left
      {500000000, 100, 500},  // half a second left
      {999999999, 100, 1},    // never 0 while the second lasts
      {300000000, 99, 0},     // read in the second before: at once
      {300000000, -1, 700},   // nothing read (the display is off)
      {300000000, 90, 700},   // read long ago
  };
  for (const Case& c : cases)
    EXPECT_EQ(pc::ms_to_next_second(timespec{100, c.ns}, c.last_read), c.ms)
        << c.ns << " ns, read in " << c.last_read;
}

// A reading overtaken by the next second wakes the wait once, at once; a display that is
// off does not read the clock again, and the wait after that still sleeps.
TEST_F(Keys, AWaitWakesAtOnceOnlyOnceForAReadingOvertaken) {
  std::tm read{};
  pc::local_time(&read);
  const timespec next = at_next_second();
  std::time_t read_at = std::mktime(&read);
  if (next.tv_sec != read_at + 1) GTEST_SKIP() << "the machine held the test a second";
  EXPECT_EQ(pc::ms_to_next_second(), 0);
  EXPECT_GT(pc::ms_to_next_second(), 0);
}

TEST_F(Keys, ToneLastsAtLeastTwoTicks) {
  tone(15000, 0);
  tone(15000, 1);
  tone(20000, 6);
  ASSERT_EQ(fake.tones.size(), 3u);
  EXPECT_EQ(fake.tones[0].second, 2u);
  EXPECT_EQ(fake.tones[1].second, 2u);
  EXPECT_EQ(fake.tones[2], (std::pair<uint16_t, uint32_t>{20000, 6}));
}

TEST_F(Keys, PollNeverWaitsAndFlushHookKeepsTheLatestKey) {
  EXPECT_EQ(key_poll(), 0);
  EXPECT_EQ(fake.idles, 0);
  key_flush_on();
  key_flush_on();  // installing twice changes nothing
  pc::kbd_store(kKeyUp);
  pc::kbd_store(kKeyDown);
  EXPECT_EQ(key_poll(), kKeyDown);
  EXPECT_EQ(key_poll(), 0);
  key_flush_off();
  key_flush_off();
  pc::kbd_store(kKeyUp);
  pc::kbd_store(kKeyDown);
  EXPECT_EQ(key_poll(), kKeyUp);
  EXPECT_EQ(key_poll(), kKeyDown);
}

// Keys of one read (a paste, a link that groups keystrokes) are one burst: the letters the
// hook drops from it go on with the key after them, for typing to find; keys stored one by
// one are still dropped by the hook, and with the hook off every key stays in the buffer.
TEST_F(Keys, ABurstKeepsTheLettersTheHookDropsWithTheKeyAfterThem) {
  constexpr uint16_t o = 0x186F, t = 0x1474, a = 0x1E61, b = 0x3062;
  struct Case {
    const char* what;
    bool hook;
    std::vector<std::vector<uint16_t>> reads;
    std::vector<std::pair<uint16_t, std::string>> taken;
  } cases[] = {
      {"one read", true, {{o, t}}, {{t, "o"}}},
      {"two reads: the type-ahead rule", true, {{o}, {t}}, {{t, ""}}},
      {"the letters before an arrow", true, {{a, b, kKeyDown}}, {{kKeyDown, "ab"}}},
      {"an arrow ends the letters", true, {{a, kKeyDown, b}}, {{b, ""}}},
      {"a read after the burst", true, {{a, b}, {o}}, {{o, ""}}},
      {"no hook: every key", false, {{o, t}}, {{o, ""}, {t, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::kbd_reset();
    if (c.hook) key_flush_on();
    for (const auto& read : c.reads) pc::kbd_store_burst(read.data(), read.size());
    for (const auto& [code, before] : c.taken) {
      EXPECT_EQ(key_poll(), code);
      EXPECT_EQ(key_typed_before(), before);
    }
    EXPECT_EQ(key_poll(), 0);
    key_flush_off();
  }
}

TEST_F(Keys, ZeroKeystrokeReadsAsNoKey) {
  pc::kbd_store(0);
  EXPECT_EQ(key_poll(), 0);
}

TEST_F(Keys, IdleWaitsNoLongerThanTheNextSecond) {
  fake.pending = {kKeyEsc};
  key_idle(KeyWait::kDecision);
  EXPECT_EQ(fake.idles, 1);
  EXPECT_GT(fake.last_timeout, 0);
  EXPECT_LE(fake.last_timeout, 1001);
  EXPECT_EQ(key_poll(), kKeyEsc);
  EXPECT_TRUE(pc::kbd_last_take_was_waited());
}

TEST_F(Keys, BelByteRingsTheBellWithoutMoving) {
  cur_goto(5, 5);
  win_putc(7);
  EXPECT_EQ(fake.bells, 1);
  EXPECT_EQ(cur_col(), 5);
}

}  // namespace
