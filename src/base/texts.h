// SPDX-License-Identifier: Apache-2.0
// The texts the screens show: the product's own, and those the control file's
// dot-commands may change (titles, menu texts, prompts, messages).
#pragma once
#include <memory>
#include <string>

// The title buffer: the banner, the title line, the listing's heading.
constexpr int kTitleSize = 85;

extern const char kBanner[];       // "KORVEN Library/Driver Install v2.41\n\n"
extern const char kProductWord[];  // "KORVEN"
extern const char kVersion[];      // "2.41", the project's version

// Values the control file sets. Capacities are the characters kept; each field has room
// for its terminator.

struct CatalogueSettings {
  char main_title[80] = "LIBRARY/DRIVER INSTALLATION PROCEDURE";
  char menu_opt[4][81] = {"Options", "Mark/Unmark items to be installed.", "List selected items.",
                          "Install selected items"};
  char menu_help[4][15] = {};  // [1]..[3], stored upper case
  int menu_count = 3;
  char esc_msg[81] = "Exit to DOS";
  char category_title[50] = "Category";
  char item_title[50] = "Item";
  char disk_volname[30] = "PRINT DISK ";
  char default_driver[21] = "Printer not listed";
  std::unique_ptr<char[]> dswap_message;  // null for none
};

extern CatalogueSettings catalogue_settings;

// A key name as prompts show it: "[F1]" in reverse video, then normal again.
std::string key_label(const char* key);
std::string key_label(int number);
// The label in bright and the name in reverse video, then normal again: the line that
// names a file that is missing or cannot be used ("CONTROL FILE NOT FOUND: X.CTL"), the
// name as the host names it (for standard error).
std::string labelled_name(const char* label, const char* name);
// The same printed in the current window, the name on a line of its own when the whole
// line would not fit the window but the name would, so that a path is not broken inside.
// The name is a file as the host names it: it shows as text, as it was typed
// (pc::host_text_on_screen).
void print_labelled_name(const char* label, const char* name);
// Starts a new line in the current window when a text of length characters would not fit
// on the rest of this one but would fit on a line of its own.
void break_line_for(int length);
