// SPDX-License-Identifier: Apache-2.0
// Names of key codes as written in response files ("Esc", "Alt-F7", "q", "0x1071").
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// The usual BIOS key code of a character typed on a US keyboard (scan code and
// character: 'q' is 0x1071, '1' is 0x0231, Enter 0x1C0D, Ctrl-C 0x2E03); 0 for a byte no
// key produces.
uint16_t key_for_char(uint8_t c);
// Alt with a letter or digit: 'm' gives 0x3200; 0 when there is none.
uint16_t key_alt_of_char(uint8_t c);

// The response-file name of a key: a printable character stands for itself, others get
// their names ("Esc", "Enter", "F1", "Alt-M", "Ctrl-C"), anything else "0xHHHH".
std::string key_name(uint16_t code);
// Parse one name; 0 when it is no key name.
uint16_t key_from_name(const std::string& name);

}  // namespace pc
