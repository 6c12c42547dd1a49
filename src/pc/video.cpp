// SPDX-License-Identifier: Apache-2.0
#include "pc/video.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace pc {

Video video;

namespace {
// One byte per cell: 1 while it holds text that window output wrote.
uint8_t marks[kRows * kCols];
// When each row got the marked text it holds (a count that only goes up; 0: none), so that
// what leaves the screen is said in the order it came.
uint32_t row_since[kRows];
uint32_t mark_clock = 0;
TextSink text_sink = nullptr;
// Where window output wrapped a line: 1 in wraps where the row's line goes on in the next
// row, 1 in continues where the row's text goes on from the row above.
uint8_t wraps[kRows];
uint8_t continues[kRows];
// A wrapped line's rows said so far, held until its last row is said, so that the line is
// said once, whole.
std::string held_line;
std::u32string held_host;  // the host characters of held_line's cells (0: none)
bool held_any_host = false;

struct MarkedLine {
  std::string text;
  std::u32string host;  // one for each character of text; 0 where the cell holds none
  bool any_host = false;
};

bool blank_cell(char c) {
  return c == ' ' || c == 0 || c == '\xFF';
}

void trim_end(std::string* line) {
  size_t n = line->size();
  while (n > 0 && blank_cell((*line)[n - 1])) --n;
  line->resize(n);
}

void clear_held() {
  held_line.clear();
  held_host.clear();
  held_any_host = false;
}

void say_held() {
  trim_end(&held_line);
  held_host.resize(held_line.size());
  if (!held_line.empty())
    text_sink(held_line.data(), held_line.size(), held_any_host ? held_host.data() : nullptr);
  clear_held();
}

void row_marked(int row) {
  if (row_since[row] == 0) row_since[row] = ++mark_clock;
}

bool row_has_marks(int row) {
  return std::memchr(&marks[row * kCols], 1, kCols) != nullptr;
}

// The marked text of a row between two columns, into line (room for a row and a NUL):
// from its first marked cell to its last, a cell between them that holds no text (a frame)
// as a blank, trailing blanks dropped unless trim is false; its length, 0 when there is
// none. With host (room for a row), the host cells' characters, one for each character of
// the line; *any_host says whether there is one.
size_t marked_text(int row, int left, int right, char* line, bool trim = true,
                   char32_t* host = nullptr, bool* any_host = nullptr) {
  const uint8_t* m = &marks[row * kCols];
  int first = left, last = right;
  while (first <= right && m[first] == 0) ++first;
  if (first > right) return 0;
  while (m[last] == 0) --last;
  size_t n = 0;
  for (int c = first; c <= last; ++c)
    line[n++] = m[c] != 0 ? static_cast<char>(video.mem[cell_offset(row, c)]) : ' ';
  // Blanks, the NUL cell and 0xFF all show as a blank.
  while (trim && n > 0 && blank_cell(line[n - 1])) --n;
  line[n] = 0;
  if (host != nullptr) {
    *any_host = false;
    for (size_t i = 0; i < n; ++i) {
      const int c = first + static_cast<int>(i);
      host[i] = m[c] != 0 ? video_host_char(video, row, c) : 0;
      *any_host = *any_host || host[i] != 0;
    }
  }
  return n;
}

// The row whose marked text came first; -1 when none has any.
int first_marked_row() {
  int first = -1;
  for (int r = 0; r < kRows; ++r)
    if (row_since[r] != 0 && (first < 0 || row_since[r] < row_since[first])) first = r;
  return first;
}

void say_text(int row, const char* line, size_t n, bool more, const char32_t* host) {
  if (continues[row] == 0) say_held();
  held_line.append(line, n);
  if (host != nullptr) {
    held_host.append(host, n);
    held_any_host = true;
  } else {
    held_host.append(n, char32_t{0});
  }
  if (!more) say_held();
}

void say_row(int row, int left, int right) {
  char line[kCols + 1];
  char32_t host[kCols];
  bool any_host = false;
  const bool more = wraps[row] != 0;
  // The blanks where the window broke the line are part of it.
  const size_t n = marked_text(row, left, right, line, !more, host, &any_host);
  std::memset(&marks[row * kCols + left], 0, static_cast<size_t>(right - left + 1));
  if (!row_has_marks(row)) row_since[row] = 0;
  if (n > 0) say_text(row, line, n, more, any_host ? host : nullptr);
}

// The rows with marked text, in the order they got it.
void rows_in_order(int order[kRows]) {
  for (int r = 0; r < kRows; ++r) order[r] = r;
  std::stable_sort(order, order + kRows, [](int a, int b) { return row_since[a] < row_since[b]; });
}

// The row's text between the columns is going: said first, when anyone listens, after
// every row whose text came before it, so that the log reads in the order of the screen.
void say_going(int row, int left, int right) {
  if (text_sink == nullptr || row_since[row] == 0) return;
  for (;;) {
    int earliest = -1;
    for (int r = 0; r < kRows; ++r) {
      if (r == row || row_since[r] == 0 || row_since[r] >= row_since[row]) continue;
      if (earliest < 0 || row_since[r] < row_since[earliest]) earliest = r;
    }
    if (earliest < 0) break;
    say_row(earliest, 0, kCols - 1);
  }
  say_row(row, left, right);
}
}  // namespace

void video_reset() {
  std::memset(video.host, 0, sizeof video.host);
  video.host_cells = false;
  std::memset(marks, 0, sizeof marks);
  std::memset(row_since, 0, sizeof row_since);
  std::memset(wraps, 0, sizeof wraps);
  std::memset(continues, 0, sizeof continues);
  clear_held();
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

void video_poke(int offset, uint8_t value) {
  if (offset < 0 || offset >= kVideoBytes) return;
  if (video.mem[offset] != value) {
    // Text that is overwritten is no longer there; a window restoring its own cells keeps
    // them.
    if ((offset & 1) == 0 && marks[offset >> 1] != 0) {
      say_going(offset / 160, 0, kCols - 1);
      marks[offset >> 1] = 0;
    }
    video.mem[offset] = value;
    ++video.generation;
  }
  if ((offset & 1) == 0 && video.host_cells) video.host[offset >> 1] = 0;
}

void video_put_cells(int offset, const char* text, size_t n, uint8_t attr, bool mark) {
  if (offset < 0 || offset >= kVideoBytes) return;
  const size_t fit = static_cast<size_t>(kVideoBytes - offset) / 2;
  if (n > fit) n = fit;
  if (n == 0) return;
  const int first_row = offset / 160;
  const int last_row = (offset + static_cast<int>(n) * 2 - 2) / 160;
  uint8_t* cell_mark = &marks[offset >> 1];
  if (mark) {
    for (int r = first_row; r <= last_row; ++r) row_marked(r);
    std::memset(cell_mark, 1, n);
  } else if (text_sink != nullptr) {
    // Text overwritten by anything but window output leaves the screen: said first.
    for (size_t i = 0; i < n; ++i) {
      if (cell_mark[i] == 0 || video.mem[offset + 2 * i] == static_cast<uint8_t>(text[i])) continue;
      const int row = ((offset >> 1) + static_cast<int>(i)) / kCols;
      say_going(row, 0, kCols - 1);
      i = static_cast<size_t>((row + 1) * kCols - (offset >> 1)) - 1;  // on to the next row
    }
  }
  if (video.host_cells)
    std::fill(&video.host[offset >> 1], &video.host[(offset >> 1) + n], char32_t{0});
  uint8_t* cell = video.mem + offset;
  unsigned changed = 0;
  for (size_t i = 0; i < n; ++i, cell += 2) {
    const auto ch = static_cast<uint8_t>(text[i]);
    // As video_poke leaves it: an overwritten cell that is no longer the text it was.
    if (!mark && cell[0] != ch) cell_mark[i] = 0;
    changed |= static_cast<unsigned>(cell[0] ^ ch) | static_cast<unsigned>(cell[1] ^ attr);
    cell[0] = ch;
    cell[1] = attr;
  }
  if (changed != 0) ++video.generation;
}

void video_host_cell(int row, int col, char32_t u) {
  if (!on_screen(row, col) || video.mem[cell_offset(row, col)] != '?') return;
  video.host_cells = true;
  video.host[row * kCols + col] = u;
  ++video.generation;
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

void blank_row(int row, int left, int right, uint8_t fill) {
  std::memset(&marks[row * kCols + left], 0, static_cast<size_t>(right - left + 1));
  if (video.host_cells)
    std::fill(&video.host[row * kCols + left], &video.host[row * kCols + right + 1], char32_t{0});
  wraps[row] = 0;
  continues[row] = 0;
  if (row_since[row] != 0 && !row_has_marks(row)) row_since[row] = 0;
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
  if (video.host_cells)
    std::memmove(&video.host[to * kCols + left], &video.host[from * kCols + left],
                 static_cast<size_t>(right - left + 1) * sizeof(char32_t));
  row_since[to] = row_since[from];
  wraps[to] = wraps[from];
  continues[to] = continues[from];
}
}  // namespace

void video_mark_text(int row, int col) {
  if (!on_screen(row, col)) return;
  marks[row * kCols + col] = 1;
  row_marked(row);
}

void video_mark_wraps(int row) {
  if (row >= 0 && row < kRows) wraps[row] = 1;
}

void video_mark_continued(int row) {
  if (row >= 0 && row < kRows) continues[row] = 1;
}

void video_clear_marks() {
  std::memset(marks, 0, sizeof marks);
  std::memset(row_since, 0, sizeof row_since);
  std::memset(wraps, 0, sizeof wraps);
  std::memset(continues, 0, sizeof continues);
  clear_held();
}

namespace {
// The marked text of the screen as lines, in the order the rows got it, a wrapped line's
// rows joined, with the host characters of its cells.
std::vector<MarkedLine> marked_lines() {
  int order[kRows];
  rows_in_order(order);
  std::vector<MarkedLine> lines;
  char line[kCols + 1];
  char32_t host[kCols];
  int last = -1;  // the row of the last entry
  for (int r : order) {
    if (row_since[r] == 0) continue;
    bool any_host = false;
    const size_t n = marked_text(r, 0, kCols - 1, line, false, host, &any_host);
    if (n == 0) continue;
    const bool joined = last == r - 1 && wraps[last] != 0 && continues[r] != 0;
    last = r;
    if (!joined || lines.empty()) lines.emplace_back();
    MarkedLine& l = lines.back();
    l.text.append(line, n);
    l.host.append(host, n);
    l.any_host = l.any_host || any_host;
  }
  for (MarkedLine& l : lines) {
    trim_end(&l.text);
    l.host.resize(l.text.size());
  }
  return lines;
}
}  // namespace

std::vector<std::string> video_marked_lines() {
  std::vector<std::string> lines;
  for (MarkedLine& l : marked_lines()) lines.push_back(std::move(l.text));
  return lines;
}

void video_set_text_sink(TextSink sink) {
  text_sink = sink;
}

void video_say_marked() {
  if (text_sink != nullptr) {
    std::vector<MarkedLine> lines = marked_lines();
    // A line whose first rows have left the screen already ends here.
    const int first = first_marked_row();
    if (!held_line.empty() && !lines.empty() && first >= 0 && continues[first] != 0) {
      lines.front().text.insert(0, held_line);
      lines.front().host.insert(0, held_host);
      lines.front().any_host = lines.front().any_host || held_any_host;
      clear_held();
    }
    say_held();
    for (const MarkedLine& line : lines)
      text_sink(line.text.data(), line.text.size(), line.any_host ? line.host.data() : nullptr);
  }
  video_clear_marks();
}

void video_say_held() {
  if (text_sink != nullptr) say_held();
  clear_held();
}

void bios_scroll_up(int lines, uint8_t fill, int top, int left, int bottom, int right) {
  if (!clip(top, left, bottom, right)) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  for (int r = top; r < top + lines; ++r) say_going(r, left, right);
  for (int r = top; r + lines <= bottom; ++r) copy_row(r, r + lines, left, right);
  for (int r = bottom - lines + 1; r <= bottom; ++r) blank_row(r, left, right, fill);
  ++video.generation;
}

void bios_scroll_down(int lines, uint8_t fill, int top, int left, int bottom, int right) {
  if (!clip(top, left, bottom, right)) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines >= height) lines = height;
  for (int r = bottom - lines + 1; r <= bottom; ++r) say_going(r, left, right);
  for (int r = bottom; r - lines >= top; --r) copy_row(r, r - lines, left, right);
  for (int r = top; r < top + lines; ++r) blank_row(r, left, right, fill);
  ++video.generation;
}

}  // namespace pc
