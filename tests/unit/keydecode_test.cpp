// SPDX-License-Identifier: Apache-2.0
// Terminal bytes to BIOS key codes: the variants of xterm, rxvt, tmux/screen and the
// Linux console, Alt as an Esc prefix, cut-off sequences and garbage.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pc/keydecode.h"

namespace {

pc::KeyDecode decode(const std::string& s, bool more) {
  return pc::decode_key(reinterpret_cast<const uint8_t*>(s.data()), s.size(), more);
}

std::string shown(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == 0x1B) {
      out += "ESC ";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X ", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

struct Case {
  const char* bytes;
  uint16_t code;
};

// Complete keys: the whole string is one key whether or not more may come.
TEST(KeyDecode, TerminalSequencesGiveBiosCodes) {
  const Case cases[] = {
      // Characters and control bytes.
      {"q", 0x1071},
      {"Q", 0x1051},
      {"1", 0x0231},
      {"!", 0x0221},
      {" ", 0x3920},
      {"\r", 0x1C0D},
      {"\n", 0x240A},
      {"\t", 0x0F09},
      {"\x7f", 0x0E08},
      {"\x08", 0x0E08},
      {"\x03", 0x2E03},
      {"\x01", 0x1E01},
      // Alt as an Esc prefix.
      {"\x1bm", 0x3200},
      {"\x1bM", 0x3200},
      {"\x1bu", 0x1600},
      {"\x1bU", 0x1600},
      {"\x1b"
       "1",
       0x7800},
      {"\x1b"
       "0",
       0x8100},
      // F1-F4: SS3 (xterm, tmux), CSI n~ (rxvt, screen), Linux console.
      {"\x1bOP", 0x3B00},
      {"\x1bOQ", 0x3C00},
      {"\x1bOR", 0x3D00},
      {"\x1bOS", 0x3E00},
      {"\x1b[11~", 0x3B00},
      {"\x1b[12~", 0x3C00},
      {"\x1b[13~", 0x3D00},
      {"\x1b[14~", 0x3E00},
      {"\x1b[[A", 0x3B00},
      {"\x1b[[B", 0x3C00},
      {"\x1b[[C", 0x3D00},
      {"\x1b[[D", 0x3E00},
      {"\x1b[[E", 0x3F00},
      // F5-F12.
      {"\x1b[15~", 0x3F00},
      {"\x1b[17~", 0x4000},
      {"\x1b[18~", 0x4100},
      {"\x1b[19~", 0x4200},
      {"\x1b[20~", 0x4300},
      {"\x1b[21~", 0x4400},
      {"\x1b[23~", 0x8500},
      {"\x1b[24~", 0x8600},
      // Alt with a function key: Esc prefix (rxvt, Linux console) or xterm modifier 3.
      {"\x1b\x1b[18~", 0x6E00},
      {"\x1b[18;3~", 0x6E00},
      {"\x1b\x1bOP", 0x6800},
      {"\x1b[1;3P", 0x6800},
      {"\x1b\x1b[[A", 0x6800},
      {"\x1b[21;3~", 0x7100},
      {"\x1b[18;9~", 0x6E00},  // Meta counts as Alt
      {"\x1b[18;7~", 0x6E00},  // Alt wins over Ctrl, as in the BIOS
      // Shift and Ctrl with function keys.
      {"\x1b[1;2P", 0x5400},
      {"\x1b[18;2~", 0x5A00},
      {"\x1b[18;5~", 0x6400},
      {"\x1b[31~", 0x5A00},  // rxvt Shift-F7
      {"\x1b[18^", 0x6400},  // rxvt Ctrl-F7
      {"\x1b[24;2~", 0x8800},
      // Arrows, cursor-key mode off and on.
      {"\x1b[A", 0x4800},
      {"\x1b[B", 0x5000},
      {"\x1b[C", 0x4D00},
      {"\x1b[D", 0x4B00},
      {"\x1bOA", 0x4800},
      {"\x1bOB", 0x5000},
      {"\x1bOC", 0x4D00},
      {"\x1bOD", 0x4B00},
      {"\x1b[1;2A", 0x4800},  // Shift changes nothing
      {"\x1b[a", 0x4800},     // rxvt Shift-Up
      {"\x1b[1;5D", 0x7300},
      {"\x1bOd", 0x7300},  // rxvt Ctrl-Left
      {"\x1b[1;3A", 0x9800},
      {"\x1b\x1b[A", 0x9800},
      // Home, End and the block above the arrows.
      {"\x1b[H", 0x4700},
      {"\x1bOH", 0x4700},
      {"\x1b[1~", 0x4700},
      {"\x1b[7~", 0x4700},
      {"\x1b[F", 0x4F00},
      {"\x1bOF", 0x4F00},
      {"\x1b[4~", 0x4F00},
      {"\x1b[8~", 0x4F00},
      {"\x1b[5~", 0x4900},
      {"\x1b[6~", 0x5100},
      {"\x1b[2~", 0x5200},
      {"\x1b[3~", 0x5300},
      {"\x1b[6;5~", 0x7600},
      {"\x1b[5$", 0x4900},  // rxvt Shift-PgUp
      {"\x1b[Z", 0x0F00},
      // Keypad in application mode.
      {"\x1bOM", 0x1C0D},
      {"\x1bOp", 0x5230},
      {"\x1bOq", 0x4F31},
      {"\x1bOy", 0x4939},
      {"\x1bOj", 0x372A},
      {"\x1bOk", 0x4E2B},
      {"\x1bOm", 0x4A2D},
      {"\x1bOn", 0x532E},
      {"\x1bOo", 0x352F},
  };
  for (const Case& c : cases) {
    const std::string s = c.bytes;
    for (bool more : {true, false}) {
      pc::KeyDecode d = decode(s, more);
      EXPECT_EQ(d.code, c.code) << shown(s) << " more=" << more;
      EXPECT_EQ(d.used, s.size()) << shown(s) << " more=" << more;
    }
  }
}

TEST(KeyDecode, DecodesOnlyTheFirstKeyOfARead) {
  struct Step {
    uint16_t code;
    size_t used;
  };
  const struct {
    std::string bytes;
    std::vector<Step> steps;
  } cases[] = {
      {"ab", {{0x1E61, 1}, {0x3062, 1}}},
      {"\x1b[A\x1b[B", {{0x4800, 3}, {0x5000, 3}}},
      {"\x1bOPq", {{0x3B00, 3}, {0x1071, 1}}},
      // Two Escs in a row are two keys, not Alt-Esc.
      {"\x1b\x1b", {{0x011B, 1}, {0x011B, 1}}},
      // Esc followed by Enter: the Enter is a key of its own.
      {"\x1b\r", {{0x011B, 1}, {0x1C0D, 1}}},
      // A character outside ASCII arrives as UTF-8 and is swallowed whole.
      {"\xc3\xa9x", {{0, 2}, {0x2D78, 1}}},
      {"\xe2\x95\x94q", {{0, 3}, {0x1071, 1}}},
      {"\xf0\x9f\x98\x80q", {{0, 4}, {0x1071, 1}}},
      // A stray continuation byte alone.
      {"\x80q", {{0, 1}, {0x1071, 1}}},
      // Unknown sequences go up to their final byte.
      {"\x1b[99~q", {{0, 5}, {0x1071, 1}}},
      {"\x1b[?1;2cq", {{0, 7}, {0x1071, 1}}},
      {"\x1bOzq", {{0, 3}, {0x1071, 1}}},
      // SS3 takes no intermediates: Alt-O, then the characters.
      {"\x1bO!q", {{0x1800, 2}, {0x0221, 1}, {0x1071, 1}}},
      // Alt with a key sequence that is no key: swallowed too.
      {"\x1b\x1b[99~q", {{0, 6}, {0x1071, 1}}},
      // A control byte inside a sequence cuts it; the byte stays a key.
      {"\x1b[1\r", {{0, 3}, {0x1C0D, 1}}},
  };
  for (const auto& c : cases) {
    size_t pos = 0;
    for (const Step& step : c.steps) {
      ASSERT_LT(pos, c.bytes.size()) << shown(c.bytes);
      pc::KeyDecode d = decode(c.bytes.substr(pos), false);
      EXPECT_EQ(d.code, step.code) << shown(c.bytes) << " at " << pos;
      EXPECT_EQ(d.used, step.used) << shown(c.bytes) << " at " << pos;
      pos += d.used;
    }
    EXPECT_EQ(pos, c.bytes.size()) << shown(c.bytes);
  }
}

TEST(KeyDecode, IncompletePrefixesWaitThenResolve) {
  // Each prefix waits while more may come; once nothing more comes, it is what it is.
  const struct {
    const char* bytes;
    uint16_t code;
    size_t used;
  } cases[] = {
      {"\x1b", 0x011B, 1},       // the Esc key
      {"\x1b\x1b", 0x011B, 1},   // Esc, and another one follows
      {"\x1b\x1b[", 0x011B, 1},  // Esc, then Alt-[
      {"\x1b[", 0x1A00, 2},      // Alt-[
      {"\x1bO", 0x1800, 2},      // Alt-O
      {"\x1b[1", 0, 3},          // a cut-off sequence goes
      {"\x1b[18;", 0, 5},        //
      {"\x1b[[", 0, 3},          // Linux console F-key without its letter
      {"\x1b\x1b[18", 0, 5},     // cut-off Alt with a sequence
      {"\xc3", 0, 1},            // cut-off UTF-8
      {"\xe2\x95", 0, 2},        //
  };
  for (const auto& c : cases) {
    const std::string s = c.bytes;
    pc::KeyDecode waiting = decode(s, true);
    EXPECT_EQ(waiting.used, 0u) << shown(s);
    EXPECT_EQ(waiting.code, 0) << shown(s);
    pc::KeyDecode done = decode(s, false);
    EXPECT_EQ(done.code, c.code) << shown(s);
    EXPECT_EQ(done.used, c.used) << shown(s);
  }
}

TEST(KeyDecode, EndlessParametersAreCutOff) {
  std::string s = "\x1b[";
  s.append(200, '1');
  pc::KeyDecode d = decode(s, true);
  EXPECT_GT(d.used, 0u);
  EXPECT_LE(d.used, s.size());
  EXPECT_EQ(d.code, 0);
}

// Every decode takes at least one byte and never more than it was given, and decoding a
// whole read key by key always ends. The bytes lie at the very end of a heap block, so
// the sanitizer build catches a read past them. Plain checks, as this runs millions of
// times; the message tells what went wrong.
const char* bounds_fault(const uint8_t* p, size_t n) {
  for (bool more : {true, false}) {
    pc::KeyDecode d = pc::decode_key(p, n, more);
    if (d.used > n) return "used more than it was given";
    if (!more && d.used == 0) return "used nothing with nothing more to come";
    if (d.used == 0 && d.code != 0) return "a key from an incomplete prefix";
  }
  size_t pos = 0;
  while (pos < n) {
    pc::KeyDecode d = pc::decode_key(p + pos, n - pos, false);
    if (d.used == 0) return "stuck in the middle of a read";
    pos += d.used;
  }
  return pos == n ? nullptr : "overran the read";
}

std::string hex(const uint8_t* p, size_t n) {
  std::string out;
  char h[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(h, sizeof h, "%02X ", p[i]);
    out += h;
  }
  return out;
}

TEST(KeyDecode, EveryShortByteStringIsConsumedWithinBounds) {
  std::unique_ptr<uint8_t[]> block(new uint8_t[3]);
  for (size_t len = 1; len <= 3; ++len) {
    uint8_t* p = block.get() + (3 - len);  // the string ends where the block does
    const uint32_t count = 1u << (8 * len);
    for (uint32_t v = 0; v < count; ++v) {
      for (size_t i = 0; i < len; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
      if (const char* fault = bounds_fault(p, len)) FAIL() << hex(p, len) << fault;
    }
  }
}

TEST(KeyDecode, RandomGarbageIsConsumedWithinBounds) {
  // Biased towards the bytes that sequences are made of, so long sequences occur.
  std::mt19937 rng(12345);
  const uint8_t alphabet[] = {0x1B, '[', 'O', ';', '1', '2', '8', '~', '$', '^', 'A', 0xC3, 0x95};
  for (int i = 0; i < 50000; ++i) {
    std::vector<uint8_t> v(rng() % 64 + 1);
    for (uint8_t& x : v) {
      x = rng() % 3 ? alphabet[rng() % sizeof alphabet] : static_cast<uint8_t>(rng());
    }
    if (const char* fault = bounds_fault(v.data(), v.size()))
      FAIL() << hex(v.data(), v.size()) << fault;
  }
}

}  // namespace
