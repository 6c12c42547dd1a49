// SPDX-License-Identifier: Apache-2.0
#include "driver/menu.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "base/outcome.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/texts.h"
#include "base/windows.h"
#include "builder/filelist.h"
#include "builder/writer.h"
#include "driver/help.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"
#include "selection/marking.h"
#include "selection/picklist.h"
#include "selection/selected.h"

namespace {
// Draws the main menu, runs its key loop and asks for a second key before leaving with printers
// marked and no library to hold them. menu_draw opens the menu window and has to run before
// menu_loop, which closes that window on the way out. The loop turns each key into a choice, and
// only a choice still equal to ESC at the end of a pass stops it.
constexpr int kChoiceEsc = 27;
// F1 is recognised by its full key code, not its low byte, so the switch needs a separate value
// for it.
constexpr int kChoiceHelp = 241;
}  // namespace

void menu_draw() {
  const WindowRec& w = win_record(kWinMenu);
  int top = w.top, left = w.left;
  win_open(kWinMenu);
  win_clear(kWinMenu);
  const CatalogueSettings& cs = catalogue_settings;
  scr_printf_at(top + 1, left + 5, "     %s", cs.menu_opt[0]);
  scr_printf_at(top + 2, left + 5, " ");
  scr_printf_at(top + 3, left + 5, " 1 - %s", cs.menu_opt[1]);
  scr_printf_at(top + 4, left + 5, " 2 - %s", cs.menu_opt[2]);
  scr_printf_at(top + 5, left + 5, " 3 - %s", cs.menu_opt[3]);
  scr_printf_at(top + 6, left + 5, "%s", "");
  scr_printf_at(top + 7, left + 3, " ESC - %s", cs.esc_msg);
}

int exit_double_check(int marked) {
  const char* word = marked > 1 ? "drivers" : "driver";
  int h = pop_create(4, 1, 15, 78, 2, 15, "Exit request double-check");
  // Both a handle above 0 and a zero result from pop_open are needed before the pop-up counts as
  // shown.
  bool shown = h > 0 && pop_open(h) == 0;
  if (!shown) {
    // No pop-up to be had: ask in the prompt strip instead.
    if (h > 0) pop_destroy(h);
    // Zero marks the handle as gone, so the clean-up after the key does not destroy it a second
    // time.
    h = 0;
    win_select(kWinPrompt);
    win_clear(kWinPrompt);
  }
  win_printf("%s", shown ? "\n\n\n\n" : "");
  win_printf(" You have %d %s marked, and no library has been installed.\n", marked, word);
  win_printf("\n");
  win_printf("    Press %s to Quit, any other key for return to menu.", key_label("Q").c_str());
  tone(20000, 6);
  // The mask keeps the value within the 0 to 255 that toupper accepts; 'q' (0x71) comes back as
  // 'Q' (0x51).
  int c = std::toupper(key_wait(KeyWait::kDecision) & 0xFF);
  if (h > 0) {
    pop_close(h);
    pop_destroy(h);
  }
  return c;
}

void menu_loop() {
  int choice = 0;
  while (choice != kChoiceEsc) {
    win_select(kWinPrompt);
    win_clear(kWinPrompt);
    win_printf("\n  Press ");
    for (int i = 1; i <= catalogue_settings.menu_count; ++i)
      if (catalogue_settings.menu_opt[i][0]) win_printf("%s ", key_label(i).c_str());
    win_printf("to continue, or ESC to exit.\n");
    win_printf("  Help is available by pressing %s", key_label("F1").c_str());
    win_select(kWinMenu);
    uint16_t key = key_wait(KeyWait::kDecision);
    choice = key == kKeyF1 ? kChoiceHelp : (key & 0xFF);
    switch (choice) {
      case kChoiceEsc: {
        int marked = count_marked();
        // A library that was found up to date holds what is marked, as one written would.
        if (marked == 0 || outcome.status == ExitCode::kLibraryWritten ||
            !outcome.up_to_date.empty()) {
          // The break leaves only the switch; choice is still ESC, and that ends the loop.
          win_close(kWinMenu);
          break;
        }
        win_clear(kWinPrompt);
        // Only Q leaves; any other answer, ESC included, shows the menu again.
        if (exit_double_check(marked) == 'Q') {
          win_close(kWinMenu);
        } else {
          // Without this reset the loop condition would see ESC and leave despite the answer.
          choice = 0;
        }
        break;
      }
      case '1':
        mark_in_pick_lists();
        break;
      case '2':
        show_selected();
        break;
      case '3':
        install_selected();
        break;
      case kChoiceHelp:
        menu_help_choice();
        break;
      default:
        beep();
        break;
    }
  }
}
