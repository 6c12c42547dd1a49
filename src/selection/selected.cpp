// SPDX-License-Identifier: Apache-2.0
#include "selection/selected.h"

#include <cstdio>
#include <cstring>

#include "base/prompt.h"
#include "base/texts.h"
#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/window.h"
#include "selection/marking.h"

namespace {

constexpr char kEsc = static_cast<char>(kAttrEscape);

// A name from its attribute escape, cut to at most max characters: escape, attribute,
// then the name's bytes.
size_t put_name(char* out, const uint8_t* escape, int max) {
  size_t at = 0;
  out[at++] = kEsc;
  out[at++] = static_cast<char>(escape[1]);
  const char* name = reinterpret_cast<const char*>(escape + 2);
  for (int i = 0; i < max && name[i] != 0; ++i) {
    if (static_cast<uint8_t>(name[i]) == kAttrEscape) {
      // An escape inside the name keeps its attribute byte, or is left out.
      if (name[i + 1] == 0 || i + 1 >= max) break;
      out[at++] = name[i++];
    }
    out[at++] = name[i];
  }
  return at;
}

// " - vendor printer", both names in their own attribute (reverse video: both are
// marked), then the rest of the line blanked. Long names are cut so that the line stays
// on one row: the page prompt counts rows. The printer's name keeps what the vendor's
// leaves, but each gets at least half when both are long.
void print_selected_line(const vendor_rec* v, const printer_rec* p) {
  const WindowRec& w = win_record(kWinWork);
  // The last column stays free: output reaching it would wrap.
  const int room = w.right - w.left + 1 - 1 - 4;
  const int lv = static_cast<int>(std::strlen(v->name));
  const int lp = static_cast<int>(std::strlen(p->name));
  int keep_v = lv;
  if (lv + lp > room) {
    keep_v = room - lp > room / 2 ? room - lp : room / 2;
    if (keep_v > lv) keep_v = lv;
  }
  const int keep_p = room - keep_v;
  char line[2 * kCatNameMax + 16];
  size_t at = 0;
  std::memcpy(line, " - ", 3);
  at += 3;
  at += put_name(line + at, &v->attr_escape, keep_v);
  line[at++] = ' ';
  at += put_name(line + at, &p->attr_escape, keep_p);
  line[at] = 0;
  win_printf("%s%c%c%c\n", line, kAttrEscape, kAttrNormal, kBlankToEol);
}

// At the bottom row of the window: wait before the next line is printed over the prompt.
// False when ESC ends the list.
bool page_prompt() {
  const int col = cur_col();
  win_printf("Press [ESC] to quit, any other key to continue.%c", 255);
  cur_goto(cur_row(), col);
  return key_wait(KeyWait::kAcknowledge) != kKeyEsc;
}

void centred(const char* text) {
  char work[80];
  std::snprintf(work, sizeof work, "%s", text);
  win_center(work);
}

// Lists the marked printers; ESC at a page prompt ends it without the closing text.
void list_marked() {
  const CatalogueSettings& cs = catalogue_settings;
  catalogue.current_vendor = catalogue.vendor_list;
  const vendor_rec* v = find_marked_vendor();
  if (v == nullptr) {
    win_printf("\n\n\n\n");
    centred("Nothing has been selected.\n\n");
    centred("Press any key to continue.\n");
    key_wait(KeyWait::kAcknowledge);
    return;
  }
  win_printf("\n");
  for (; v != nullptr; v = find_marked_vendor()) {
    for (const printer_rec* p = find_first_printer(v->number);
         p != nullptr && p->vendor_number == v->number; p = p->next) {
      if (!p->is_marked()) continue;
      print_selected_line(v, p);
      if (cur_row() == region_bottom() && !page_prompt()) return;
    }
    catalogue.current_vendor = v->next;
  }
  win_printf("End of list:  If you want to add %ss, repeat step 1.\n", cs.item_title);
  win_printf("   If you want to install listed %ss, do step 3.\n", cs.item_title);
  win_printf("          To continue, press any key.");
  key_wait(KeyWait::kAcknowledge);
}

}  // namespace

void show_selected() {
  std::snprintf(work_title, sizeof work_title, "%s", "Selected Drivers");
  win_open(kWinWork);
  win_clear(kWinWork);
  vendor_rec* const vendor = catalogue.current_vendor;
  printer_rec* const printer = catalogue.current_printer;
  list_marked();
  catalogue.current_vendor = vendor;
  catalogue.current_printer = printer;
  win_close(kWinWork);
}
