// SPDX-License-Identifier: Apache-2.0
// Window text output: formatted output into the text region with in-band attribute
// escapes, clipped and centred lines, output at fixed positions, attribute painting.
#pragma once
#include <cstdint>
#include <string>

constexpr uint8_t kAttrEscape = 0xF8;  // next byte is the new current attribute
constexpr uint8_t kBlankToEol = 0xFF;  // blank the rest of the line
constexpr uint8_t kAttrNormal = 7;
constexpr uint8_t kAttrBright = 15;
constexpr uint8_t kAttrReverse = 112;
constexpr uint8_t kAttrBlinkBright = 143;

constexpr int kPrintBufferSize = 2000;

struct OutputState {
  int16_t top = 0, left = 0, bottom = 24, right = 79;  // text region, inclusive
  int16_t row = 0, col = 0;                            // output position
  uint8_t attr = kAttrNormal;                          // current attribute
  bool wrap = true;
  bool scroll = true;
  uint16_t video_segment = 0;  // 0 until scr_detect chose it
  bool bios_output = false;    // once set, stays set
};

extern OutputState out;

// Video
void scr_detect();
int scr_needs_bios();

// Output position and hardware cursor
void cur_goto(int row, int col);
int cur_row();
int cur_col();
void cur_place(int row, int col);

// Text region
void region_full();
int region_bottom();
int region_top();
int region_left();
int region_right();
void region_clear();
void region_scroll_up();
void region_scroll_down();

// Attribute
void attr_normal();
void attr_reverse();
void attr_bright();
void attr_set(uint8_t attr);

// Writing
void win_putc(uint8_t b);
void win_putc_at(int row, int col, uint8_t b);
void win_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// What win_printf("%s", text) shows, without the formatting: for lines shown by the
// thousand, composed by their callers.
void win_print(const char* text);
void win_puts(const char* text);
// Text of the host (a path as typed, TMP) at the output position in the current attribute,
// as the user typed it: each character as the code page's where it has one, any other as a
// host cell where the terminal can show it, else '?' (pc::host_text_on_screen). Nothing in
// it acts on the screen.
void win_print_host(const char* host);
// Code-page text (a name from a file) as window output shows it literally: every byte it
// would act on instead (line ends and other controls, the attribute escape, the blanking
// byte) becomes '?'.
std::string win_literal(std::string text);
void win_center(const char* text);  // tabs show as blanks
void scr_printf_at(int row, int col, const char* format, ...) __attribute__((format(printf, 3, 4)));
void scr_puts_raw(const char* text);

// Text written by window output is marked as the message a key wait shows (pc/video's text
// marks); frames and the clock are not. scr_mark_text(false) leaves what follows unmarked
// and returns what it was; scr_puts_unmarked writes like scr_puts_raw without the mark.
bool scr_mark_text(bool on);
void scr_puts_unmarked(const char* text);

// Painting attributes and reading the screen
int row_attr(int row, uint8_t attr);
void box_attr(int top, int left, int bottom, int right, uint8_t attr);
void bar_attr(int row, int col, int count, uint8_t attr);
uint8_t scr_char_at(int row, int col);
uint8_t scr_attr_at(int row, int col);

// The screen library afresh, as at process start: the video cells, the keys waiting, the
// output state, every window and the clock positions.
void screen_reset();
