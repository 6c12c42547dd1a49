// SPDX-License-Identifier: Apache-2.0
#include "base/prompt.h"

#include <cstdlib>
#include <cstring>

#include "base/exit.h"
#include "screen/keys.h"
#include "screen/output.h"

// Waits for keys, offers a pause and prints long texts. key_wait loops until key_poll gives a
// nonzero key, redrawing the clock before each sleep; pause_check uses it once a key has already
// arrived.
uint16_t key_wait(KeyWait kind) {
  for (;;) {
    uint16_t key = key_poll();
    if (key != 0) return key;
    clock_show();
    // Sleeps until a key arrives or the clock's next second, instead of polling hard.
    key_idle(kind);
  }
}

void beep() {
  tone(15000, 2);
}

void pause_check() {
  if (key_poll() == 0) return;
  // The prompt moves the cursor to row 23, so the place is kept and restored for the output that
  // goes on afterwards.
  int row = cur_row(), col = cur_col();
  cur_goto(23, 1);
  win_printf("PAUSE: Press ^C to exit, any other key to continue..");
  if (key_wait(KeyWait::kAcknowledge) == kKeyCtrlC) {
    cur_place(23, 1);
    end_run(ExitCode::kCtrlCAtPause);
  }
  cur_goto(23, 1);
  win_printf("%c", 255);
  cur_goto(row, col);
}

void print_long(const char* text) {
  size_t len = std::strlen(text);
  if (len < 500) {
    win_printf("%s", text);
    return;
  }
  char piece[500];
  // Each piece is at most 499 characters, leaving a byte for the terminator: 1,200 characters
  // print as 499, 499 and 202.
  for (size_t at = 0; at < len; at += 499) {
    size_t n = len - at < 499 ? len - at : 499;
    std::memcpy(piece, text + at, n);
    piece[n] = 0;
    win_printf("%s", piece);
  }
}
