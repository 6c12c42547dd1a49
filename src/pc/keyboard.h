// SPDX-License-Identifier: Apache-2.0
// The BIOS keyboard buffer, fed by the console, with the optional type-ahead hook that
// keeps at most the latest keystroke waiting.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// Key code: scan code in the high byte, character in the low byte; 0 is no key.
using KeyCode = uint16_t;

// Console side: a keystroke arrives. With the hook on, whatever was waiting is dropped.
void kbd_store(KeyCode code);
// Console side: the keystrokes of one read of the input, which arrived together (a paste,
// a link that sends keys in groups), stored in order as kbd_store stores each. The printable
// characters among them that the hook drops are kept with the key that follows them
// directly in the burst, for the one reader that takes a text rather than a key (typing to
// find); for every other reader the hook goes on dropping keys typed ahead of a wait.
void kbd_store_burst(const KeyCode* codes, size_t n);

// BIOS service 1 / service 0 without the wait: the next keystroke or 0.
// Pending console input is taken in first, and the screen is shown when it is due.
KeyCode kbd_take();
// The printable characters that came directly before the key kbd_take returned last in
// the same burst and that the hook dropped, in order; empty when there were none.
const std::string& kbd_burst_before_last();

// Install / remove the type-ahead hook.
void kbd_hook(bool on);
bool kbd_hook_installed();

// What a key wait waits for. An acknowledgement takes any key (its message says so: "Press
// any key to continue"); a decision needs a particular key, or a key nobody can give
// without seeing the screen (a menu, a question, a disk to insert). Without a terminal an
// acknowledgement goes on by itself once no key is left, and a decision ends the run.
enum class WaitKind { kAcknowledge, kDecision };

// Block until a keystroke waits or the wall-clock second changes (so a clock display can
// be refreshed). Shows the screen first. Uses no CPU while it waits.
void kbd_idle(WaitKind kind);

// Forget every waiting keystroke and the hook (tests).
void kbd_reset();

// How many keystrokes wait.
int kbd_waiting();

// BIOS service 1: takes pending console input in like kbd_take, but leaves the keystroke
// in the buffer. True when one waits.
bool kbd_peek();

// True when the last kbd_take() handed out a key that arrived while the program was
// idle in kbd_idle() (a key wait), false for one typed while it was busy.
bool kbd_last_take_was_waited();

}  // namespace pc
