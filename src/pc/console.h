// SPDX-License-Identifier: Apache-2.0
// What a person sees and types. Two implementations: the terminal (ncursesw) and the
// script (no terminal: keys from a response file, snapshots of the screen to a file).
#pragma once
#include <cstdint>
#include <string>

#include "pc/keyboard.h"

namespace pc {

class Console {
 public:
  virtual ~Console() = default;
  // Bring the cells (and the hardware cursor) to the display.
  virtual void present() = 0;
  // False when present() shows nothing (the script), so polls need not pace it.
  virtual bool presents() const { return true; }
  // Take pending input into the keyboard buffer without waiting.
  virtual void pump() = 0;
  // Wait for input for at most timeout_ms (the keyboard is empty). Script: answers the
  // key wait from the response file; with none left, goes on from an acknowledgement or
  // ends the run at a decision.
  virtual void idle(int timeout_ms, WaitKind kind) = 0;
  // Wait the given milliseconds (tones, tick waits).
  virtual void sleep_ms(int ms) = 0;
  virtual void tone(uint16_t divisor, uint32_t ticks) = 0;
  virtual void bell() = 0;
  // The run ends with this status: final screen, terminal restored.
  virtual void finish(int status) = 0;
  // A stop (SIGTSTP) was asked for: the terminal as the shell had it, the process stopped
  // (stop_process), and on SIGCONT the screens again. By default only the stop.
  virtual void suspend();
  // No key will ever come: no terminal and no response file.
  virtual bool unattended() const { return false; }
  // No terminal: a batch run (keys, if any, come from a response file).
  virtual bool batch() const { return false; }
  // Whether a key can still answer a key wait that needs a decision: always at a terminal;
  // in a batch run while the response file has keys left.
  virtual bool key_can_come() const { return true; }
};

// The console in use; created on first use from the environment: the script console when
// DRVSET_KEYS is set; else the terminal on standard input and output when both are one,
// else on the controlling terminal (/dev/tty) when there is one; else the script console
// without keys (a batch run). A terminal that cannot show the screens (no cursor
// addressing, an unknown or empty TERM) ends the run at once with kExitTerminalUnusable.
Console& console();
// Replace the console (tests).
void console_install(Console* c);

// Bring the cells to the display when some 30 ms have passed since the last time.
void console_poll_present();

}  // namespace pc
