// SPDX-License-Identifier: Apache-2.0
#include "pc/ticks.h"

#include <cmath>
#include <ctime>

#include "pc/console.h"
#include "pc/machine.h"

namespace pc {

namespace {
// Keeps time in ticks, read from the monotonic clock or from a virtual count that moves only when
// a sleep or tone adds its length; real waits and sounds go through the console.
struct Ticks {
  bool virtual_clock = false;
  uint32_t virtual_ticks = 0;
  // Negative until the first real-clock reading, which therefore comes out at about 0.
  double start = -1;
};
Ticks tk;

double monotonic_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int ticks_to_ms(uint32_t n) {
  return static_cast<int>(std::lround(static_cast<double>(n) * 1000.0 / kTicksPerSecond));
}
}  // namespace

uint32_t ticks_now() {
  if (tk.virtual_clock) return tk.virtual_ticks;
  if (tk.start < 0) tk.start = monotonic_seconds();
  return static_cast<uint32_t>((monotonic_seconds() - tk.start) * kTicksPerSecond);
}

void ticks_sleep(uint32_t n) {
  check_signals();
  if (tk.virtual_clock) {
    tk.virtual_ticks += n;
    return;
  }
  console().sleep_ms(ticks_to_ms(n));
  check_signals();
}

void speaker_tone(uint16_t divisor, uint32_t ticks) {
  // Unlike a sleep, a tone still reaches the console under the virtual clock.
  if (tk.virtual_clock) tk.virtual_ticks += ticks;
  console().tone(divisor, ticks);
  check_signals();
}

void speaker_bell() {
  console().bell();
}

// Neither the count nor the start is reset, so ticks_now can jump either way at a switch.
void ticks_set_virtual(bool on) {
  tk.virtual_clock = on;
}

}  // namespace pc
