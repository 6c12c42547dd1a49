// SPDX-License-Identifier: Apache-2.0
// Whether TERM names a terminal that can show the screens. On its own, because the terminfo
// header defines a macro for every capability name.
#include <cstdlib>
#include <string>

#include "pc/locale.h"
#include "pc/terminal.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace {
bool has_cursor_addressing() {
  char* cup = tigetstr("cup");
  return cup != nullptr && cup != reinterpret_cast<char*>(-1);
}
void forget_terminal() {
  del_curterm(cur_term);
}
}  // namespace
#pragma GCC diagnostic pop

namespace pc {

std::string terminal_refusal(int fd) {
  const char* term = std::getenv("TERM");
  const std::string advice =
      "\nSet TERM to the terminal's type (xterm-256color, for example), or run drvset "
      "without a terminal (see DRVSET_KEYS and DRVSET_SELECT in drvset(1)).";
  if (term == nullptr || *term == 0)
    return "drvset: TERM is empty or not set, so the screens cannot be shown." + advice;
  const std::string named = "TERM=" + visible_text(term);
  // Reads the terminal's description only; nothing is written to the terminal.
  int status = 0;
  if (setupterm(term, fd, &status) != OK)
    return "drvset: " + named + " is a terminal type this system does not know." + advice;
  const bool addressing = has_cursor_addressing();
  forget_terminal();
  if (!addressing)
    return "drvset: the terminal " + named +
           " cannot place the cursor, so the screens cannot be shown." + advice;
  return {};
}

}  // namespace pc
