// SPDX-License-Identifier: Apache-2.0
// Wall-clock time as local broken-down time; DRVSET_CLOCK=YYYY-MM-DD HH:MM:SS fixes it.
#pragma once
#include <ctime>

namespace pc {

// The wall clock read to the nanosecond: time() reads a coarse clock that can still be in
// the second before for some milliseconds after a second begins.
void local_time(std::tm* out);
// Fix the clock ("YYYY-MM-DD HH:MM:SS"); false when the text is not such a time.
bool clock_fix(const char* text);
// Back to the wall clock, with nothing read from it yet.
void clock_unfix();

// Milliseconds to wait so as to wake when the second after the one last read begins: at
// once (0) when it has begun already, so the display is never a second behind; rounded up,
// so a wake never comes before the second does. 1000 while the clock is fixed.
int ms_to_next_second();
// The same for a given reading of the wall clock and the second last read (-1: none).
int ms_to_next_second(const timespec& now, std::time_t last_read);

}  // namespace pc
