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

}  // namespace
