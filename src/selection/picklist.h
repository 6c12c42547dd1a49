// SPDX-License-Identifier: Apache-2.0
// The vendor and printer pick lists of main menu option 1: vendors in window 2, the
// highlighted vendor's printers in window 3, key help in window 4 and the highlighted
// printer's info message below (window 5).
#pragma once
#include <cstdint>

struct vendor_rec;

constexpr int kFindTextMax = 99;   // as long as a name
constexpr int kFindCellsMax = 40;  // a list's frame line

// What survives from one use of option 1 to the next, so that the vendor list reopens
// where the user left it. The highlighted entries are the catalogue's current_vendor and
// current_printer.
struct PickLists {
  vendor_rec* first_shown_vendor = nullptr;  // on window 2's top line; null before first use
  int16_t vendor_bar_row = 0;                // screen rows of the two highlight bars
  int16_t printer_bar_row = 0;
  // The debug file name in the title line's lower frame: how many cells the last one
  // covered, and the frame's cells there before any name was shown.
  int16_t file_name_cells = 0;
  bool frame_saved = false;
  uint8_t frame_char[12] = {};
  uint8_t frame_attr[12] = {};
  // Typing to find: the text typed so far in the active list, when its last key came, and
  // the cells of the list's bottom frame line that showing it covers.
  char find_text[kFindTextMax + 1] = {};
  int16_t find_length = 0;
  uint32_t find_ticks = 0;
  int16_t find_window = 0;  // the list whose frame shows the text; 0 none
  int16_t find_cells = 0;
  uint8_t find_char[kFindCellsMax] = {};
  uint8_t find_attr[kFindCellsMax] = {};
};

extern PickLists pick_lists;

constexpr char kUpdateTag[] = " (UPDATE)";

// Windows 2 and 3 are open and clear; the caller closes them afterwards.
void vendor_pick_list();

// Main menu option 1: opens windows 2 and 3, runs the pick lists and closes them again.
void mark_in_pick_lists();
