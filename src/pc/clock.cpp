// SPDX-License-Identifier: Apache-2.0
#include "pc/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace pc {

namespace {
struct ClockState {
  bool checked = false;
  bool fixed = false;
  std::tm tm{};
  std::time_t last_read = -1;  // the second the wall clock was last read in
};
ClockState clock_state;

timespec wall_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts;
}

void check_env() {
  if (clock_state.checked) return;
  clock_state.checked = true;
  const char* text = std::getenv("DRVSET_CLOCK");
  if (text && *text) clock_fix(text);
}
}  // namespace

bool clock_fix(const char* text) {
  clock_state.checked = true;
  int y, mo, d, h, mi, s;
  char tail;
  if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
    return false;
  if (y < 1900 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 ||
      mi > 59 || s < 0 || s > 59)
    return false;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  // Normalise to get the weekday; timegm keeps the fields as given whatever the zone.
  std::time_t t = timegm(&tm);
  std::tm norm{};
  gmtime_r(&t, &norm);
  clock_state.tm = norm;
  clock_state.fixed = true;
  return true;
}

void clock_unfix() {
  clock_state.checked = true;
  clock_state.fixed = false;
  clock_state.last_read = -1;
}

void local_time(std::tm* out) {
  check_env();
  if (clock_state.fixed) {
    *out = clock_state.tm;
    return;
  }
  const timespec now = wall_now();
  clock_state.last_read = now.tv_sec;
  localtime_r(&now.tv_sec, out);
}

int ms_to_next_second(const timespec& now, std::time_t last_read) {
  // A second that began after the last reading (between the display and the wait) is
  // shown at once rather than a second late.
  if (last_read == now.tv_sec - 1) return 0;
  constexpr long kNsPerMs = 1000000;
  return static_cast<int>((1000000000L - now.tv_nsec + kNsPerMs - 1) / kNsPerMs);
}

int ms_to_next_second() {
  check_env();
  if (clock_state.fixed) return 1000;
  int ms = ms_to_next_second(wall_now(), clock_state.last_read);
  // Once: with the display off nothing reads the clock again, and the wait must not spin.
  if (ms == 0) clock_state.last_read = -1;
  return ms;
}

}  // namespace pc
