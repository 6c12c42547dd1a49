// SPDX-License-Identifier: Apache-2.0
// Code page 437, the PC's character set, as Unicode for a terminal that speaks UTF-8.
#pragma once
#include <cstdint>

namespace pc {

// The character a byte shows on the PC's screen. 0x00 and 0xFF show as blanks, 0x01-0x1F
// and 0x7F as the pictures the video adapter draws for them.
char32_t cp437_to_unicode(uint8_t b);

// The same character as UTF-8, NUL-terminated (one to three bytes).
void cp437_utf8(uint8_t b, char out[5]);

// The lines of a box-drawing character, for a terminal that draws its own: the directions
// they run from the middle of the cell, 0 for any other character.
constexpr uint8_t kLineUp = 1, kLineDown = 2, kLineLeft = 4, kLineRight = 8;
uint8_t cp437_line_directions(uint8_t b);
// Shades (0xB0-0xB2) and blocks (0xDB-0xDF, 0xFE).
bool cp437_is_block(uint8_t b);

// What stands for the character where the output cannot show it: a line as '-', '=' or
// '|', a corner or crossing as '+', a shade or block as '#', a blank as ' ', a printable
// ASCII character as itself, anything else as '?'.
char cp437_stand_in(uint8_t b);

}  // namespace pc
