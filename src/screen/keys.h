// SPDX-License-Identifier: Apache-2.0
// Keyboard, clock and sound.
#pragma once
#include <cstdint>

#include <string>

#include "pc/keyboard.h"

// Key codes the installer tests: scan code high, character low.
constexpr uint16_t kKeyEsc = 0x011B;
constexpr uint16_t kKeyEnter = 0x1C0D;
constexpr uint16_t kKeyF1 = 0x3B00;
constexpr uint16_t kKeyF7 = 0x4100;
constexpr uint16_t kKeyAltF7 = 0x6E00;
constexpr uint16_t kKeyUp = 0x4800;
constexpr uint16_t kKeyDown = 0x5000;
constexpr uint16_t kKeyPgUp = 0x4900;
constexpr uint16_t kKeyPgDn = 0x5100;
constexpr uint16_t kKeyLeft = 0x4B00;
constexpr uint16_t kKeyRight = 0x4D00;
constexpr uint16_t kKeyHome = 0x4700;
constexpr uint16_t kKeyEnd = 0x4F00;
constexpr uint16_t kKeyAltU = 0x1600;
constexpr uint16_t kKeyAltM = 0x3200;
constexpr uint16_t kKeyCtrlC = 0x2E03;

struct ClockSettings {
  int16_t clock_date_row = 0, clock_date_col = 0;
  int16_t clock_time_row = 0, clock_time_col = 0;
};
extern ClockSettings clock_settings;

// What a key wait waits for: kAcknowledge when any key goes on (the message says so), or
// kDecision. A run without a terminal goes on by itself from the first once no key is left
// and ends at the second.
using KeyWait = pc::WaitKind;

uint16_t key_poll();
// The printable characters that came together with the key taken last, in one read directly
// before it, and that the type-ahead rule dropped: a reader that takes typed text takes them
// first.
const std::string& key_typed_before();
// 1 when a keystroke waits (DOS input status), without taking it.
int key_waiting();
// Block until a key waits or the clock's next second (no CPU while idle).
void key_idle(KeyWait kind);
// True when no key will ever come: no terminal and no response file.
bool key_unattended();
// True when there is no terminal (a batch run), whether a response file answers or not.
bool key_batch();
// Whether a key can still answer a key wait that needs a decision.
bool key_can_come();
void key_flush_on();
void key_flush_off();
void clock_show();
// The 18.2 Hz tick counter: how long ago a key came, without a clock display.
uint32_t clock_ticks();
void tone(uint16_t divisor, uint16_t ticks);
void ticks_wait(uint16_t ticks);
void seconds_wait(uint16_t seconds);
void bell();
