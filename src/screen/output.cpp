// SPDX-License-Identifier: Apache-2.0
#include "screen/output.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/keyboard.h"
#include "pc/locale.h"
#include "pc/video.h"
#include "screen/keys.h"
#include "screen/window.h"

OutputState out;

namespace {

constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kBs = 0x08;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kBel = 0x07;
constexpr uint8_t kBlank = 0x20;

constexpr uint16_t kSegmentColour = 0xB800;
constexpr uint16_t kSegmentMono = 0xB000;
constexpr uint16_t kSegmentEga = 0xA000;

// One formatted result at a time; vsnprintf cuts anything longer than the buffer.
char print_buffer[kPrintBufferSize];

bool marking = true;

bool on_screen(int row, int col) {
  return row >= 0 && row < pc::kRows && col >= 0 && col < pc::kCols;
}

// Only the colour adapter snows when touched during the display.
void wait_retrace() {
  if (out.video_segment == kSegmentColour) pc::retrace_wait();
}

void ensure_segment() {
  if (out.video_segment == 0) scr_detect();
}

// Cells off the screen are dropped rather than landing in a neighbouring row.
void poke_char(int row, int col, uint8_t ch) {
  if (on_screen(row, col)) pc::video_poke(pc::cell_offset(row, col), ch);
}

void poke_attr(int row, int col, uint8_t attr) {
  if (on_screen(row, col)) pc::video_poke(pc::cell_offset(row, col) + 1, attr);
}

// One character at the output position in the current attribute, straight into video
// memory or through the BIOS in the modes that need it.
void show(uint8_t ch) {
  wait_retrace();
  if (!scr_needs_bios()) {
    if (marking && on_screen(out.row, out.col)) {
      // Text over text: the row goes on being shown, so nothing of it is said yet.
      const char c = static_cast<char>(ch);
      pc::video_put_cells(pc::cell_offset(out.row, out.col), &c, 1, out.attr, true);
      return;
    }
    poke_char(out.row, out.col, ch);
    poke_attr(out.row, out.col, out.attr);
  } else {
    int row = 0, col = 0;
    pc::bios_get_cursor(&row, &col);
    pc::bios_set_cursor(out.row, out.col);
    pc::bios_write_cell(ch, out.attr);
    pc::bios_set_cursor(row, col);
  }
  if (marking) pc::video_mark_text(out.row, out.col);
}

void puts_raw(const char* text, bool mark) {
  ensure_segment();
  for (const char* p = text; *p != 0; ++p) {
    wait_retrace();
    if (mark && on_screen(out.row, out.col)) {
      pc::video_put_cells(pc::cell_offset(out.row, out.col), p, 1, out.attr, true);
    } else {
      poke_char(out.row, out.col, static_cast<uint8_t>(*p));
      wait_retrace();
      poke_attr(out.row, out.col, out.attr);
    }
    out.col = static_cast<int16_t>(out.col + 1);
  }
}

bool is_control(uint8_t b) {
  return b == kLf || b == kCr || b == kBs || b == kTab || b == kBel;
}

void new_line() {
  out.row = static_cast<int16_t>(out.row + 1);
  out.col = out.left;
}

void backspace() {
  if (out.col == out.left) {
    // At the left edge only a row below the top has a previous row to step back into;
    // a position left of the region never moves further left.
    if (out.row > out.top) {
      out.row = static_cast<int16_t>(out.row - 1);
      out.col = out.right;
      show(kBlank);
    }
    return;
  }
  out.col = static_cast<int16_t>(out.col - 1);
  show(kBlank);
}

void blank_to_last_column() {
  while (out.col < out.right) win_putc(kBlank);
}

// Bytes that window output does not show as they are, by value.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  for (uint8_t b : {kLf, kCr, kBs, kTab, kBel, kAttrEscape, kBlankToEol}) t[b] = true;
  return t;
}();

// Bytes to show as they are, in the current attribute: the cells, position and scrolling
// that win_putc gives them one by one, a row's worth at a time where the row lies in the
// region and on the screen (the long runs of window output).
void put_run(const char* text, size_t n) {
  while (n > 0) {
    const bool in_region = out.row >= out.top && out.row <= out.bottom && out.col >= out.left &&
                           out.col <= out.right && on_screen(out.row, out.col) &&
                           on_screen(out.row, out.right);
    if (!in_region || scr_needs_bios()) {
      win_putc(static_cast<uint8_t>(*text));
      ++text;
      --n;
      continue;
    }
    const size_t room = static_cast<size_t>(out.right - out.col + 1);
    const size_t k = n < room ? n : room;
    wait_retrace();
    pc::video_put_cells(pc::cell_offset(out.row, out.col), text, k, out.attr, marking);
    text += k;
    n -= k;
    out.col = static_cast<int16_t>(out.col + k);
    bool wrapped = false;
    if (out.col > out.right) {
      if (out.wrap) {
        if (marking) pc::video_mark_wraps(out.row);
        new_line();
        wrapped = true;
      } else {
        out.col = out.right;
      }
    }
    if (out.row > out.bottom && out.scroll) {
      region_scroll_up();
      out.row = out.bottom;
    }
    if (wrapped && marking) pc::video_mark_continued(out.row);
  }
}

}  // namespace

void scr_detect() {
  switch (pc::video.mode) {
    case 7:
      out.video_segment = kSegmentMono;
      break;
    case 0x10:
      out.video_segment = kSegmentEga;
      break;
    default:
      out.video_segment = kSegmentColour;
      break;
  }
}

int scr_needs_bios() {
  if (pc::video.mode == 6 || pc::video.mode > 13) {
    out.bios_output = true;
    return 1;
  }
  return 0;
}

void cur_goto(int row, int col) {
  out.row = static_cast<int16_t>(row);
  out.col = static_cast<int16_t>(col);
}

int cur_row() {
  return out.row;
}
int cur_col() {
  return out.col;
}
void cur_place(int row, int col) {
  pc::bios_set_cursor(row, col);
}

void region_full() {
  out.top = 0;
  out.left = 0;
  out.bottom = pc::kRows - 1;
  out.right = pc::kCols - 1;
  cur_goto(0, 0);
}

int region_bottom() {
  return out.bottom;
}
int region_top() {
  return out.top;
}
int region_left() {
  return out.left;
}
int region_right() {
  return out.right;
}

void region_clear() {
  pc::bios_scroll_up(0, kAttrNormal, out.top, out.left, out.bottom, out.right);
}

void region_scroll_up() {
  pc::bios_scroll_up(1, kAttrNormal, out.top, out.left, out.bottom, out.right);
}

void region_scroll_down() {
  pc::bios_scroll_down(1, kAttrNormal, out.top, out.left, out.bottom, out.right);
}

void attr_normal() {
  out.attr = kAttrNormal;
}
void attr_reverse() {
  out.attr = kAttrReverse;
}
void attr_bright() {
  out.attr = kAttrBright;
}
void attr_set(uint8_t attr) {
  out.attr = attr;
}

namespace {
// What win_putc does with b; the cell it shows becomes a host cell of host when that is not 0.
void put_cell(uint8_t b, char32_t host) {
  ensure_segment();
  bool wrapped = false;
  if (!is_control(b)) {
    show(b);
    if (host != 0) pc::video_host_cell(out.row, out.col, host);
    out.col = static_cast<int16_t>(out.col + 1);
    if (out.col > out.right) {
      if (out.wrap) {
        if (marking) pc::video_mark_wraps(out.row);
        new_line();
        wrapped = true;
      } else {
        out.col = static_cast<int16_t>(out.col - 1);
      }
    }
  } else {
    switch (b) {
      case kLf:
      case kCr:
        new_line();
        break;
      case kBs:
        backspace();
        break;
      case kTab:
        // Tab stops count in screen columns, not from the region's left edge.
        out.col = static_cast<int16_t>((out.col / 8 + 1) * 8);
        break;
      case kBel:
        bell();
        break;
      default:
        break;
    }
  }
  if (out.row > out.bottom && out.scroll) {
    region_scroll_up();
    out.row = out.bottom;
  }
  if (wrapped && marking) pc::video_mark_continued(out.row);
}
}  // namespace

void win_putc(uint8_t b) {
  put_cell(b, 0);
}

// Mend: a path from the host is shown as the text that was typed, not as the PC's
// characters of its bytes (the UTF-8 of an e acute would show as a box piece and a not
// sign), and nothing in it (a control, the attribute escape) acts on the screen.
std::string win_literal(std::string text) {
  for (char& c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == kAttrEscape || b == kBlankToEol) c = '?';
  }
  return text;
}

void win_print_host(const char* host) {
  std::u32string lacking;
  const std::string cells = pc::host_text_on_screen(host, &lacking);
  for (size_t i = 0; i < cells.size(); ++i) put_cell(static_cast<uint8_t>(cells[i]), lacking[i]);
}

void win_putc_at(int row, int col, uint8_t b) {
  int16_t saved_row = out.row, saved_col = out.col;
  cur_goto(row, col);
  win_putc(b);
  out.row = saved_row;
  out.col = saved_col;
}

void win_printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(print_buffer, sizeof print_buffer, format, args);
  va_end(args);
  win_print(print_buffer);
}

void win_print(const char* text) {
  ensure_segment();
  const char* end = text + strnlen(text, kPrintBufferSize - 1);
  for (const char* p = text; p < end; ++p) {
    uint8_t b = static_cast<uint8_t>(*p);
    if (b == kAttrEscape) {
      if (p + 1 == end) break;  // an escape at the very end ends the text
      ++p;
      attr_set(static_cast<uint8_t>(*p));
    } else if (b == kBlankToEol) {
      blank_to_last_column();
    } else if (b == kLf) {
      win_putc(kCr);
    } else if (is_control(b)) {
      win_putc(b);
    } else {
      const char* q = p + 1;
      while (q < end && !kSpecial[static_cast<uint8_t>(*q)]) ++q;
      put_run(p, static_cast<size_t>(q - p));
      p = q - 1;
    }
  }
}

void win_puts(const char* text) {
  bool saved_wrap = out.wrap;
  out.wrap = false;
  bool line_full = false;
  for (const char* p = text; *p != 0; ++p) {
    uint8_t b = static_cast<uint8_t>(*p);
    if (b == kAttrEscape) {
      if (p[1] == 0) break;
      ++p;
      attr_set(static_cast<uint8_t>(*p));
    } else if (b == kBlankToEol) {
      blank_to_last_column();
      win_putc_at(out.row, out.right, kBlank);
      line_full = true;
    } else if (b == kLf || b == kCr) {
      win_putc(kCr);
      line_full = false;
    } else if (out.col == out.right) {
      // The first byte to reach the last column stays; the rest of the line is dropped.
      if (!line_full) {
        win_putc_at(out.row, out.right, b);
        line_full = true;
      }
    } else {
      win_putc(b);
    }
  }
  out.wrap = saved_wrap;
}

void win_center(const char* text) {
  // Tabs show as blanks; the caller's text stays as it is.
  std::string shown = text;
  for (char& c : shown)
    if (static_cast<uint8_t>(c) == kTab) c = ' ';
  int length = 0;
  for (const char* p = shown.c_str(); *p != 0; ++p) {
    uint8_t b = static_cast<uint8_t>(*p);
    if (b == kAttrEscape) {
      // The attribute byte is skipped unseen; a trailing escape ends the text.
      if (p[1] == 0) break;
      ++p;
    } else if (b != kLf && b != kCr) {
      ++length;
    }
  }
  int width = out.right - out.left + 1;
  int col = out.left + (width - length) / 2;
  if (length > width || col < 0) col = out.left;
  cur_goto(out.row, col);
  win_puts(shown.c_str());
}

void scr_printf_at(int row, int col, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(print_buffer, sizeof print_buffer, format, args);
  va_end(args);
  int16_t saved_row = out.row, saved_col = out.col;
  bool saved_scroll = out.scroll;
  cur_goto(row, col);
  out.scroll = false;
  scr_puts_raw(print_buffer);
  out.scroll = saved_scroll;
  out.row = saved_row;
  out.col = saved_col;
}

void scr_puts_raw(const char* text) {
  puts_raw(text, marking);
}

void scr_puts_unmarked(const char* text) {
  puts_raw(text, false);
}

bool scr_mark_text(bool on) {
  const bool was = marking;
  marking = on;
  return was;
}

int row_attr(int row, uint8_t attr) {
  ensure_segment();
  int cells = 0;
  for (int col = out.left; col <= out.right; ++col, ++cells) {
    wait_retrace();
    poke_attr(row, col, attr);
  }
  return cells;
}

void box_attr(int top, int left, int bottom, int right, uint8_t attr) {
  ensure_segment();
  for (int col = left; col <= right; ++col) {
    wait_retrace();
    poke_attr(top, col, attr);
  }
  for (int row = top + 1; row < bottom; ++row) {
    wait_retrace();
    poke_attr(row, left, attr);
    wait_retrace();
    poke_attr(row, right, attr);
  }
  for (int col = left; col <= right; ++col) {
    wait_retrace();
    poke_attr(bottom, col, attr);
  }
}

void bar_attr(int row, int col, int count, uint8_t attr) {
  ensure_segment();
  // Counts above 127 simply paint that many cells; those past the screen are dropped.
  for (int i = 0; i < count; ++i) {
    wait_retrace();
    poke_attr(row, col + i, attr);
  }
}

uint8_t scr_char_at(int row, int col) {
  ensure_segment();
  wait_retrace();
  return on_screen(row, col) ? pc::video_peek(pc::cell_offset(row, col)) : 0;
}

uint8_t scr_attr_at(int row, int col) {
  ensure_segment();
  wait_retrace();
  return on_screen(row, col) ? pc::video_peek(pc::cell_offset(row, col) + 1) : 0;
}

void screen_reset() {
  pc::video_reset();
  pc::kbd_reset();
  out = OutputState{};
  marking = true;
  clock_settings = ClockSettings{};
  windows_reset();
}
