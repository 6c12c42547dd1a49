/*
 * Keeps the text screen as an array of character and attribute bytes, with a parallel array
 * holding one mark per cell. Pokes, cell runs and the BIOS services change the bytes, and the
 * marks must follow each change of character or place, because video_marked_lines uses them to
 * pick out the text. Code that writes the bytes directly, past video_poke, has to advance the
 * generation itself.
 */
#include "pc/video.h"

#include <algorithm>
#include <cstring>

namespace pc {

Video video;

namespace {
// One byte per cell: 1 while it holds text that window output wrote.
uint8_t marks[kRows * kCols];
}  // namespace

void video_reset() {
  std::memset(marks, 0, sizeof marks);
  for (int i = 0; i < kVideoBytes; i += 2) {
    video.mem[i] = ' ';
    video.mem[i + 1] = 7;
  }
  video.mode = 3;
  video.cursor_row = 0;
  video.cursor_col = 0;
  // Advanced rather than zeroed, so the count differs from the one before the reset.
  ++video.generation;
}

namespace {
// Blanks the screen during static initialization; video and marks are defined above it in this
// file, so they are ready by then.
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

// Writing an equal value changes nothing, not even the generation. Offset 162 (row 1, column 1) is
// a character and can clear marks[81]; offset 163 is its attribute and leaves the mark alone.
void video_poke(int offset, uint8_t value) {
  if (offset < 0 || offset >= kVideoBytes) return;
  if (video.mem[offset] != value) {
    // Text that is overwritten is no longer there; a window restoring its own cells keeps
    // them.
    if ((offset & 1) == 0) marks[offset >> 1] = 0;
    video.mem[offset] = value;
    ++video.generation;
  }
}

void video_put_cells(int offset, const char* text, size_t n, uint8_t attr, bool mark) {
  if (offset < 0 || offset >= kVideoBytes) return;
  // Whole cells left before the end of the screen: offset 3996 leaves room for 2. A run that
  // passes column 79 goes on in the next row, so callers limit n to stay in one.
  const size_t fit = static_cast<size_t>(kVideoBytes - offset) / 2;
  if (n > fit) n = fit;
  uint8_t* cell = video.mem + offset;
  uint8_t* cell_mark = &marks[offset >> 1];
  unsigned changed = 0;
  for (size_t i = 0; i < n; ++i, cell += 2, ++cell_mark) {
    const auto ch = static_cast<uint8_t>(text[i]);
    // As video_poke and video_mark_text leave it: marked text, or an overwritten cell that
    // is no longer the text it was.
    if (mark) {
      *cell_mark = 1;
    } else if (cell[0] != ch) {
      *cell_mark = 0;
    }
    // Gathers any difference in character or attribute, so the whole run advances the generation
    // at most once.
    changed |= static_cast<unsigned>(cell[0] ^ ch) | static_cast<unsigned>(cell[1] ^ attr);
    cell[0] = ch;
    cell[1] = attr;
  }
  if (changed != 0) ++video.generation;
}

void bios_set_cursor(int row, int col) {
  // The position is stored unchecked, since a row past the screen hides the cursor; the cell
  // services test it before they touch memory.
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
  // A changed character loses its mark here, so a caller that wants the cell marked does so
  // afterwards.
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
  // False when nothing is left, as with top 30 against a bottom clipped to 24, or when the corners
  // are reversed.
  return top <= bottom && left <= right;
}

// Needs clipped columns, both inclusive. The generation is left to the scroll services, which
// advance it once for the whole rectangle.
void blank_row(int row, int left, int right, uint8_t fill) {
  std::memset(&marks[row * kCols + left], 0, static_cast<size_t>(right - left + 1));
  for (int c = left; c <= right; ++c) {
    video.mem[cell_offset(row, c)] = ' ';
    video.mem[cell_offset(row, c) + 1] = fill;
  }
}

// Whole rows at a time: window output scrolls at every line it prints.
void copy_row(int to, int from, int left, int right) {
  std::memmove(&video.mem[cell_offset(to, left)], &video.mem[cell_offset(from, left)],
               static_cast<size_t>(right - left + 1) * 2);
  std::memmove(&marks[to * kCols + left], &marks[from * kCols + left],
               static_cast<size_t>(right - left + 1));
}
}  // namespace

void video_mark_text(int row, int col) {
  if (on_screen(row, col)) marks[row * kCols + col] = 1;
}

void video_clear_marks() {
  std::memset(marks, 0, sizeof marks);
}

std::vector<std::string> video_marked_lines() {
  std::vector<std::string> lines;
  for (int r = 0; r < kRows; ++r) {
    const uint8_t* m = &marks[r * kCols];
    int first = 0, last = kCols - 1;
    while (first < kCols && m[first] == 0) ++first;
    // Also guards the next search, which would run off the front of a row without marks.
    if (first == kCols) continue;
    while (m[last] == 0) --last;
    std::string line;
    // Unmarked cells in between are taken too: marks at columns 5 and 9 give the five characters 5
    // to 9.
    for (int c = first; c <= last; ++c) line += static_cast<char>(video.mem[cell_offset(r, c)]);
    // Blanks, the NUL cell and 0xFF all show as a blank.
    size_t end = line.find_last_not_of(std::string(" \0\xFF", 3));
    if (end == std::string::npos) continue;
    line.resize(end + 1);
    lines.push_back(line);
  }
  return lines;
}

void bios_scroll_up(int lines, uint8_t fill, int top, int left, int bottom, int right) {
  if (!clip(top, left, bottom, right)) return;
  int height = bottom - top + 1;
  // Clearing is a scroll by the full height: the copy loop then has no rows and blank_row fills
  // them all.
  if (lines <= 0 || lines >= height) lines = height;
  // Goes downwards so that each row is read before it is overwritten. With rows 5 to 9 and 2
  // lines, rows 7, 8, 9 move to 5, 6, 7, then 8 and 9 are blanked.
  for (int r = top; r + lines <= bottom; ++r) copy_row(r, r + lines, left, right);
  for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(r, left, right, fill);
  ++video.generation;
}

void bios_scroll_down(int lines, uint8_t fill, int top, int left, int bottom, int right) {
  if (!clip(top, left, bottom, right)) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  // The mirror case goes upwards from the bottom for the same reason: rows 7, 6, 5 move to 9, 8,
  // 7.
  for (int r = bottom; r - lines >= top; --r) copy_row(r, r - lines, left, right);
  for (int r = top; r < top + lines; ++r) blank_row(r, left, right, fill);
  ++video.generation;
}

}  // namespace pc
