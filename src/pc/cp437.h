// Code page 437, the PC's character set, as Unicode for a terminal that speaks UTF-8.
#pragma once
#include <cstdint>

namespace pc {

// The character a byte shows on the PC's screen. 0x00 and 0xFF show as blanks, 0x01-0x1F
// and 0x7F as the pictures the video adapter draws for them.
char32_t cp437_to_unicode(uint8_t b);

// The same character as UTF-8, NUL-terminated (one to three bytes).
void cp437_utf8(uint8_t b, char out[5]);

}  // namespace pc
