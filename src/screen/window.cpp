// SPDX-License-Identifier: Apache-2.0
#include "screen/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pc/machine.h"
#include "pc/video.h"
#include "screen/output.h"

WindowState windows;

namespace {

enum BoxChar {
  kTopLeft,
  kTopRight,
  kBottomLeft,
  kBottomRight,
  kVertical,
  kHorizontal,
  kCapLeft,
  kCapRight
};

constexpr uint8_t kBoxSets[3][8] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4, 0xB4, 0xC3},  // single line
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD, 0xB9, 0xCC},  // double line
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},  // blank
};

constexpr uint8_t kBlank = 0x20;
constexpr int kTitleBufferSize = 112;
constexpr uint16_t kSegmentColour = 0xB800;  // the only adapter with a retrace wait

// Shared by every title drawn; a title longer than 111 bytes is cut to fit.
char title_work[kTitleBufferSize];

[[noreturn]] void assertion_failed(const char* expr, int line) {
  char text[200];
  snprintf(text, sizeof text,
           "Assertion failed: %s, file window.cpp, line %d\nAbnormal program termination\r\n", expr,
           line);
  pc::end_process(pc::kExitAssertion, text);
}

// Records 1-9 whatever their state; other numbers name no window.
WindowRec* fixed_slot(int n) {
  return n >= 1 && n < kFixedWindows ? &windows.fixed[n] : nullptr;
}

WindowRec* fixed_rec(int n) {
  WindowRec* w = fixed_slot(n);
  return w != nullptr && w->id != 0 ? w : nullptr;
}

// Handles outside 1-255 are never handed out, so they find nothing.
WindowRec* popup_rec(int h) {
  return h >= 1 && h <= kPopupHandles ? windows.popups[h].get() : nullptr;
}

// The two families run the same steps; these are the points where they differ.
struct Family {
  int16_t* current;
  WindowRec* (*find)(int);
  bool popup;
};

Family fixed_family() {
  return {&windows.current_fixed, fixed_rec, false};
}
Family popup_family() {
  return {&windows.current_popup, popup_rec, true};
}

// The part of a rectangle that lies on the screen; false when nothing does.
bool clip_to_screen(int& top, int& bottom, int& left, int& right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, pc::kRows - 1);
  right = std::min(right, pc::kCols - 1);
  return top <= bottom && left <= right;
}

// Save buffers hold only the on-screen part of the outer rectangle (scr_save and
// scr_restore clip the same way), so a rectangle past the screen edge, or one whose
// 16-bit size wraps, can never make a copy run past its buffer.
std::unique_ptr<uint8_t[]> new_buffer(const WindowRec& w) {
  int top = w.otop, bottom = w.obottom, left = w.oleft, right = w.oright;
  size_t bytes = 0;
  if (clip_to_screen(top, bottom, left, right)) {
    bytes = static_cast<size_t>(bottom - top + 1) * static_cast<size_t>(right - left + 1) * 2;
  }
  return pc::try_bytes(bytes);
}

void release_buffers(WindowRec& w) {
  w.oldstg.reset();
  w.curstg.reset();
  w.oldhost.clear();
  w.curhost.clear();
}

void fill_record(WindowRec& w, int id, int top, int left, int bottom, int right, int border,
                 int frame_attr, const char* title) {
  w.id = static_cast<int16_t>(id);
  w.top = static_cast<int16_t>(top);
  w.left = static_cast<int16_t>(left);
  w.bottom = static_cast<int16_t>(bottom);
  w.right = static_cast<int16_t>(right);
  int grow = border != 0 ? 1 : 0;
  w.otop = static_cast<int16_t>(top - grow);
  w.oleft = static_cast<int16_t>(left - grow);
  w.obottom = static_cast<int16_t>(bottom + grow);
  w.oright = static_cast<int16_t>(right + grow);
  w.border = static_cast<int16_t>(border);
  w.frame_attr = static_cast<int16_t>(frame_attr);
  w.cursor_row = w.top;
  w.cursor_col = w.left;
  w.title = title;
}

// The host cells of the outer rectangle beside its save buffer, clipped as the buffer is.
void save_host_cells(const WindowRec& w, std::u32string& host) {
  host.clear();
  int top = w.otop, bottom = w.obottom, left = w.oleft, right = w.oright;
  if (!pc::video.host_cells || !clip_to_screen(top, bottom, left, right)) return;
  host.reserve(static_cast<size_t>(bottom - top + 1) * static_cast<size_t>(right - left + 1));
  bool any = false;
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      host += pc::video_host_char(pc::video, row, col);
      any = any || host.back() != 0;
    }
  }
  if (!any) host.clear();
}

void restore_host_cells(const WindowRec& w, const std::u32string& host) {
  int top = w.otop, bottom = w.obottom, left = w.oleft, right = w.oright;
  if (host.empty() || !clip_to_screen(top, bottom, left, right)) return;
  size_t i = 0;
  for (int row = top; row <= bottom; ++row)
    for (int col = left; col <= right; ++col, ++i)
      if (i < host.size() && host[i] != 0) pc::video_host_cell(row, col, host[i]);
}

void save_outer(WindowRec& w, uint8_t* buffer, std::u32string& host) {
  scr_save(buffer, w.otop, w.obottom, w.oleft, w.oright);
  save_host_cells(w, host);
}

void restore_outer(const WindowRec& w, const uint8_t* buffer, const std::u32string& host) {
  scr_restore(buffer, w.otop, w.obottom, w.oleft, w.oright);
  restore_host_cells(w, host);
}

bool frame_lit(const WindowRec& w) {
  return w.border != 0 && w.frame_attr != kAttrNormal;
}

int deselect_window(const Family& f) {
  WindowRec* w = f.find(*f.current);
  if (w == nullptr || w->state == WinState::kClosed) return -1;
  w->cursor_row = out.row;
  w->cursor_col = out.col;
  if (w->curstg == nullptr) {
    w->curstg = new_buffer(*w);
    if (w->curstg == nullptr) {
      if (f.popup) return -1;
      assertion_failed("wind->curstg != 0", __LINE__);
    }
  }
  save_outer(*w, w->curstg.get(), w->curhost);
  w->contents_saved = 1;
  if (frame_lit(*w)) box_attr(w->otop, w->oleft, w->obottom, w->oright, kAttrNormal);
  w->state = WinState::kOpen;
  *f.current = 0;
  return 0;
}

// The current window is always the one in front: selecting lays its saved contents over
// whatever covers it now.
int select_window(const Family& f, int n) {
  WindowRec* w = f.find(n);
  if (w == nullptr) return -1;
  if (w->state == WinState::kClosed) return f.popup ? -2 : -1;
  if (*f.current == n) return n;
  if (*f.current != 0) deselect_window(f);
  w->state = WinState::kCurrent;
  region_set(w->top, w->left, w->bottom, w->right);
  if (w->contents_saved == 1) {
    restore_outer(*w, w->curstg.get(), w->curhost);
    w->contents_saved = 0;
  }
  if (frame_lit(*w)) {
    box_attr(w->otop, w->oleft, w->obottom, w->oright, static_cast<uint8_t>(w->frame_attr));
  }
  cur_goto(w->cursor_row, w->cursor_col);
  *f.current = static_cast<int16_t>(n);
  return n;
}

int open_window(const Family& f, int n) {
  int noted_set = box_style_get();
  WindowRec* w = f.find(n);
  if (w == nullptr) return -1;
  w->cursor_row = w->top;
  w->cursor_col = w->left;
  if (w->oldstg == nullptr) {
    w->save_size = scr_save_size(w->otop, w->obottom, w->oleft, w->oright);
    w->oldstg = new_buffer(*w);
    if (w->oldstg == nullptr) {
      if (f.popup) return -2;
      assertion_failed("wind->oldstg != 0", __LINE__);
    }
  }
  deselect_window(f);
  // The screen beneath is taken only here; reopening an open window keeps the first copy.
  if (w->state == WinState::kClosed) save_outer(*w, w->oldstg.get(), w->oldhost);
  if (w->border != 0) {
    box_style(w->border);
    box_draw(w->otop, w->oleft, w->obottom, w->oright);
    box_style(noted_set);
  }
  region_set(w->top, w->left, w->bottom, w->right);
  if (w->title != nullptr && w->title[0] != 0) {
    box_style(w->border);
    box_title(w->otop, w->oleft, w->title);
    box_style(noted_set);
  }
  if (w->curstg == nullptr) {
    if (f.popup) region_clear();
    w->curstg = new_buffer(*w);
    if (w->curstg == nullptr) {
      if (f.popup) return -3;
      assertion_failed("wind->curstg != 0", __LINE__);
    }
  }
  // A pop-up keeps the contents it had when it was closed; a fixed window starts afresh.
  if (!f.popup) save_outer(*w, w->curstg.get(), w->curhost);
  w->state = WinState::kOpen;
  int selected = select_window(f, n);
  return f.popup ? 0 : selected;
}

void close_window(const Family& f, int n) {
  WindowRec* w = f.find(n);
  if (w == nullptr || w->state == WinState::kClosed) return;
  int previous = *f.current;
  select_window(f, n);
  deselect_window(f);
  if (w->oldstg != nullptr) restore_outer(*w, w->oldstg.get(), w->oldhost);
  w->state = WinState::kClosed;
  if (previous != n) select_window(f, previous);
}

int clear_window(const Family& f, int n) {
  if (n == 0) n = *f.current;
  int previous = *f.current;
  WindowRec* w = f.find(n);
  // An undefined window is never drawn, not even its region cleared.
  if (w == nullptr) return -1;
  if (w->state == WinState::kClosed) {
    int opened = open_window(f, n);
    if (w->state == WinState::kClosed) return opened;
  }
  w->cursor_row = w->top;
  w->cursor_col = w->left;
  if (*f.current != n) select_window(f, n);
  region_clear();
  for (int row = w->top; row <= w->bottom; ++row) row_attr(row, out.attr);
  cur_goto(w->top, w->left);
  if (previous != n) select_window(f, previous);
  return n;
}

// One edge of a frame from left to right. Counting the cells, rather than watching the
// column, ends the edge even when the column stops moving past the screen.
void frame_edge(int row, int left, int right, uint8_t first, uint8_t last) {
  cur_goto(row, left);
  win_putc(first);
  for (int col = left + 1; col < right; ++col) win_putc(windows.box_chars[kHorizontal]);
  win_putc(last);
}

}  // namespace

void windows_reset() {
  windows = WindowState{};
}

void win_define(int n, int top, int left, int bottom, int right, int border, int frame_attr,
                const char* title) {
  WindowRec* w = fixed_slot(n);
  if (w == nullptr) return;
  if (w->state != WinState::kClosed) win_close(n);
  fill_record(*w, n, top, left, bottom, right, border, frame_attr, title);
  w->state = WinState::kClosed;
  w->save_size = 0;
  release_buffers(*w);
  w->contents_saved = 0;
}

int win_open(int n) {
  return open_window(fixed_family(), n);
}
int win_select(int n) {
  return select_window(fixed_family(), n);
}
void win_deselect() {
  deselect_window(fixed_family());
}
void win_close(int n) {
  close_window(fixed_family(), n);
}

void win_close_all() {
  for (int n = 1; n < kFixedWindows; ++n) win_close(n);
}

int win_clear(int n) {
  return clear_window(fixed_family(), n);
}

void win_set_box_attr(int n, int attr, int apply) {
  WindowRec* w = fixed_rec(n);
  if (w == nullptr || w->state == WinState::kClosed || w->border == 0 || apply == 0) return;
  w->frame_attr = static_cast<int16_t>(attr);
  box_attr(w->otop, w->oleft, w->obottom, w->oright, static_cast<uint8_t>(attr));
}

const WindowRec& win_record(int n) {
  static const WindowRec none;
  return n >= 0 && n < kFixedWindows ? windows.fixed[n] : none;
}

int pop_create(int top, int left, int bottom, int right, int border, int frame_attr,
               const char* title) {
  int h = 1;
  while (h <= kPopupHandles && windows.popups[h] != nullptr) ++h;
  if (h > kPopupHandles) return -1;
  std::unique_ptr<WindowRec> w = pc::try_new<WindowRec>();
  if (w == nullptr) return -2;
  fill_record(*w, h, top, left, bottom, right, border, frame_attr, title);
  windows.popups[h] = std::move(w);
  return h;
}

int pop_open(int h) {
  return open_window(popup_family(), h);
}
int pop_select(int h) {
  return select_window(popup_family(), h);
}
int pop_deselect() {
  return deselect_window(popup_family());
}
int pop_clear(int h) {
  return clear_window(popup_family(), h);
}
void pop_close(int h) {
  close_window(popup_family(), h);
}

int pop_destroy(int h) {
  WindowRec* w = popup_rec(h);
  if (w == nullptr) return -1;
  if (w->state != WinState::kClosed) return -2;
  windows.popups[h].reset();
  return 0;
}

void region_set(int top, int left, int bottom, int right) {
  if (bottom < top || right <= left || bottom >= pc::kRows || top < 0) return;
  out.top = static_cast<int16_t>(top);
  out.left = static_cast<int16_t>(left);
  out.bottom = static_cast<int16_t>(bottom);
  out.right = static_cast<int16_t>(right);
}

void box_style(int n) {
  if (n < 1 || n > 3) return;
  std::memcpy(windows.box_chars, kBoxSets[n - 1], sizeof windows.box_chars);
}

int box_style_get() {
  switch (windows.box_chars[kHorizontal]) {
    case 0xC4:
      return 1;
    case 0xCD:
      return 2;
    case kBlank:
      return 3;
    default:
      return -1;
  }
}

void box_draw(int top, int left, int bottom, int right) {
  int16_t saved_right = out.right, saved_row = out.row, saved_col = out.col;
  bool saved_scroll = out.scroll, saved_wrap = out.wrap;
  // Past the last screen column, so no frame character wraps or scrolls. Wrapping is off
  // as well, so that a frame running past the screen is cut at its edge instead of
  // wrapping into the rows below.
  out.right = 81;
  out.scroll = false;
  out.wrap = false;
  const bool was_marking = scr_mark_text(false);  // a frame is no message
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  const uint8_t* c = windows.box_chars;
  frame_edge(top, left, right, c[kTopLeft], c[kTopRight]);
  for (int row = top + 1; row < bottom; ++row) {
    cur_goto(row, left);
    win_putc(c[kVertical]);
    cur_goto(row, right);
    win_putc(c[kVertical]);
  }
  frame_edge(bottom, left, right, c[kBottomLeft], c[kBottomRight]);
  scr_mark_text(was_marking);
  out.right = saved_right;
  out.row = saved_row;
  out.col = saved_col;
  out.scroll = saved_scroll;
  out.wrap = saved_wrap;
}

void box_title(int row, int col, const char* title) {
  const uint8_t* c = windows.box_chars;
  if (scr_char_at(row, col) != c[kTopLeft]) return;
  int width = 0;
  // The measure stops at the screen's edge, so a top edge without its corner still ends.
  for (int x = col + 1; x < pc::kCols; ++x) {
    uint8_t ch = scr_char_at(row, x);
    if (ch == kBlank) {
      width = 0;
      break;
    }
    if (ch == c[kTopRight]) break;
    if (ch == c[kHorizontal]) ++width;
  }
  if (width == 0) return;
  std::snprintf(title_work, sizeof title_work, "%s", title);
  // An edge narrower than the two caps and blanks shows the caps alone.
  size_t keep = static_cast<size_t>(std::max(width - 4, 0));
  if (std::strlen(title_work) > keep) title_work[keep] = 0;
  int16_t saved_row = out.row, saved_col = out.col;
  cur_goto(row, col + 1);
  // The title is part of the message; its caps are part of the frame.
  const bool was_marking = scr_mark_text(false);
  win_putc(c[kCapLeft]);
  win_putc(kBlank);
  scr_mark_text(was_marking);
  for (const char* p = title_work; *p != 0; ++p) win_putc(static_cast<uint8_t>(*p));
  scr_mark_text(false);
  win_putc(kBlank);
  win_putc(c[kCapRight]);
  scr_mark_text(was_marking);
  out.row = saved_row;
  out.col = saved_col;
}

// The buffer holds the on-screen part of the rectangle, row by row, two bytes per cell as
// in video memory; cells off the screen are neither read nor written.
void scr_save(uint8_t* buffer, int top, int bottom, int left, int right) {
  if (!clip_to_screen(top, bottom, left, right)) return;
  uint8_t* p = buffer;
  if (scr_needs_bios()) {
    int cursor_row = 0, cursor_col = 0;
    pc::bios_get_cursor(&cursor_row, &cursor_col);
    for (int row = top; row <= bottom; ++row) {
      for (int col = left; col <= right; ++col) {
        uint8_t ch = 0, attr = 0;
        pc::bios_set_cursor(row, col);
        pc::bios_read_cell(&ch, &attr);
        *p++ = ch == 0 ? kBlank : ch;
        *p++ = attr == 0 ? kAttrNormal : attr;
      }
    }
    pc::bios_set_cursor(cursor_row, cursor_col);
    return;
  }
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      if (out.video_segment == kSegmentColour) pc::retrace_wait();
      int offset = pc::cell_offset(row, col);
      *p++ = pc::video_peek(offset);
      *p++ = pc::video_peek(offset + 1);
    }
  }
}

void scr_restore(const uint8_t* buffer, int top, int bottom, int left, int right) {
  if (!clip_to_screen(top, bottom, left, right)) return;
  const uint8_t* p = buffer;
  if (scr_needs_bios()) {
    int cursor_row = 0, cursor_col = 0;
    pc::bios_get_cursor(&cursor_row, &cursor_col);
    for (int row = top; row <= bottom; ++row) {
      for (int col = left; col <= right; ++col) {
        pc::bios_set_cursor(row, col);
        pc::bios_write_cell(p[0], p[1]);
        p += 2;
      }
    }
    pc::bios_set_cursor(cursor_row, cursor_col);
    return;
  }
  for (int row = top; row <= bottom; ++row) {
    for (int col = left; col <= right; ++col) {
      if (out.video_segment == kSegmentColour) pc::retrace_wait();
      int offset = pc::cell_offset(row, col);
      pc::video_poke(offset, p[0]);
      pc::video_poke(offset + 1, p[1]);
      p += 2;
    }
  }
}

int16_t scr_save_size(int top, int bottom, int left, int right) {
  auto rows = static_cast<int16_t>(bottom - top + 1);
  auto cols = static_cast<int16_t>(right - left + 1);
  return static_cast<int16_t>(rows * cols * 2);
}
