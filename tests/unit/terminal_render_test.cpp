// SPDX-License-Identifier: Apache-2.0
// The screen as ANSI text, as the terminal leaves it behind when the screen is kept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pc/locale.h"
#include "pc/terminal.h"
#include "pc/video.h"

namespace {

TEST(TerminalRender, ColoursCharactersAndRows) {
  pc::Video v;
  for (int i = 0; i < pc::kVideoBytes; i += 2) {
    v.mem[i] = ' ';
    v.mem[i + 1] = 0x07;
  }
  auto put = [&](int row, int col, uint8_t ch, uint8_t attr) {
    v.mem[pc::cell_offset(row, col)] = ch;
    v.mem[pc::cell_offset(row, col) + 1] = attr;
  };
  put(0, 0, 0xC9, 0x1E);  // ╔ yellow on blue
  put(0, 1, 'x', 0x1E);   // same attribute: no new SGR
  put(0, 2, 'y', 0x8F);   // blinking bright white on black
  put(0, 3, 'z', 0x74);   // red on white
  put(24, 79, 0x01, 0x07);
  const std::string out = pc::render_ansi(v);

  EXPECT_EQ(
      out.rfind("\x1b[1;1H\x1b[0;93;44m\u2554x\x1b[0;97;40;5my\x1b[0;31;47mz\x1b[0;37;40m ", 0),
      0u);
  EXPECT_NE(out.find("\x1b[2;1H"), std::string::npos);
  // The last row ends with its last cell, then the reset; nothing scrolls the screen.
  const std::string tail = "\u263A\x1b[0m";
  ASSERT_GE(out.size(), tail.size());
  EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
  EXPECT_EQ(out.find('\n'), std::string::npos);
  EXPECT_NE(out.find("\x1b[25;1H"), std::string::npos);
}

// A host cell is left behind as its character, in the user's encoding.
TEST(TerminalRender, AHostCellShowsItsCharacter) {
  pc::Video v;
  for (int i = 0; i < pc::kVideoBytes; i += 2) {
    v.mem[i] = ' ';
    v.mem[i + 1] = 0x07;
  }
  v.mem[pc::cell_offset(3, 4)] = '?';
  v.host[3 * pc::kCols + 4] = 0x142;
  v.host_cells = true;
  setenv("LC_ALL", "C.UTF-8", 1);
  pc::user_locale_reload();
  EXPECT_NE(pc::render_ansi(v).find("\x1b[4;1H    \xc5\x82 "), std::string::npos);
  setenv("LC_ALL", "C", 1);
  pc::user_locale_reload();
  EXPECT_NE(pc::render_ansi(v, false).find("\x1b[4;1H    ? "), std::string::npos);
  unsetenv("LC_ALL");
  pc::user_locale_reload();
}

}  // namespace
