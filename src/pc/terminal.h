// The terminal console: ncursesw shows the cells, keys are read as raw bytes from the
// terminal and decoded into BIOS key codes.
#pragma once
#include <cstdio>
#include <string>

#include "pc/console.h"
#include "pc/video.h"

namespace pc {

Console* make_terminal_console();
// The same on other streams (a benchmark counts what is written to a pty); the terminal's
// size is read from out.
Console* make_terminal_console(FILE* out, FILE* in);

// All 25 rows as ANSI text: each row positioned absolutely, colours as SGR sequences,
// characters as UTF-8, SGR reset at the end. Neither clears the screen nor places the
// cursor.
std::string render_ansi(const Video& v);

}  // namespace pc
