// SPDX-License-Identifier: Apache-2.0
// The terminal console: ncursesw shows the cells, keys are read as raw bytes from the
// terminal and decoded into BIOS key codes.
#pragma once
#include <cstdio>
#include <string>

#include "pc/console.h"
#include "pc/video.h"

namespace pc {

// The terminal on these streams (standard output and input, the controlling terminal, or a
// pty in a test or benchmark); its size is read from out, keys from in.
Console* make_terminal_console(FILE* out, FILE* in);

// Empty when the terminal that TERM names can show the screens; else why not, as the line
// that ends the run says it. Needs cursor addressing: an unset or empty TERM, a type the
// system does not know and one without it (TERM=dumb) are refused. fd is the terminal.
std::string terminal_refusal(int fd);

// All 25 rows as ANSI text: each row positioned absolutely, colours as SGR sequences,
// characters as UTF-8 (or in the user's encoding, with stand-ins for what it lacks), SGR
// reset at the end. Neither clears the screen nor places the cursor.
std::string render_ansi(const Video& v, bool utf8 = true);

}  // namespace pc
