// SPDX-License-Identifier: Apache-2.0
// Typing to find in the pick lists from a response file: its keys follow each other at once,
// so typed letters make one text, and "Pause" between two starts a new one, as a recorded
// session had it.
#include <gtest/gtest.h>

#include <string>

#include "scenario/demo_fixture.h"

using scenario::Demo;

namespace {

// The row of the vendor list's highlight bar (its three cells in reverse video), or -1.
int vendor_bar(const scenario::Screen& s) {
  for (int row = 4; row <= 15; ++row)
    if (s.attr(row, 1) == 112 && s.attr(row, 2) == 112 && s.attr(row, 3) == 112) return row;
  return -1;
}

TEST(ScenarioFind, APauseInTheResponseFileStartsANewText) {
  // Brightline, Ostrander, Quillmark, Tessel.
  struct Case {
    const char* keys;
    int bar;  // after the typing
    const char* frame;
    int bells;
  } cases[] = {
      {"1 o q Esc Esc", 5, "╚═ Find: o ═", 1},        // nothing begins with "oq"
      {"1 o Pause q Esc Esc", 6, "╚═ Find: q ═", 0},  // Quillmark
      {"1 \"tes\" Esc Esc", 7, "╚═ Find: tes ═", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Demo demo;
    auto r = demo.run(c.keys);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.screens.size(), 3u);
    // The wait before the first Esc.
    const scenario::Screen& s = r.screens[r.screens.size() - 3];
    EXPECT_EQ(vendor_bar(s), c.bar);
    EXPECT_EQ(s.text(16).rfind(c.frame, 0), 0u) << s.text(16);
    int tones = 0;
    for (const std::string& line : r.log)
      if (line == "tone 15000 2") ++tones;
    EXPECT_EQ(tones, c.bells);
  }
}

// Keys that arrive together, in one read ("&" in a response file: a paste, a link that
// sends keystrokes in groups): typing to find takes every letter in order, while any other
// wait, the main menu's here, takes the last key alone, as the type-ahead rule has it.
TEST(ScenarioFind, KeysThatArriveTogetherAreOneText) {
  struct Case {
    const char* keys;
    int col;  // of the list's bar: 1 the vendors, 41 the printers
    int bar;
    const char* frame;  // the start of the list's lower frame line; null: not looked at
  } cases[] = {
      {"1 &o t Esc Esc", 1, 5, "╚═ Find: o ═"},  // Ostrander; nothing begins with "ot"
      {"1 &\"qu\" i Esc Esc", 1, 6, "╚═ Find: qui ═"},
      {"1 &q &u Up Esc Esc", 1, 5, nullptr},  // Quillmark, then the arrow: Ostrander
      {"&2 1 Esc Esc", 1, 4, nullptr},        // the menu took 1 alone: the pick lists
      // Brightline's printers: Laser 300, Laser 600, InkJet 2.
      {"1 Enter &\"Brightline I\" n Esc Esc Esc", 41, 6, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Demo demo;
    auto r = demo.run(c.keys);
    ASSERT_EQ(r.status, 0) << r.err;
    // The wait before the first Esc: one for each Esc and the exit come after it.
    const size_t after = c.col == 1 ? 3 : 4;
    ASSERT_GE(r.screens.size(), after);
    const scenario::Screen& s = r.screens[r.screens.size() - after];
    int bar = -1;
    for (int row = 4; row <= 15 && bar < 0; ++row)
      if (s.attr(row, c.col) == 112 && s.attr(row, c.col + 2) == 112) bar = row;
    EXPECT_EQ(bar, c.bar);
    if (c.frame != nullptr) {
      EXPECT_EQ(s.text(16).rfind(c.frame, 0), 0u) << s.text(16);
    }
  }
}

}  // namespace
