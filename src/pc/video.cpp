#include "pc/video.h"

#include <algorithm>
#include <cstring>

namespace pc {

Video video;

void video_reset() {
  for (int i = 0; i < kVideoBytes; i += 2) {
    video.mem[i] = ' ';
    video.mem[i + 1] = 7;
  }
  video.mode = 3;
  video.cursor_row = 0;
  video.cursor_col = 0;
  ++video.generation;
}

namespace {
struct Init {
  Init() { video_reset(); }
} init;

bool on_screen(int row, int col) {
  return row >= 0 && row < kRows && col >= 0 && col < kCols;
}
}  // namespace

uint8_t video_peek(int offset) {
  if (offset < 0 || offset >= kVideoBytes) return 0;
  return video.mem[offset];
}

void video_poke(int offset, uint8_t value) {
  if (offset < 0 || offset >= kVideoBytes) return;
  if (video.mem[offset] != value) {
    video.mem[offset] = value;
    ++video.generation;
  }
}

void video_put_cells(int offset, const char* text, size_t n, uint8_t attr) {
  if (offset < 0 || offset >= kVideoBytes) return;
  const size_t fit = static_cast<size_t>(kVideoBytes - offset) / 2;
  if (n > fit) n = fit;
  uint8_t* cell = video.mem + offset;
  unsigned changed = 0;
  for (size_t i = 0; i < n; ++i, cell += 2) {
    const auto ch = static_cast<uint8_t>(text[i]);
    changed |= static_cast<unsigned>(cell[0] ^ ch) | static_cast<unsigned>(cell[1] ^ attr);
    cell[0] = ch;
    cell[1] = attr;
  }
  if (changed != 0) ++video.generation;
}

void bios_set_cursor(int row, int col) {
  if (video.cursor_row != row || video.cursor_col != col) ++video.generation;
  video.cursor_row = row;
  video.cursor_col = col;
}

void bios_get_cursor(int* row, int* col) {
  *row = video.cursor_row;
  *col = video.cursor_col;
}

void bios_read_cell(uint8_t* ch, uint8_t* attr) {
  if (!on_screen(video.cursor_row, video.cursor_col)) {
    *ch = 0;
    *attr = 0;
    return;
  }
  int off = cell_offset(video.cursor_row, video.cursor_col);
  *ch = video.mem[off];
  *attr = video.mem[off + 1];
}

void bios_write_cell(uint8_t ch, uint8_t attr) {
  if (!on_screen(video.cursor_row, video.cursor_col)) return;
  int off = cell_offset(video.cursor_row, video.cursor_col);
  video_poke(off, ch);
  video_poke(off + 1, attr);
}

namespace {
// The rectangle as the BIOS takes it: clipped to the screen, corners in order.
bool clip(int& top, int& left, int& bottom, int& right) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kCols - 1);
  return top <= bottom && left <= right;
}

void blank_row(int row, int left, int right, uint8_t fill) {
  for (int c = left; c <= right; ++c) {
    video.mem[cell_offset(row, c)] = ' ';
    video.mem[cell_offset(row, c) + 1] = fill;
  }
}

// Whole rows at a time: window output scrolls at every line it prints.
void copy_row(int to, int from, int left, int right) {
  std::memmove(&video.mem[cell_offset(to, left)], &video.mem[cell_offset(from, left)],
               static_cast<size_t>(right - left + 1) * 2);
}
}  // namespace

void bios_scroll_up(int lines, uint8_t fill, int top, int left, int bottom, int right) {
  if (!clip(top, left, bottom, right)) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  for (int r = top; r + lines <= bottom; ++r) copy_row(r, r + lines, left, right);
  for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(r, left, right, fill);
  ++video.generation;
}

void bios_scroll_down(int lines, uint8_t fill, int top, int left, int bottom, int right) {
  if (!clip(top, left, bottom, right)) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  for (int r = bottom; r - lines >= top; --r) copy_row(r, r - lines, left, right);
  for (int r = top; r < top + lines; ++r) blank_row(r, left, right, fill);
  ++video.generation;
}

}  // namespace pc
