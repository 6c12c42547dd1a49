// SPDX-License-Identifier: Apache-2.0
// Small helpers every part of the installer uses: the one way to wait for a key, the
// error tone, the pause offered while loading, and printing a text of any length.
#pragma once
#include <cstdint>

#include "screen/keys.h"

// Every key wait says what it waits for: KeyWait::kAcknowledge when its message says that
// any key goes on, KeyWait::kDecision when the key chosen matters. A run without a
// terminal goes on by itself from an acknowledgement once no key is left, and ends at a
// decision.
uint16_t key_wait(KeyWait kind);
void beep();
void pause_check();

// Prints a text of any length into the current window, escapes applied, '%' as it is.
void print_long(const char* text);
