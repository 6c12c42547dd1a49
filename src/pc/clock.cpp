#include "pc/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace pc {

namespace {
struct FixedClock {
  bool checked = false;
  bool fixed = false;
  std::tm tm{};
};
FixedClock fixed_clock;

void check_env() {
  if (fixed_clock.checked) return;
  fixed_clock.checked = true;
  const char* text = std::getenv("DRVSET_CLOCK");
  if (text && *text) clock_fix(text);
}
}  // namespace

bool clock_fix(const char* text) {
  fixed_clock.checked = true;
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
  fixed_clock.tm = norm;
  fixed_clock.fixed = true;
  return true;
}

void clock_unfix() {
  fixed_clock.checked = true;
  fixed_clock.fixed = false;
}

void local_time(std::tm* out) {
  check_env();
  if (fixed_clock.fixed) {
    *out = fixed_clock.tm;
    return;
  }
  std::time_t now = std::time(nullptr);
  localtime_r(&now, out);
}

double seconds_to_next_second() {
  check_env();
  if (fixed_clock.fixed) return 1.0;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return 1.0 - static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace pc
