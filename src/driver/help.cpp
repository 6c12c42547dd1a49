// SPDX-License-Identifier: Apache-2.0
#include "driver/help.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/prompt.h"
#include "base/settings.h"
#include "base/texts.h"
#include "base/windows.h"
#include "library/index.h"
#include "library/volume.h"
#include "pc/streams.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"

namespace {

constexpr int kHelpLines = 19;
constexpr int kHelpWidth = 78;
constexpr int kLineBuffer = 1000;
constexpr char kEndOfFile = 26;  // Ctrl-Z

// The pop-up keeps a pointer to its title while it exists.
char help_title[81];

void not_found(const char* path) {
  print_labelled_name("HELP FILE NOT FOUND:", path);
  win_printf(" Press any key to continue.");
  beep();
  key_wait(KeyWait::kAcknowledge);
}

// The help stream: the file in the source path, else the member of the source library,
// positioned at its data. Null when neither can be had (the message is shown).
pc::DosFile open_help(int n, const char* path, bool path_whole) {
  // A path cut to its buffer names some other file: it is not tried.
  if (path_whole) {
    if (pc::DosFile f{pc::dos_open(path, "rt")}) return f;
  }
  const index_item* item = find_source_item(catalogue_settings.menu_help[n]);
  if (item != nullptr) {
    if (pc::DosFile f{open_member(item, "rb")}) return f;
  }
  not_found(path);
  return pc::DosFile();
}

// Up to 19 lines, each cut to the window. The text ends at the end of the file or at a
// Ctrl-Z: a member inside the library has nothing else to end it. A last line without a
// line end is not shown, since reading stops as soon as the end of the file is met.
void show_help_text(FILE* f) {
  char line[kLineBuffer] = {};
  int count = 0;
  bool eof_char = false;
  while (!std::feof(f) && !eof_char) {
    if (std::fgets(line, sizeof line, f) == nullptr || std::feof(f) || std::ferror(f)) break;
    if (line[0] == 0 || line[0] == kEndOfFile) break;
    if (count != 0) win_puts("\n");
    if (++count > kHelpLines) break;
    txt_end_at_eol(line);
    txt_detab(line);
    if (char* z = std::strchr(line, kEndOfFile)) {
      *z = 0;
      eof_char = true;
    }
    if (std::strlen(line) > kHelpWidth) line[kHelpWidth] = 0;
    win_puts(line);
  }
}

}  // namespace

void menu_help_screen(int n) {
  const CatalogueSettings& cs = catalogue_settings;
  if (n < 1 || n > cs.menu_count) return;
  int h = pop_create(4, 1, 23, 78, 2, 15, help_title);
  // Cut to the title text; the frame cuts it further to its width.
  txt_copy(help_title, (std::to_string(n) + " - " + cs.menu_opt[n]).c_str(), sizeof help_title);
  // No pop-up to be had (table full, no memory): there is nowhere to show the help.
  if (h < 0) {
    beep();
    return;
  }
  if (pop_open(h) != 0) {
    pop_destroy(h);
    beep();
    return;
  }
  char path[85];
  const bool path_whole =
      txt_copy(path, (std::string(settings().srcpath) + cs.menu_help[n]).c_str(), sizeof path);
  if (pc::DosFile f = open_help(n, path, path_whole)) {
    show_help_text(f.get());
    f.close();
    scr_printf_at(24, 26, " Press any key to continue. ");
    key_wait(KeyWait::kAcknowledge);
  }
  pop_close(h);
  pop_destroy(h);
}

void menu_help_choice() {
  const CatalogueSettings& cs = catalogue_settings;
  const int remembered = windows.current_fixed;
  if (win_select(kWinPrompt) < 0) win_open(kWinPrompt);
  win_clear(kWinPrompt);
  win_printf("\n  Help is available for menu options ");
  for (int i = 1; i <= cs.menu_count; ++i)
    if (cs.menu_help[i][0] != 0) win_printf("%s ", key_label(i).c_str());
  win_printf("\n  Press the NUMBER of the menu option you wish help for, ESC when finished.");
  for (;;) {
    const int c = key_wait(KeyWait::kDecision) & 0xFF;
    if (c == 27) break;
    // Only the option numbers; the choice is not checked against an empty help entry.
    const int number = c >= '0' && c <= '9' ? c - '0' : 0;
    if (number == 0 || number > cs.menu_count) {
      beep();
      continue;
    }
    menu_help_screen(number);
    break;
  }
  win_select(remembered);
}
