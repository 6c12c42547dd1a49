// SPDX-License-Identifier: Apache-2.0
#include "screen/keys.h"

#include <cstdio>
#include <ctime>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/ticks.h"
#include "screen/output.h"

// Gives the screen code its keys, clock display, waits and sounds by passing calls on to the pc
// layer, adding small rules of its own. The clock is drawn through the same output position that
// window output uses, at the places held in clock_settings.
ClockSettings clock_settings;

namespace {
const char* const kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Each name fills four characters, so a new date covers the old one exactly.
const char* const kMonths[12] = {"Jan.", "Feb.", "Mar.", "Apr.", "May ", "June",
                                 "Jul.", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
}  // namespace

uint16_t key_poll() {
  return pc::kbd_take();
}

const std::string& key_typed_before() {
  return pc::kbd_burst_before_last();
}

int key_waiting() {
  return pc::kbd_peek() ? 1 : 0;
}

void key_idle(KeyWait kind) {
  pc::kbd_idle(kind);
}

bool key_unattended() {
  return pc::console().unattended();
}

bool key_batch() {
  return pc::console().batch();
}

bool key_can_come() {
  return pc::console().key_can_come();
}

// Calls do not nest: one key_flush_off undoes several of these.
void key_flush_on() {
  if (!pc::kbd_hook_installed()) pc::kbd_hook(true);
}

void key_flush_off() {
  if (pc::kbd_hook_installed()) pc::kbd_hook(false);
}

void clock_show() {
  const ClockSettings& c = clock_settings;
  // Row 0, column 0 means not shown, for the date and the time separately.
  if (c.clock_date_row == 0 && c.clock_date_col == 0 && c.clock_time_row == 0 &&
      c.clock_time_col == 0)
    return;
  int row = cur_row(), col = cur_col();
  std::tm tm{};
  pc::local_time(&tm);
  char text[30];
  if (c.clock_date_row != 0 || c.clock_date_col != 0) {
    std::snprintf(text, sizeof text, "%s. %s %02d, %04d", kWeekdays[tm.tm_wday % 7],
                  kMonths[tm.tm_mon % 12], tm.tm_mday % 100, (tm.tm_year + 1900) % 10000);
    cur_goto(c.clock_date_row, c.clock_date_col);
    scr_puts_unmarked(text);
  }
  if (c.clock_time_row != 0 || c.clock_time_col != 0) {
    int h = tm.tm_hour;
    // Chosen before h is reduced: 0 gives 12 am, 12 gives 12 pm, 13 gives 1 pm.
    char suffix = h < 12 ? 'a' : 'p';
    if (h > 12) h -= 12;
    if (h == 0) h = 12;
    std::snprintf(text, sizeof text, "%2d:%02d:%02d %cm", h, tm.tm_min % 60, tm.tm_sec % 61,
                  suffix);
    cur_goto(c.clock_time_row, c.clock_time_col);
    scr_puts_unmarked(text);
  }
  // Output in progress goes on from where it was.
  cur_goto(row, col);
}

uint32_t clock_ticks() {
  return pc::ticks_now();
}

void tone(uint16_t divisor, uint16_t ticks) {
  // speaker_tone leaves any minimum to its caller.
  if (ticks < 2) ticks = 2;
  pc::speaker_tone(divisor, ticks);
}

void ticks_wait(uint16_t ticks) {
  pc::ticks_sleep(ticks);
}

void seconds_wait(uint16_t seconds) {
  // Multiplying first keeps the fraction of 18.2: 5 seconds give 910 / 10 = 91 ticks, not 90.
  ticks_wait(static_cast<uint16_t>(static_cast<uint32_t>(seconds) * 182 / 10));
}

void bell() {
  pc::speaker_bell();
}
