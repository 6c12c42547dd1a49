// SPDX-License-Identifier: Apache-2.0
// The user's character set (LC_ALL, LC_CTYPE, LANG), for everything drvset writes outside
// its screens: standard error, the screen left on the terminal at exit, plain-text logs.
// The process's own locale is left alone, so character classes stay the C ones.
#pragma once
#include <cstdint>
#include <string>

namespace pc {

// True when the user's locale reads UTF-8. A locale that names UTF-8 but is not installed
// counts as UTF-8: the terminal it was set for reads it.
bool user_locale_utf8();

// PC characters as text in the user's encoding, each one it lacks as its stand-in.
std::string cp437_text_for_user(const std::string& cells);

// Text from outside (names, parameters, lines of a file) made safe to write to standard
// error: characters that the user's locale reads and that are no control pass as they are,
// every other byte as \xNN, so nothing in it can move the cursor, retitle or clear a
// terminal. Line feeds are escaped too; split lines first.
std::string visible_text(const std::string& bytes);

// Text from the host (a path as the user typed it, a name the file system gave, TMP) as PC
// characters for the screen, so that it shows as it was typed: each character of the user's
// encoding that code page 437 has becomes its byte; any other character, and each byte the
// encoding cannot read, becomes '?'. No byte that window output acts on comes out (the
// controls, the attribute escape 0xF8, 0xFF), so nothing in a name can move, colour or blank
// the screen. With lacking, one entry for each cell: the character a '?' stands for where it
// is a printable character of one column that the code page lacks (a host cell, see
// pc/video.h), 0 for every other cell.
std::string host_text_on_screen(const std::string& host, std::u32string* lacking = nullptr);

// A character of the host's text in the user's encoding; '?' when the encoding has none.
std::string host_char_for_user(char32_t u);

// Read the environment again (tests change the locale).
void user_locale_reload();

}  // namespace pc
