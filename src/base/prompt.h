// Small helpers every part of the installer uses: the one way to wait for a key, the
// error tone, the pause offered while loading, and printing a text of any length.
#pragma once
#include <cstdint>

uint16_t key_wait();
void beep();
void pause_check();

// Prints a text of any length into the current window, escapes applied, '%' as it is.
void print_long(const char* text);
