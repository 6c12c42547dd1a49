/*
 * Defines the installer's windows by number, with their positions and titles, and holds the title
 * buffers for the work and dialog windows.
 */
#include "driver/windows.h"

#include "catalogue/settings.h"
#include "screen/window.h"

// Title of the work window, at most 79 characters plus the NUL.
char work_title[80];
char dialog_title[50];

void define_windows() {
  win_define(kWinTitle, 1, 1, 1, 78, 1, 7, nullptr);
  win_define(kWinVendors, 4, 1, 15, 38, 2, 7, catalogue_settings.category_title);
  win_define(kWinPrinters, 4, 41, 15, 78, 2, 7, catalogue_settings.item_title);
  win_define(kWinPrompt, 20, 1, 23, 78, 1, 7, nullptr);
  win_define(kWinInfo, 17, 0, 18, 79, 0, 7, nullptr);
  win_define(kWinMenu, 4, 1, 15, 78, 2, 15, "Main Menu");
  win_define(kWinWork, 4, 1, 23, 78, 2, 15, work_title);
  win_define(kWinDialog, 7, 5, 17, 75, 2, 15, dialog_title);
}
