// SPDX-License-Identifier: Apache-2.0
// The info-message strip: the message of the highlighted printer below the pick lists
// (window 5), cut to at most 8 rows, and the whole message in a large window on F1.
#pragma once
#include <cstdint>

struct InfoDisplay {
  int16_t info_shown = 0;        // message in the strip now; 0 none
  int16_t info_too_large = 0;    // 1 when that message needs more than 8 lines: F1 works
  int16_t info_full_number = 0;  // the last message that was too large; the one F1 shows
};

extern InfoDisplay info_display;

// Strip geometry: 2 rows, grown to a message's line count up to 8.
constexpr int kInfoStripTop = 17;
constexpr int kInfoStripRows = 2;
constexpr int kInfoStripMaxRows = 8;

// Show message number in the strip; 0 closes the strip. Nothing happens when that number
// is shown already.
void show_info_message(int16_t number);
// The message info_full_number whole, until a key; then the strip again.
void view_info_message();
