// SPDX-License-Identifier: Apache-2.0
// The BIOS tick counter (18.2 Hz) from the monotonic clock, waits that sleep, the speaker.
#pragma once
#include <cstdint>

namespace pc {

constexpr double kTicksPerSecond = 1193182.0 / 65536.0;

// Ticks since the machine started (the low word is what the BIOS counter shows).
uint32_t ticks_now();

// Sleep until n ticks have passed; the screen is shown first.
void ticks_sleep(uint32_t n);

// Sound the speaker at 1,193,182 / divisor Hz for the given ticks (the caller applies
// any minimum). Returns after the tone.
void speaker_tone(uint16_t divisor, uint32_t ticks);

// The BEL byte on the standard error stream, or the console's own bell.
void speaker_bell();

// Ticks advance without sleeping (script runs): every wait returns at once.
void ticks_set_virtual(bool on);

}  // namespace pc
