// SPDX-License-Identifier: Apache-2.0
// The PC's text screen: 80 x 25 cells of (character, attribute) bytes laid out as in
// video memory, the BIOS video mode byte and the BIOS video services over the same cells.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

constexpr int kRows = 25;
constexpr int kCols = 80;
constexpr int kVideoBytes = kRows * kCols * 2;

struct Video {
  // Cell (row, column) is at byte row * 160 + column * 2: character, then attribute.
  uint8_t mem[kVideoBytes];
  uint8_t mode = 3;  // BIOS data area 0040:0049
  // Hardware cursor of page 0; a row of 25 or more hides it.
  int cursor_row = 0;
  int cursor_col = 0;
  // Bumped by every write, so a console knows whether there is anything to show.
  uint32_t generation = 0;
  // Host cells: a cell that shows a character of the host's text (a path as typed) that
  // code page 437 lacks holds the byte '?', which is what a reader of the bytes alone sees,
  // and the character here, for whatever can show it (a terminal, the log, the screens
  // file); 0 for every other cell. host_cells is set once there has been one.
  char32_t host[kRows * kCols] = {};
  bool host_cells = false;
};

extern Video video;

// Blank screen (blank, attribute 7), mode 3, cursor at the top left.
void video_reset();

// Direct video memory access by byte offset (row * 160 + column * 2). Offsets outside the
// 4000 bytes are ignored on write and read as 0, so a stray position never touches memory
// it does not own.
uint8_t video_peek(int offset);
void video_poke(int offset, uint8_t value);
inline int cell_offset(int row, int col) {
  return row * 160 + col * 2;
}
// n cells from the offset on, each a character of the text in the attribute; as n pokes of
// each (and, with mark, video_mark_text of each), but a cell that would lie outside the
// screen is not written.
void video_put_cells(int offset, const char* text, size_t n, uint8_t attr, bool mark);

// Makes the cell, which holds the '?' that stands for it, a host cell of the character (see
// Video::host). Writing the cell's character byte in any other way ends it; scrolls move it
// with the cell.
void video_host_cell(int row, int col, char32_t u);
inline char32_t video_host_char(const Video& v, int row, int col) {
  return v.host_cells ? v.host[row * kCols + col] : 0;
}

// Text marks: the cells that window output wrote since the marks were last cleared, so that a
// run without a terminal can write out what the screen of a key wait says. A cell written
// any other way (a frame, a restored save buffer) loses its mark; scrolls move the marks
// with the cells, and a cleared rectangle has none.
void video_mark_text(int row, int col);
void video_clear_marks();
// The marked text, one entry for each row that holds some, in the order the rows got it:
// the cells (PC characters) from the row's first marked cell to its last, a cell between
// them that holds no text shown as a blank, trailing blanks dropped; rows left blank are
// left out.
std::vector<std::string> video_marked_lines();
// Where marked text goes that is about to leave the screen unsaid: a row scrolled out of its
// rectangle or cleared, text overwritten by anything but window output (a frame, a window
// restoring what lay beneath). The row's marked text, as video_marked_lines gives it, is
// handed over and its marks cleared, so that a run without a terminal logs every line that
// was shown, once. host is null, or holds for each character of the line the character of a
// host cell, 0 for any other (see Video::host). None (nullptr) by default.
using TextSink = void (*)(const char* pc_line, size_t length, const char32_t* host);
void video_set_text_sink(TextSink sink);
// Hands every row's marked text to the sink, in the order the rows got it, and clears the
// marks: what the screen says now, said before whatever comes next.
void video_say_marked();
// Window output wrapped a line: its text on the row goes on in the next row (marked
// when the text there is written, the region scrolled or not). The rows of such a line
// are one entry of video_marked_lines and are handed to the sink once, whole, when its last
// row goes (the blanks where the window broke it kept).
void video_mark_wraps(int row);
void video_mark_continued(int row);
// Hands over the rows of a wrapped line said so far whose last row has not gone yet (the
// run ends).
void video_say_held();

// The colour adapter's retrace wait; nothing flickers on a modern display.
inline void retrace_wait() {}

// INT 10h, page 0.
void bios_set_cursor(int row, int col);           // service 2
void bios_get_cursor(int* row, int* col);         // service 3
void bios_read_cell(uint8_t* ch, uint8_t* attr);  // service 8, at the cursor
void bios_write_cell(uint8_t ch, uint8_t attr);   // service 9, count 1
// Services 6 and 7: scroll the rectangle up/down by lines (0 clears it), filling with
// blanks of attribute fill.
void bios_scroll_up(int lines, uint8_t fill, int top, int left, int bottom, int right);
void bios_scroll_down(int lines, uint8_t fill, int top, int left, int bottom, int right);

}  // namespace pc
