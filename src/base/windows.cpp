// SPDX-License-Identifier: Apache-2.0
#include "base/windows.h"

#include <string>

#include "base/progress.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"

// Places the installer's fixed windows on the screen and draws the title line. define_windows must
// run before title_line, which selects and clears one of those windows. The two title buffers are
// shared with other code: the existing-library dialogue, for one, copies its heading into
// dialog_title just before it opens that window.
char work_title[80];
char dialog_title[50];

namespace {
[[maybe_unused]] const bool registered = state_register({[] {
                                                           work_title[0] = 0;
                                                           dialog_title[0] = 0;
                                                         },
                                                         nullptr});
}  // namespace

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

void title_line() {
  if (settings().listing_mode == 1) return;
  win_select(kWinTitle);
  win_clear(kWinTitle);
  // Composed in the title buffer; a long version text or title is cut to it.
  std::string text = kProductWord;
  // Just one blank is added before the title: with an empty version it follows the product word,
  // otherwise the version, which joins the product word directly.
  if (progress.ver[0] == 0) text += ' ';
  text += progress.ver;
  if (progress.ver[0] != 0) text += ' ';
  text += catalogue_settings.main_title;
  char line[kTitleSize];
  txt_copy(line, text.c_str(), sizeof line);
  win_center(line);
}
