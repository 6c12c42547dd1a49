// The installer's one way to wait for a key, its error tone and the pause offered while
// loading.
#pragma once
#include <cstdint>

uint16_t key_wait();
void beep();
void pause_check();
