// SPDX-License-Identifier: Apache-2.0
#include "catalogue/infomsg.h"

#include <string>

#include "base/prompt.h"
#include "base/state.h"
#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"

// Draws a printer's info message in a strip that grows with the text, and on request the complete
// text in a large framed view. Both use the same window, so each redefines it before opening it
// and selects the caller's window again at the end. The strip records in info_display which
// message it shows and which one was last too large; the full view takes its message number from
// there.
InfoDisplay info_display;

namespace {
[[maybe_unused]] const bool registered =
    state_register({[] { info_display = InfoDisplay{}; }, nullptr});
}  // namespace

namespace {

constexpr int kStripBottom = kInfoStripTop + kInfoStripRows - 1;
constexpr int kStripLastRow = 24;

// The full view's title: "vendor printer", cut to 80 characters.
char full_title[81];

void define_strip(int bottom) {
  win_define(kWinInfo, kInfoStripTop, 0, bottom, 79, 0, kAttrBright, nullptr);
}

}  // namespace

void show_info_message(int16_t number) {
  InfoDisplay& d = info_display;
  if (number == d.info_shown) return;
  const int remembered = windows.current_fixed;
  // Set before the lookup, so a number without a message counts as shown too and a repeated call
  // does not redraw it.
  d.info_shown = number;
  win_select(kWinInfo);
  win_close(kWinInfo);
  // Back to two rows, since the previous message may have left the strip taller.
  define_strip(kStripBottom);
  d.info_too_large = 0;
  if (number == 0) {
    win_select(remembered);
    return;
  }
  const info_message_rec* m = find_info_message(number);
  if (m == nullptr) {
    win_open(kWinInfo);
    attr_bright();
    win_printf("Printer needs .infomsg %d\n", number);
    attr_normal();
    win_select(remembered);
    return;
  }
  int lines = count_message_lines(m);
  if (lines < kInfoStripRows) lines = kInfoStripRows;
  if (lines > kInfoStripMaxRows) d.info_too_large = 1;
  if (lines > kInfoStripRows) {
    // Three lines give 17 + 3 - 1 = 19 as the bottom row; twelve would give 28 and are held to 24.
    int bottom = kInfoStripTop + lines - 1;
    define_strip(bottom < kStripLastRow ? bottom : kStripLastRow);
  }
  win_open(kWinInfo);
  attr_reverse();
  win_clear(kWinInfo);
  print_long(m->text);
  attr_normal();
  // The whole strip in reverse video, blank parts included.
  const WindowRec& w = win_record(kWinInfo);
  for (int row = w.top; row <= w.bottom; ++row) row_attr(row, kAttrReverse);
  if (d.info_too_large == 1) {
    attr_bright();
    // Without wrapping: the hint is exactly as wide as the strip, and a wrap would scroll
    // it off the bottom row.
    win_puts("\n(Info message is larger than display area: Press [F1] to view complete message.)");
    attr_normal();
    // Stays set when a shorter message follows; info_too_large tells whether it concerns the
    // current one.
    d.info_full_number = number;
  }
  win_select(remembered);
}

void view_info_message() {
  InfoDisplay& d = info_display;
  const int remembered = windows.current_fixed;
  win_select(kWinInfo);
  win_close(kWinInfo);
  const vendor_rec* v = catalogue.current_vendor;
  const printer_rec* p = catalogue.current_printer;
  // Cut to 80 characters; the frame cuts it further to its width.
  std::string title = v != nullptr ? v->name : "";
  title += ' ';
  title += p != nullptr ? p->name : "";
  txt_copy(full_title, title.c_str(), sizeof full_title);
  win_define(kWinInfo, 4, 1, 23, 78, 2, kAttrBright, full_title);
  win_open(kWinInfo);
  win_clear(kWinInfo);
  win_printf("\n\n");
  if (const info_message_rec* m = find_info_message(d.info_full_number)) print_long(m->text);
  scr_printf_at(24, 26, " Press any key to continue. ");
  key_wait(KeyWait::kAcknowledge);
  // The window still has the large view's frame; with the number left in place, show_info_message
  // would return early and not restore the strip.
  d.info_shown = 0;
  show_info_message(d.info_full_number);
  win_select(remembered);
}
