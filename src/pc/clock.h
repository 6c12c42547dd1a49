// Wall-clock time as local broken-down time; DRVSET_CLOCK=YYYY-MM-DD HH:MM:SS fixes it.
#pragma once
#include <ctime>

namespace pc {

void local_time(std::tm* out);
// Fix the clock ("YYYY-MM-DD HH:MM:SS"); false when the text is not such a time.
bool clock_fix(const char* text);
void clock_unfix();
// Seconds until the displayed second changes (at most 1).
double seconds_to_next_second();

}  // namespace pc
