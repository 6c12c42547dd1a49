// SPDX-License-Identifier: Apache-2.0
// Key names as response files write them, and code page 437 as the terminal shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pc/cp437.h"
#include "pc/keynames.h"

namespace {

// Checks the two-way mapping between key names and 16-bit keystroke codes, then the table that
// turns code page 437 bytes into Unicode. A code carries the scan code in its high byte and the
// character in its low byte, so q is 0x1071, while F1, which types no character, is 0x3B00. Zero
// stands for no key, in name parsing and in the character lookups alike. The tests share no state
// and can run in any order.
TEST(KeyNames, NamedCodes) {
  const struct {
    const char* name;
    uint16_t code;
  } cases[] = {
      {"q", 0x1071},       {"Q", 0x1051},      {"1", 0x0231},      {"Ctrl-C", 0x2E03},
      {"Enter", 0x1C0D},   {"Esc", 0x011B},    {"Tab", 0x0F09},    {"Backspace", 0x0E08},
      {"Space", 0x3920},   {"F1", 0x3B00},     {"F7", 0x4100},     {"F10", 0x4400},
      {"F11", 0x8500},     {"F12", 0x8600},    {"Alt-F1", 0x6800}, {"Alt-F7", 0x6E00},
      {"Alt-F10", 0x7100}, {"Up", 0x4800},     {"Down", 0x5000},   {"PgUp", 0x4900},
      {"PgDn", 0x5100},    {"Left", 0x4B00},   {"Right", 0x4D00},  {"Home", 0x4700},
      {"End", 0x4F00},     {"Ins", 0x5200},    {"Del", 0x5300},    {"Alt-U", 0x1600},
      {"Alt-M", 0x3200},   {"Alt-1", 0x7800},  {"Alt-0", 0x8100},  {"Ctrl-A", 0x1E01},
      {"Ctrl-H", 0x2308},  {"Ctrl-J", 0x240A}, {"Ctrl-M", 0x320D}, {"Ctrl-Z", 0x2C1A},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::key_from_name(c.name), c.code) << c.name;
    EXPECT_EQ(pc::key_name(c.code), c.name) << c.name;
  }
}

TEST(KeyNames, ParsingIsCaseInsensitiveAndTakesHex) {
  EXPECT_EQ(pc::key_from_name("esc"), 0x011B);
  EXPECT_EQ(pc::key_from_name("ALT-F7"), 0x6E00);
  EXPECT_EQ(pc::key_from_name("alt-m"), 0x3200);
  EXPECT_EQ(pc::key_from_name("pgdn"), 0x5100);
  EXPECT_EQ(pc::key_from_name("0x1071"), 0x1071);
  EXPECT_EQ(pc::key_from_name("0X4f31"), 0x4F31);
  // A single character is itself, so case matters there.
  EXPECT_EQ(pc::key_from_name("m"), 0x326D);
  EXPECT_EQ(pc::key_from_name("M"), 0x324D);
  // Zero is the failure result, also for hex with no digits or with more than the four that fit in
  // 16 bits: 0x12345 must not come back as 0x2345.
  for (const char* bad :
       {"", "Escape", "F13", "Alt-F11", "Ctrl-1", "0x", "0x12345", "0xG1", "1x10"}) {
    EXPECT_EQ(pc::key_from_name(bad), 0) << bad;
  }
}

TEST(KeyNames, EveryCodeRoundTrips) {
  // The counter is wider than a code because a uint16_t would wrap from 0xFFFF to 0 and never
  // leave the loop. Zero is skipped: it is what a failed parse returns.
  for (uint32_t c = 1; c <= 0xFFFF; ++c) {
    const uint16_t code = static_cast<uint16_t>(c);
    const std::string name = pc::key_name(code);
    ASSERT_EQ(pc::key_from_name(name), code) << name;
  }
}

TEST(KeyNames, CharactersOfAUsKeyboard) {
  // Shifted characters share their key's scan code.
  EXPECT_EQ(pc::key_for_char('a'), 0x1E61);
  EXPECT_EQ(pc::key_for_char('A'), 0x1E41);
  EXPECT_EQ(pc::key_for_char('@'), 0x0340);
  EXPECT_EQ(pc::key_for_char('/'), 0x352F);
  EXPECT_EQ(pc::key_for_char('?'), 0x353F);
  EXPECT_EQ(pc::key_for_char('\\'), 0x2B5C);
  EXPECT_EQ(pc::key_for_char('~'), 0x297E);
  EXPECT_EQ(pc::key_for_char(0x1B), 0x011B);
  // Each printable ASCII byte must come back in the low byte with a nonzero scan code above it, as
  // 0x1E and 0x61 do for a.
  for (int b = 0x20; b < 0x7F; ++b) {
    EXPECT_EQ(pc::key_for_char(static_cast<uint8_t>(b)) & 0xFF, b) << b;
    EXPECT_NE(pc::key_for_char(static_cast<uint8_t>(b)) >> 8, 0) << b;
  }
  EXPECT_EQ(pc::key_for_char(0x80), 0);
  EXPECT_EQ(pc::key_for_char(0xFF), 0);
  EXPECT_EQ(pc::key_alt_of_char('!'), 0);
  EXPECT_EQ(pc::key_alt_of_char(0), 0);
}

TEST(Cp437, ShowsTheAdaptersCharacters) {
  const struct {
    uint8_t byte;
    char32_t unicode;
    const char* utf8;
  } cases[] = {
      {0xC9, U'\u2554', "\u2554"},  // ╔
      {0xCD, U'\u2550', "\u2550"},  // ═
      {0xB3, U'\u2502', "\u2502"},  // │
      {0x01, U'\u263A', "\u263A"},  // ☺
      {0x7F, U'\u2302', "\u2302"},  // ⌂
      {0xE1, U'\u00DF', "\u00DF"},  // ß
      {0x9E, U'\u20A7', "\u20A7"},  // ₧
      {0x41, U'A', "A"},           {0x00, U' ', " "}, {0xFF, U' ', " "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::cp437_to_unicode(c.byte), c.unicode) << int(c.byte);
    // Room for the longest UTF-8 sequence, four bytes, and the terminator; U+2554 takes three.
    char out[5];
    pc::cp437_utf8(c.byte, out);
    EXPECT_STREQ(out, c.utf8) << int(c.byte);
  }
}

TEST(Cp437, EveryByteIsOnePrintableCharacter) {
  for (int b = 0; b < 256; ++b) {
    char32_t u = pc::cp437_to_unicode(static_cast<uint8_t>(b));
    EXPECT_GE(u, 0x20u) << b;
    EXPECT_FALSE(u >= 0x7F && u < 0xA0) << b;  // never a control character
    EXPECT_LT(u, 0x10000u) << b;
  }
  // Apart from the two blanks, no two bytes look alike.
  for (int a = 1; a < 255; ++a) {
    // The bounds leave out 0x00 and 0xFF, which both show as a blank, and the next line skips the
    // space itself.
    for (int b = a + 1; b < 255; ++b) {
      if (a == 0x20 || b == 0x20) continue;
      EXPECT_NE(pc::cp437_to_unicode(static_cast<uint8_t>(a)),
                pc::cp437_to_unicode(static_cast<uint8_t>(b)))
          << a << " " << b;
    }
  }
}

}  // namespace
