// SPDX-License-Identifier: Apache-2.0
#include "selection/picklist.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/prompt.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "catalogue/infomsg.h"
#include "pc/ascii.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/window.h"
#include "selection/marking.h"

PickLists pick_lists;

namespace {
[[maybe_unused]] const bool registered =
    state_register({[] { pick_lists = PickLists{}; }, nullptr});
}  // namespace

namespace {

constexpr int kBarCells = 3;  // the " - " in front of a name
constexpr char kEsc = static_cast<char>(kAttrEscape);

// ---- lines ---------------------------------------------------------------------------

// Cells a text takes on the screen: attribute escapes take none.
int visible_length(const char* text) {
  int n = 0;
  for (const char* p = text; *p != 0; ++p) {
    if (static_cast<uint8_t>(*p) == kAttrEscape) {
      if (p[1] == 0) break;
      ++p;
    } else {
      ++n;
    }
  }
  return n;
}

int window_width(int n) {
  const WindowRec& w = win_record(n);
  return w.right - w.left + 1;
}

// The tags behind a vendor's name: the star of the installed library, the update tag and,
// at debug level 1, its number.
void vendor_tags(const vendor_rec* v, char* out, size_t size) {
  size_t at = 0;
  out[0] = 0;
  if (v->logged == 1)
    at +=
        std::snprintf(out + at, size - at, " %c%c*%c%c", kEsc, kAttrBlinkBright, kEsc, kAttrNormal);
  if (v->update == 1 && at < size)
    at += std::snprintf(out + at, size - at, " %c%c%s%c%c", kEsc, kAttrBright, kUpdateTag, kEsc,
                        kAttrNormal);
  if (settings().debug_level == 1 && at < size)
    std::snprintf(out + at, size - at, " - (%d)", v->number);
}

// A printer's tags, in the order its line shows them: debug number, star, update tag.
void printer_tags(const printer_rec* p, char* out, size_t size) {
  size_t at = 0;
  out[0] = 0;
  if (settings().debug_level == 1) at += std::snprintf(out, size, " - (%d)", p->vendor_number);
  if (p->logged == 1 && at < size)
    at +=
        std::snprintf(out + at, size - at, " %c%c*%c%c", kEsc, kAttrBlinkBright, kEsc, kAttrNormal);
  if (p->update == 1 && at < size)
    std::snprintf(out + at, size - at, " %c%c%s%c%c", kEsc, kAttrBright, kUpdateTag, kEsc,
                  kAttrNormal);
}

// " - name" from the record's attribute escape, so the name shows in its own attribute,
// then back to normal and the tags. The name is cut so that the whole line fits the
// window: one record is one line, which the bar movement and the scrolling rely on. With
// print_tags false only the start of the line is printed (a mark changed), cut the same.
void print_line(const uint8_t* escape, const char* tags, int width, bool print_tags) {
  char line[kCatNameMax + 64];
  int room = width - kBarCells - visible_length(tags);
  if (room < 0) room = 0;
  size_t at = 0;
  std::memcpy(line, " - ", kBarCells);
  at += kBarCells;
  line[at++] = kEsc;
  line[at++] = static_cast<char>(escape[1]);
  const char* name = reinterpret_cast<const char*>(escape + 2);
  int shown = 0;
  for (const char* p = name; *p != 0 && shown < room; ++p) {
    if (static_cast<uint8_t>(*p) == kAttrEscape) {
      // An escape inside the name keeps its attribute byte; one at its end has none.
      if (p[1] == 0) break;
      line[at++] = *p++;
      line[at++] = *p;
      continue;
    }
    line[at++] = *p;
    ++shown;
  }
  line[at++] = kEsc;
  line[at++] = static_cast<char>(kAttrNormal);
  line[at] = 0;
  attr_normal();
  // Without wrapping: a line as wide as the window stays on its row, even the bottom one.
  win_puts(line);
  if (print_tags) win_puts(tags);
}

void print_vendor_line(const vendor_rec* v) {
  char tags[64];
  vendor_tags(v, tags, sizeof tags);
  print_line(&v->attr_escape, tags, window_width(kWinVendors), true);
}

void print_printer_line(const printer_rec* p, bool print_tags = true) {
  char tags[64];
  printer_tags(p, tags, sizeof tags);
  print_line(&p->attr_escape, tags, window_width(kWinPrinters), print_tags);
}

// ---- windows -------------------------------------------------------------------------

// Make n the current window, opening it when it is closed, and clear it.
void use_window(int n) {
  if (win_select(n) < 0) win_open(n);
  win_clear(n);
}

void frame(int n, uint8_t attr) {
  const WindowRec& w = win_record(n);
  box_attr(w.otop, w.oleft, w.obottom, w.oright, attr);
}

void bar(int n, int row, uint8_t attr) {
  bar_attr(row, win_record(n).left, kBarCells, attr);
}

// In the title line's lower frame. Only the name's own cells are written, so the frame
// beyond a short name stays; where a longer name shown before it reached, the frame is
// drawn again, so that no tail of the other name reads on ("OSD15.GPDD").
constexpr int kFileNameCol = 68;
constexpr int kFrameCells = 80 - kFileNameCol;
void show_file_name() {
  if (settings().debug_level == 0 || catalogue.current_printer == nullptr) return;
  PickLists& pl = pick_lists;
  if (!pl.frame_saved) {
    for (int i = 0; i < kFrameCells; ++i) {
      pl.frame_char[i] = scr_char_at(2, kFileNameCol + i);
      pl.frame_attr[i] = scr_attr_at(2, kFileNameCol + i);
    }
    pl.frame_saved = true;
  }
  const char* name = catalogue.current_printer->file_name;
  const int cells = static_cast<int>(std::strlen(name));
  const uint8_t saved = out.attr;
  for (int i = cells; i < pl.file_name_cells && i < kFrameCells; ++i) {
    attr_set(pl.frame_attr[i]);
    scr_printf_at(2, kFileNameCol + i, "%c", pl.frame_char[i]);
  }
  attr_set(saved);
  scr_printf_at(2, kFileNameCol, "%s", name);
  pl.file_name_cells = static_cast<int16_t>(cells);
}

// ---- typing to find ------------------------------------------------------------------

// Keys typed within about a second of each other make one text; a longer pause starts
// another.
constexpr uint32_t kFindPauseTicks = 18;
constexpr char kFindLabel[] = " Find: ";

bool typed_character(uint16_t key) {
  const int c = key & 0xFF;
  return c >= 0x20 && c < 0x7F;
}

// A character that came in one burst with a typed key, as the key that types it: typing to
// find looks at the character alone.
uint16_t typed_key(char c) {
  return static_cast<uint8_t>(c);
}

bool begins_with(const char* name, const char* text) {
  for (; *text != 0; ++name, ++text)
    if (*name == 0 || ascii_lower(*name) != ascii_lower(*text)) return false;
  return true;
}

// The frame line that showed a text, whole again.
void restore_frame() {
  PickLists& pl = pick_lists;
  if (pl.find_window != 0) {
    const WindowRec& w = win_record(pl.find_window);
    const bool marking = scr_mark_text(false);
    const uint8_t saved = out.attr;
    for (int i = 0; i < pl.find_cells; ++i) {
      attr_set(pl.find_attr[i]);
      scr_printf_at(w.obottom, w.oleft + 2 + i, "%c", pl.find_char[i]);
    }
    attr_set(saved);
    scr_mark_text(marking);
  }
  pl.find_window = 0;
  pl.find_cells = 0;
}

// The typed text no longer applies.
void find_end() {
  pick_lists.find_length = 0;
  pick_lists.find_text[0] = 0;
  restore_frame();
}

// The text, in the bottom frame line of the list it applies to, from two cells after the
// corner: the frame's own cells there are kept to be put back.
void find_show(int n) {
  PickLists& pl = pick_lists;
  const WindowRec& w = win_record(n);
  const int col = w.oleft + 2;
  const int room = w.oright - 2 - col + 1;
  const int label = static_cast<int>(sizeof kFindLabel) - 1;
  // A text longer than the line shows its end, where the typing is.
  const int text_room = room - label - 1;
  const char* text = pl.find_text;
  if (pl.find_length > text_room) text += pl.find_length - text_room;
  const int cells = label + static_cast<int>(std::strlen(text)) + 1;
  if (pl.find_window != n) {
    restore_frame();
    pl.find_window = static_cast<int16_t>(n);
  }
  for (int i = pl.find_cells; i < cells && i < kFindCellsMax; ++i) {
    pl.find_char[i] = scr_char_at(w.obottom, col + i);
    pl.find_attr[i] = scr_attr_at(w.obottom, col + i);
  }
  const bool marking = scr_mark_text(false);
  const uint8_t saved = out.attr;
  // Where a longer text stood before, the frame comes back.
  for (int i = cells; i < pl.find_cells; ++i) {
    attr_set(pl.find_attr[i]);
    scr_printf_at(w.obottom, col + i, "%c", pl.find_char[i]);
  }
  if (cells > pl.find_cells) pl.find_cells = static_cast<int16_t>(cells);
  attr_set(pl.find_attr[0]);
  scr_printf_at(w.obottom, col, "%s", kFindLabel);
  attr_set(kAttrReverse);
  scr_printf_at(w.obottom, col + label, "%s", text);
  attr_set(pl.find_attr[0]);
  scr_printf_at(w.obottom, col + cells - 1, " ");
  attr_set(saved);
  scr_mark_text(marking);
}

bool find_expired() {
  return clock_ticks() - pick_lists.find_ticks > kFindPauseTicks;
}

// The key wait of the lists: while a typed text is shown, it goes when the pause that ends
// it has passed, key or no key. Selecting a window and lighting its frame draw the frame
// line again, so the text is drawn over it here, last.
uint16_t list_key() {
  if (pick_lists.find_window != 0) find_show(pick_lists.find_window);
  for (;;) {
    if (pick_lists.find_window != 0 && find_expired()) find_end();
    if (pick_lists.find_window == 0) return key_wait(KeyWait::kDecision);
    const uint16_t key = key_poll();
    if (key != 0) return key;
    clock_show();
    key_idle(KeyWait::kDecision);
  }
}

// The entry a typed character leads to in a list that next() walks round: a new text from
// the entry after the highlighted one, a growing text from the highlighted one on. Null,
// with the text as it was, when no entry's name begins with it.
template <typename Rec, typename Next>
Rec* find_typed(Rec* highlighted, uint16_t key, Next next) {
  PickLists& pl = pick_lists;
  const bool growing = pl.find_length > 0 && !find_expired();
  if (!growing) pl.find_length = 0;
  pl.find_ticks = clock_ticks();
  if (highlighted == nullptr || pl.find_length >= kFindTextMax) return nullptr;
  pl.find_text[pl.find_length] = static_cast<char>(key & 0xFF);
  pl.find_text[pl.find_length + 1] = 0;
  Rec* const from = growing ? highlighted : next(highlighted);
  Rec* r = from;
  do {
    if (begins_with(r->name, pl.find_text)) {
      ++pl.find_length;
      return r;
    }
    r = next(r);
  } while (r != from);
  pl.find_text[pl.find_length] = 0;
  return nullptr;
}

// ---- one list ------------------------------------------------------------------------

// A list of records, a row each, in a window with a bar on the highlighted one, whose marks
// show in the names: both pick lists are one. A view gives what differs between them: the
// window (and so how many rows), which records belong (the printers of one vendor, within
// printer_list), what a row shows, what a mark is, and what is drawn after the bar moved or
// the page changed.
template <class Rec>
struct ListView {
  int window;
  Rec*& current;      // the highlighted record
  int16_t& bar_row;   // its screen row
  Rec** first_shown;  // the record on the top row where that is kept; null: counted from the bar
  bool (*holds)(const Rec*);
  void (*print_row)(const Rec*);
  bool (*marked)(const Rec*);
  void (*mark)();  // current, and what marks with it
  void (*unmark)();
  void (*bar_moved)();  // the bar on a row of the page shown
  void (*redraw)();     // the page from the top row, the bar on it

  int rows() const {
    const WindowRec& w = win_record(window);
    return w.bottom - w.top + 1;
  }

  // The record on the window's top row.
  Rec* top() const {
    if (first_shown != nullptr) return *first_shown;
    Rec* r = current;
    for (int row = bar_row; row > win_record(window).top; --row) r = r->prev;
    return r;
  }

  // The list from first on, to the window's bottom row, blank rows below its end.
  void print_from(const Rec* first) const {
    const WindowRec& w = win_record(window);
    const Rec* r = first;
    for (;;) {
      if (r != nullptr && holds(r)) {
        print_row(r);
        r = r->next;
      }
      if (cur_row() >= w.bottom) break;
      win_puts("\n");
    }
  }

  // The bar a line down (1) or up (-1), false with nothing done at either end. At the
  // window's edge the list scrolls by a line and the record comes in there.
  bool step(int dir) const {
    Rec* to = current == nullptr ? nullptr : dir > 0 ? current->next : current->prev;
    if (to == nullptr || !holds(to)) return false;
    current = to;
    const WindowRec& w = win_record(window);
    bar(window, bar_row, kAttrNormal);
    const int edge = dir > 0 ? w.bottom : w.top;
    if (dir > 0 ? bar_row >= edge : bar_row <= edge) {
      if (dir > 0) {
        region_scroll_up();
      } else {
        region_scroll_down();
      }
      cur_goto(edge, w.left);
      print_row(to);
      if (first_shown != nullptr)
        *first_shown = dir > 0 ? (*first_shown)->next : (*first_shown)->prev;
    } else {
      bar_row = static_cast<int16_t>(bar_row + dir);
    }
    return true;
  }

  // The bar on target: moved there when it is on the page shown (and move_on_page), else a
  // page shown from it, or ending with the list's last record when fewer follow it than
  // fill a page.
  void show(Rec* target, bool move_on_page) const {
    const WindowRec& w = win_record(window);
    if (move_on_page) {
      const Rec* r = top();
      for (int row = w.top; row <= w.bottom && r != nullptr && holds(r); ++row, r = r->next) {
        if (r != target) continue;
        bar(window, bar_row, kAttrNormal);
        bar_row = static_cast<int16_t>(row);
        current = target;
        bar_moved();
        return;
      }
    }
    const int n = rows();
    int after = 0;
    for (const Rec* r = target->next; r != nullptr && holds(r) && after < n - 1; r = r->next)
      ++after;
    Rec* first = target;
    int above = 0;
    while (above + after < n - 1 && first->prev != nullptr && holds(first->prev)) {
      first = first->prev;
      ++above;
    }
    if (first_shown != nullptr) *first_shown = first;
    bar_row = static_cast<int16_t>(w.top + above);
    current = target;
    redraw();
  }

  // F7 on the highlighted record: true when it marked it, false when it took the mark away.
  bool toggle_mark() const {
    if (marked(current)) {
      unmark();
      return false;
    }
    mark();
    return true;
  }
};

void show_vendors();
void after_printer_move();
void show_printer_page();

ListView<vendor_rec> vendor_view() {
  return {
      .window = kWinVendors,
      .current = catalogue.current_vendor,
      .bar_row = pick_lists.vendor_bar_row,
      .first_shown = &pick_lists.first_shown_vendor,
      .holds = [](const vendor_rec*) { return true; },
      .print_row = print_vendor_line,
      .marked = [](const vendor_rec* v) { return v->is_marked(); },
      .mark = mark_vendor,
      .unmark = unmark_vendor,
      .bar_moved = [] { bar(kWinVendors, pick_lists.vendor_bar_row, kAttrReverse); },
      .redraw = show_vendors,
  };
}

// The highlighted vendor's printers; a printer list's bar moved or page shown also brings
// the debug file name and the info strip up to date.
ListView<printer_rec> printer_view() {
  return {
      .window = kWinPrinters,
      .current = catalogue.current_printer,
      .bar_row = pick_lists.printer_bar_row,
      .first_shown = nullptr,
      .holds =
          [](const printer_rec* p) { return p->vendor_number == catalogue.current_vendor->number; },
      .print_row = [](const printer_rec* p) { print_printer_line(p); },
      .marked = [](const printer_rec* p) { return p->is_marked(); },
      .mark = mark_printer,
      .unmark = unmark_printer,
      .bar_moved = after_printer_move,
      .redraw = show_printer_page,
  };
}

// ---- vendor list ---------------------------------------------------------------------

void show_vendors() {
  const CatalogueSettings& cs = catalogue_settings;
  use_window(kWinPrompt);
  win_printf("%c%c\tSelect %s:%c%c\n", kEsc, kAttrBright, cs.category_title, kEsc, kAttrNormal);
  win_printf("Press %s arrows to position highlight bar. Press %s to select.\n",
             key_label("Up/Down").c_str(), key_label("ENTER").c_str());
  win_printf("Press %s to select all %ss, %s to deselect all.\n", key_label("F7").c_str(),
             cs.item_title, key_label("ALT/F7").c_str());
  win_printf("Press %s when finished.", key_label("ESC").c_str());
  win_printf(" - %s mark ALL - %s unmark ALL", key_label("ALT-M").c_str(),
             key_label("ALT_U").c_str());

  use_window(kWinVendors);
  vendor_view().print_from(pick_lists.first_shown_vendor);
  if (catalogue.current_vendor != nullptr)
    bar(kWinVendors, pick_lists.vendor_bar_row, kAttrReverse);
}

// Nothing at either end.
void vendor_step(int dir) {
  if (vendor_view().step(dir)) bar(kWinVendors, pick_lists.vendor_bar_row, kAttrReverse);
}

// The bar keeps its row; near the end the last vendor may come to stand high up.
void vendor_page_down() {
  PickLists& pl = pick_lists;
  const int rows = vendor_view().rows();
  for (int i = 0;
       i < rows && catalogue.current_vendor != nullptr && catalogue.current_vendor->next != nullptr;
       ++i) {
    pl.first_shown_vendor = pl.first_shown_vendor->next;
    catalogue.current_vendor = catalogue.current_vendor->next;
  }
  show_vendors();
}

void vendor_page_up() {
  PickLists& pl = pick_lists;
  const int rows = vendor_view().rows();
  for (int i = 0;
       i < rows && pl.first_shown_vendor != nullptr && pl.first_shown_vendor->prev != nullptr;
       ++i) {
    pl.first_shown_vendor = pl.first_shown_vendor->prev;
    catalogue.current_vendor = catalogue.current_vendor->prev;
  }
  show_vendors();
}

// ---- printer list --------------------------------------------------------------------

// The highlighted vendor's printers from the top; current_printer becomes the first.
void show_printers() {
  use_window(kWinPrinters);
  pick_lists.printer_bar_row = win_record(kWinPrinters).top;
  const vendor_rec* v = catalogue.current_vendor;
  if (v == nullptr) {
    catalogue.current_printer = nullptr;
    return;
  }
  printer_view().print_from(find_first_printer(v->number));
}

void vendor_show(vendor_rec* target, bool move_on_page) {
  vendor_view().show(target, move_on_page);
}

vendor_rec* last_vendor() {
  vendor_rec* v = catalogue.vendor_list;
  while (v != nullptr && v->next != nullptr) v = v->next;
  return v;
}

// A typed character in the vendor list.
void vendor_find(uint16_t key) {
  vendor_rec* found = find_typed(catalogue.current_vendor, key, [](vendor_rec* v) {
    return v->next != nullptr ? v->next : catalogue.vendor_list;
  });
  if (found == nullptr) {
    beep();
  } else if (found != catalogue.current_vendor) {
    vendor_show(found, true);
    show_printers();
  }
  if (pick_lists.find_length > 0) {
    find_show(kWinVendors);
  } else {
    find_end();
  }
}

// After a mark changed: the start of the bar line again, in the name's new attribute.
void reprint_bar_line() {
  win_select(kWinPrinters);
  const int row = cur_row(), col = cur_col();
  cur_goto(pick_lists.printer_bar_row, win_record(kWinPrinters).left);
  print_printer_line(catalogue.current_printer, false);
  cur_goto(row, col);
}

// The strip follows the bar only when no keystroke waits, so a held arrow key does not
// redraw it at every step.
void after_printer_move() {
  bar(kWinPrinters, pick_lists.printer_bar_row, kAttrReverse);
  show_file_name();
  if (key_waiting() == 0) show_info_message(catalogue.current_printer->infomsg);
}

// The page of printers from the top row the bar's place gives.
void show_printer_page() {
  use_window(kWinPrinters);
  const ListView<printer_rec> view = printer_view();
  view.print_from(view.top());
  after_printer_move();
}

// The bell at either end.
void printer_step(int dir) {
  if (!printer_view().step(dir)) {
    beep();
    return;
  }
  after_printer_move();
}

// The highlighted vendor's printers in the order of the list, walked round.
printer_rec* next_printer(printer_rec* p) {
  const int16_t v = p->vendor_number;
  if (p->next != nullptr && p->next->vendor_number == v) return p->next;
  while (p->prev != nullptr && p->prev->vendor_number == v) p = p->prev;
  return p;
}

void printer_show(printer_rec* target, bool move_on_page) {
  win_select(kWinPrinters);
  printer_view().show(target, move_on_page);
}

void printer_home() {
  printer_rec* p = catalogue.current_printer;
  while (p->prev != nullptr && p->prev->vendor_number == p->vendor_number) p = p->prev;
  printer_show(p, false);
}

void printer_end() {
  printer_rec* p = catalogue.current_printer;
  while (p->next != nullptr && p->next->vendor_number == p->vendor_number) p = p->next;
  printer_show(p, false);
}

// A typed character in the printer list.
void printer_find(uint16_t key) {
  printer_rec* found = find_typed(catalogue.current_printer, key, next_printer);
  if (found == nullptr) {
    beep();
  } else if (found != catalogue.current_printer) {
    printer_show(found, true);
  }
  if (pick_lists.find_length > 0) {
    find_show(kWinPrinters);
  } else {
    find_end();
  }
}

// Entered only for a vendor that has printers: current_printer is its first.
void printer_pick_list() {
  const CatalogueSettings& cs = catalogue_settings;
  info_display.info_shown = 0;
  use_window(kWinPrompt);
  win_printf("%c%c\tSelect %s:%c%c\n", kEsc, kAttrBright, cs.item_title, kEsc, kAttrNormal);
  win_printf("Press %s arrows to position highlight bar.\n", key_label("Up/Down").c_str());
  win_printf("Press %s to select %s, %s to deselect.\n", key_label("F7] or [ENTER").c_str(),
             cs.item_title, key_label("ALT/F7").c_str());
  win_printf("Press %s when finished.", key_label("ESC] or [LEFT-ARROW").c_str());

  win_define(kWinInfo, kInfoStripTop, 0, kInfoStripTop + kInfoStripRows - 1, 79, 0, kAttrBright,
             nullptr);
  win_open(kWinInfo);
  win_clear(kWinInfo);
  if (catalogue.current_printer->infomsg != 0)
    show_info_message(catalogue.current_printer->infomsg);
  show_file_name();

  frame(kWinVendors, kAttrNormal);
  win_select(kWinPrinters);
  frame(kWinPrinters, kAttrBright);

  PickLists& pl = pick_lists;
  for (bool done = false; !done;) {
    bar(kWinPrinters, pl.printer_bar_row, kAttrReverse);
    const uint16_t key = list_key();
    // The letters that came in one burst with the key, typed before it (see the vendors).
    if (!key_typed_before().empty()) {
      for (const char c : std::string(key_typed_before())) printer_find(typed_key(c));
      bar(kWinPrinters, pl.printer_bar_row, kAttrReverse);
    }
    if (typed_character(key)) {
      printer_find(key);
      continue;
    }
    find_end();
    switch (key) {
      case kKeyEsc:
      case kKeyLeft:
        done = true;
        break;
      case kKeyEnter:
      case kKeyF7: {
        const bool marked = printer_view().toggle_mark();
        reprint_bar_line();
        if (marked) printer_step(1);
        break;
      }
      case kKeyAltF7:
        printer_view().unmark();
        reprint_bar_line();
        break;
      case kKeyUp:
      case kKeyPgUp:
        printer_step(-1);
        break;
      case kKeyDown:
      case kKeyPgDn:
        printer_step(1);
        break;
      case kKeyHome:
        printer_home();
        break;
      case kKeyEnd:
        printer_end();
        break;
      case kKeyF1:
        if (info_display.info_too_large == 1) view_info_message();
        break;
      default:
        break;
    }
  }

  win_select(kWinPrinters);
  bar(kWinPrinters, pl.printer_bar_row, kAttrNormal);
  cur_goto(pl.printer_bar_row, win_record(kWinPrinters).left);
  print_printer_line(catalogue.current_printer, false);
  win_close(kWinInfo);
  frame(kWinPrinters, kAttrNormal);
  show_vendors();
}

// True when a vendor that the last use left highlighted is still where the list has it.
// A catalogue built afresh (tests) or pruned would otherwise leave the remembered
// pointers dangling.
bool remembered_place_holds() {
  const PickLists& pl = pick_lists;
  if (pl.first_shown_vendor == nullptr) return false;
  const WindowRec& w = win_record(kWinVendors);
  const vendor_rec* v = catalogue.vendor_list;
  while (v != nullptr && v != pl.first_shown_vendor) v = v->next;
  for (int row = w.top; v != nullptr && row < pl.vendor_bar_row; ++row) v = v->next;
  return v != nullptr && v == catalogue.current_vendor;
}

}  // namespace

void vendor_pick_list() {
  PickLists& pl = pick_lists;
  if (!remembered_place_holds()) {
    catalogue.current_vendor = catalogue.vendor_list;
    pl.first_shown_vendor = catalogue.vendor_list;
    pl.vendor_bar_row = win_record(kWinVendors).top;
  }
  show_printers();
  show_vendors();
  for (bool done = false; !done;) {
    win_select(kWinVendors);
    frame(kWinVendors, kAttrBright);
    const uint16_t key = list_key();
    // Keys that act on the highlighted vendor beep when there is none (an empty list);
    // the arrows stop silently, as at the ends of the list.
    const bool none = catalogue.current_vendor == nullptr;
    // The letters that came in one burst with the key, typed before it: each as if typed
    // alone, the list made current again after them, as the top of the loop does.
    if (!key_typed_before().empty()) {
      for (const char c : std::string(key_typed_before())) vendor_find(typed_key(c));
      win_select(kWinVendors);
      frame(kWinVendors, kAttrBright);
    }
    if (typed_character(key)) {
      vendor_find(key);
      continue;
    }
    find_end();
    switch (key) {
      case kKeyEsc:
        done = true;
        break;
      case kKeyEnter:
      case kKeyRight:
        // A vendor without printers has no list to enter.
        if (none || catalogue.current_printer == nullptr) {
          beep();
          break;
        }
        row_attr(pl.vendor_bar_row, kAttrBright);
        printer_pick_list();
        break;
      case kKeyUp:
        vendor_step(-1);
        show_printers();
        break;
      case kKeyDown:
        vendor_step(1);
        show_printers();
        break;
      case kKeyPgUp:
        vendor_page_up();
        show_printers();
        break;
      case kKeyPgDn:
        vendor_page_down();
        show_printers();
        break;
      case kKeyHome:
      case kKeyEnd:
        if (none) break;
        vendor_show(key == kKeyHome ? catalogue.vendor_list : last_vendor(), false);
        show_printers();
        break;
      case kKeyF7:
      case kKeyAltF7:
        if (none) {
          beep();
          break;
        }
        if (key == kKeyAltF7) {
          vendor_view().unmark();
        } else {
          vendor_view().toggle_mark();
        }
        show_printers();
        show_vendors();
        break;
      case kKeyAltM:
        mark_all();
        show_printers();
        show_vendors();
        break;
      case kKeyAltU:
        unmark_all();
        show_printers();
        show_vendors();
        break;
      default:
        break;
    }
  }
  win_clear(kWinPrompt);
}

void mark_in_pick_lists() {
  win_open(kWinVendors);
  win_clear(kWinVendors);
  win_open(kWinPrinters);
  win_clear(kWinPrinters);
  vendor_pick_list();
  win_close(kWinVendors);
  win_close(kWinPrinters);
}
