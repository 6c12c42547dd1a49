#include "driver/menu.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "catalogue/settings.h"
#include "driver/helpers.h"
#include "driver/settings.h"
#include "driver/windows.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"

void title_line() {
  if (run.listing_mode == 1) return;
  win_select(kWinTitle);
  win_clear(kWinTitle);
  // Composed in the title buffer; a long version text or title is cut to it.
  std::string text = kProductWord;
  if (run.ver[0] == 0) text += ' ';
  text += run.ver;
  if (run.ver[0] != 0) text += ' ';
  text += catalogue_settings.main_title;
  char line[kTitleSize];
  txt_copy(line, text.c_str(), sizeof line);
  win_center(line);
}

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
  bool shown = h > 0 && pop_open(h) == 0;
  if (!shown) {
    // No pop-up to be had: ask in the prompt strip instead.
    if (h > 0) pop_destroy(h);
    h = 0;
    win_select(kWinPrompt);
    win_clear(kWinPrompt);
  }
  win_printf("%s", shown ? "\n\n\n\n" : "");
  win_printf(" You have %d %s marked, and no library has been installed.\n", marked, word);
  win_printf("\n");
  win_printf("    Press %c%c[Q]%c%c to Quit, any other key for return to menu.", 248, 112, 248, 7);
  tone(20000, 6);
  int c = std::toupper(key_wait() & 0xFF);
  if (h > 0) {
    pop_close(h);
    pop_destroy(h);
  }
  return c;
}
