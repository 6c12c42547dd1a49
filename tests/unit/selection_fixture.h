// SPDX-License-Identifier: Apache-2.0
// A console that answers key waits from a list, photographs the screen at each wait and
// counts the tones; and a fixture that starts the installer's screen afresh around it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "catalogue/infomsg.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "screen/output.h"
#include "screen/window.h"
#include "selection/picklist.h"

// The screen as it was at one key wait.
struct Shot {
  uint8_t mem[pc::kVideoBytes];
  int tones = 0;  // tones sounded before this wait
  uint8_t ch(int row, int col) const { return mem[pc::cell_offset(row, col)]; }
  uint8_t attr(int row, int col) const { return mem[pc::cell_offset(row, col) + 1]; }
  std::string text(int row, int col, int n) const {
    std::string s;
    for (int c = col; c < col + n; ++c) s += static_cast<char>(ch(row, c));
    return s;
  }
  // The row's text from col to the window's right edge, trailing blanks dropped.
  std::string line(int row, int col, int right) const {
    std::string s = text(row, col, right - col + 1);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
};

class KeyScript : public pc::Console {
 public:
  void present() override {}
  void pump() override {}
  void idle(int, pc::WaitKind) override {
    Shot s;
    std::memcpy(s.mem, pc::video.mem, sizeof s.mem);
    s.tones = tones;
    shots.push_back(s);
    if (before_key) before_key(static_cast<int>(shots.size()) - 1);
    if (keys.empty()) {
      // Esc leaves every screen here; a test that runs out has the fault reported.
      ++ran_out;
      if (ran_out > 50) std::abort();
      pc::kbd_store(0x011B);
      return;
    }
    pc::kbd_store(keys.front());
    keys.pop_front();
  }
  void sleep_ms(int) override {}
  void tone(uint16_t, uint32_t) override { ++tones; }
  void bell() override {}
  void finish(int) override {}

  std::deque<uint16_t> keys;
  std::vector<Shot> shots;
  int tones = 0;
  int ran_out = 0;
  // Runs at wait i, after its photograph and before its key is given.
  std::function<void(int)> before_key;
};

// The installer's screen and catalogue as at start-up, with the console installed.
inline void screen_fresh(KeyScript* con) {
  reset_run_state();
  define_windows();
  *con = KeyScript{};
  pc::console_install(con);
}

inline void screen_release(KeyScript* con) {
  EXPECT_EQ(con->ran_out, 0) << "the screen waited for more keys than the test gave";
  pc::console_install(nullptr);
  reset_run_state();
}

// The screen now.
inline Shot screen_now() {
  Shot s;
  std::memcpy(s.mem, pc::video.mem, sizeof s.mem);
  return s;
}

class ScreenFixture : public ::testing::Test {
 protected:
  void SetUp() override { screen_fresh(&con); }
  void TearDown() override { screen_release(&con); }

  void keys(std::initializer_list<uint16_t> k) { con.keys.insert(con.keys.end(), k); }

  KeyScript con;
};
