// SPDX-License-Identifier: Apache-2.0
// Overlapping framed text windows: nine fixed windows and up to 255 pop-ups.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

// Closed, open, or open and the current window of its family (the one output goes to).
enum class WinState : int16_t { kClosed = 0, kOpen = 1, kCurrent = 2 };

struct WindowRec {
  int16_t id = 0;  // 0: not defined
  WinState state = WinState::kClosed;
  int16_t top = 0, left = 0, bottom = 0, right = 0;  // interior
  int16_t border = 0;                                // 0 none, 1 single, 2 double, 3 blank
  int16_t frame_attr = 0;
  int16_t otop = 0, oleft = 0, obottom = 0, oright = 0;  // outer rectangle
  int16_t contents_saved = 0;
  std::unique_ptr<uint8_t[]> curstg;  // the window's own contents while not current
  std::unique_ptr<uint8_t[]> oldstg;  // the screen beneath, taken at opening
  // What the save buffers cannot hold: the characters of their host cells (pc/video.h), cell
  // by cell; empty when there were none.
  std::u32string curhost, oldhost;
  const char* title = nullptr;
  int16_t save_size = 0;
  int16_t cursor_row = 0, cursor_col = 0;
};

constexpr int kFixedWindows = 10;  // records 0-9, 0 never defined
constexpr int kPopupHandles = 255;

struct WindowState {
  WindowRec fixed[kFixedWindows];
  int16_t current_fixed = 0;
  std::array<std::unique_ptr<WindowRec>, kPopupHandles + 1> popups;  // by handle 1-255
  int16_t current_popup = 0;
  uint8_t box_chars[8] = {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD, 0xB9, 0xCC};
};

extern WindowState windows;

// Release every buffer and pop-up record and start afresh (tests).
void windows_reset();

// Fixed windows
void win_define(int n, int top, int left, int bottom, int right, int border, int frame_attr,
                const char* title);
int win_open(int n);
int win_select(int n);
void win_deselect();
void win_close(int n);
void win_close_all();
int win_clear(int n);
void win_set_box_attr(int n, int attr, int apply);
const WindowRec& win_record(int n);

// Pop-up windows
int pop_create(int top, int left, int bottom, int right, int border, int frame_attr,
               const char* title);
int pop_open(int h);
int pop_select(int h);
int pop_deselect();
int pop_clear(int h);
void pop_close(int h);
int pop_destroy(int h);

// Machinery
void region_set(int top, int left, int bottom, int right);
void box_style(int n);
int box_style_get();
void box_draw(int top, int left, int bottom, int right);
void box_title(int row, int col, const char* title);
void scr_save(uint8_t* buffer, int top, int bottom, int left, int right);
void scr_restore(const uint8_t* buffer, int top, int bottom, int left, int right);
int16_t scr_save_size(int top, int bottom, int left, int right);
