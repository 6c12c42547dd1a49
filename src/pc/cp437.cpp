// SPDX-License-Identifier: Apache-2.0
#include "pc/cp437.h"

namespace pc {

namespace {

// 0x00-0x1F: the adapter draws pictures, not control functions.
constexpr char16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};

// Indexed by the byte less 0x80, so the order of the entries is the mapping.
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80-87
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88-8F
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90-97
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98-9F
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0-A7
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8-AF
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0-E7
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8-EF
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0-F7
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  // F8-FF
};

// 0xB3-0xDA: up, down, left, right.
constexpr uint8_t U = kLineUp, D = kLineDown, L = kLineLeft, R = kLineRight;
// Single and double lines share a direction set: 0xDA and 0xC9, both top left corners, are D | R.
constexpr uint8_t kLines[0xDA - 0xB3 + 1] = {
    U | D,         U | D | L,     U | D | L,     U | D | L,      // B3-B6
    D | L,         D | L,         U | D | L,     U | D,          // B7-BA
    D | L,         U | L,         U | L,         U | L,          // BB-BE
    D | L,         U | R,         U | L | R,     D | L | R,      // BF-C2
    U | D | R,     L | R,         U | D | L | R, U | D | R,      // C3-C6
    U | D | R,     U | R,         D | R,         U | L | R,      // C7-CA
    D | L | R,     U | D | R,     L | R,         U | D | L | R,  // CB-CE
    U | L | R,     U | L | R,     D | L | R,     D | L | R,      // CF-D2
    U | R,         U | R,         D | R,         D | R,          // D3-D6
    U | D | L | R, U | D | L | R, U | L,         D | R,          // D7-DA
};

}  // namespace

uint8_t cp437_line_directions(uint8_t b) {
  // The range test keeps the index within the table's 40 entries, 0 to 39.
  return b >= 0xB3 && b <= 0xDA ? kLines[b - 0xB3] : 0;
}

bool cp437_is_block(uint8_t b) {
  return (b >= 0xB0 && b <= 0xB2) || (b >= 0xDB && b <= 0xDF) || b == 0xFE;
}

char cp437_stand_in(uint8_t b) {
  const uint8_t lines = cp437_line_directions(b);
  // Equality, not a bit test: a crossing also has left and right but must fall through to '+'.
  // 0xC4 and 0xCD have the same directions, so the byte itself picks out the double line.
  if (lines == (kLineLeft | kLineRight)) return b == 0xCD ? '=' : '-';
  if (lines == (kLineUp | kLineDown)) return '|';
  // Straight lines have returned by now, so what is left here is a corner, a tee or a crossing.
  if (lines != 0) return '+';
  if (cp437_is_block(b)) return '#';
  const char32_t u = cp437_to_unicode(b);
  // Tests the mapped character rather than the byte, so 0x00 and 0xFF, which both map to U+0020,
  // come out as a blank.
  if (u >= 0x20 && u < 0x7F) return static_cast<char>(u);
  return '?';
}

char32_t cp437_to_unicode(uint8_t b) {
  if (b < 0x20) return kLow[b];
  // Must come before the ASCII case below, which would return 0x7F as the control character DEL.
  if (b == 0x7F) return 0x2302;
  if (b < 0x80) return b;
  return kHigh[b - 0x80];
}

// The mapping turns byte 0 into a space, so out is never an empty string. At most four bytes are
// written, the NUL included.
void cp437_utf8(uint8_t b, char out[5]) {
  char32_t u = cp437_to_unicode(b);
  // Every character of the table lies in the basic plane, so three bytes are enough.
  if (u < 0x80) {
    out[0] = static_cast<char>(u);
    out[1] = 0;
  } else if (u < 0x800) {
    // Five bits go in the lead byte and six in the next: 0x82 maps to U+00E9, which gives C3 A9.
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    out[2] = 0;
  } else {
    // Four bits, then six and six: 0xDB maps to U+2588, which gives E2 96 88.
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    out[3] = 0;
  }
}

}  // namespace pc
