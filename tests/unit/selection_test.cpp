// SPDX-License-Identifier: Apache-2.0
// Marking rules and the pick lists of option 1, walked with key sequences.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/settings.h"
#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "catalogue/infomsg.h"
#include "pc/keyboard.h"
#include "pc/ticks.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/window.h"
#include "selection/marking.h"
#include "selection/picklist.h"
#include "selection/selected.h"
#include "selection_fixture.h"

namespace {

// Window 2 (vendors) and window 3 (printers): interior rows 4-15.
constexpr int kTop = 4, kBottom = 15;
// Each list is 38 columns wide inside; columns 0, 39, 40 and 79 belong to the frames.
constexpr int kVendorLeft = 1, kVendorRight = 38;
constexpr int kPrinterLeft = 41, kPrinterRight = 78;

// Tests look records up by these generated names, so build and the expectations must both go
// through the same two functions.
std::string vendor_name(int v) {
  char s[32];
  std::snprintf(s, sizeof s, "Vendor %02d", v);
  return s;
}

std::string printer_name(int v, int p) {
  char s[32];
  std::snprintf(s, sizeof s, "Model %02d.%02d", v, p);
  return s;
}

// Vendors "Vendor 01", "Vendor 02" ... with the given numbers of printers each.
void build(const std::vector<int>& printers) {
  // Printers are added directly after their vendor because add_printer files them under the
  // current one. An entry of 0 gives a vendor without printers, which several tests need.
  for (size_t v = 0; v < printers.size(); ++v) {
    add_vendor(vendor_name(static_cast<int>(v + 1)).c_str());
    for (int p = 1; p <= printers[v]; ++p) {
      char file[32];
      // The remainders hold both numbers to two digits, so printer 3 of vendor 1 gets M0103.GPD
      // and the part before the dot stays at five characters.
      std::snprintf(file, sizeof file, "M%02d%02d.GPD", static_cast<int>(v + 1) % 100, p % 100);
      add_printer(printer_name(static_cast<int>(v + 1), p).c_str(), file);
    }
  }
}

// Returns the record in the list itself, not a copy, so a test can set its attr or make it the
// cursor. An unknown name gives nullptr.
vendor_rec* vendor_named(const std::string& name) {
  for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next)
    if (name == v->name) return v;
  return nullptr;
}

printer_rec* printer_named(const std::string& name) {
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
    if (name == p->name) return p;
  return nullptr;
}

// What the main menu does for option 1.
void option1() {
  // A test may run option 1 twice, so the prompt window is opened only when it cannot be selected.
  if (win_select(kWinPrompt) < 0) win_open(kWinPrompt);
  win_clear(kWinPrompt);
  mark_in_pick_lists();
}

// The row of the highlight bar in a list window: -1 none, -2 more than one.
int bar_row(const Shot& s, int left) {
  // Only the three cells before the name are examined, so a marked name, which is also in reverse
  // video but starts at left + 3, is not taken for a bar. Once a second bar turns the result to
  // -2, further ones leave it there.
  int found = -1;
  for (int row = kTop; row <= kBottom; ++row) {
    bool on = s.attr(row, left) == kAttrReverse && s.attr(row, left + 1) == kAttrReverse &&
              s.attr(row, left + 2) == kAttrReverse;
    if (on) found = found == -1 ? row : -2;
  }
  return found;
}

std::string vline(const Shot& s, int row) {
  return s.line(row, kVendorLeft, kVendorRight);
}
std::string pline(const Shot& s, int row) {
  return s.line(row, kPrinterLeft, kPrinterRight);
}

// Frames: the top-left corner cell of each window's outer rectangle.
uint8_t vendor_frame(const Shot& s) {
  // The frame tells which list has the keys: bright for the active one, normal for the other.
  return s.attr(3, 0);
}
uint8_t printer_frame(const Shot& s) {
  return s.attr(3, 40);
}

// Compares characters and attributes, and lists the cells row by row from the left. Tests that
// compare the result with a written-out vector must use that same order.
std::vector<std::pair<int, int>> changed_cells(const Shot& a, const Shot& b) {
  std::vector<std::pair<int, int>> cells;
  for (int r = 0; r < pc::kRows; ++r)
    for (int c = 0; c < pc::kCols; ++c)
      if (a.ch(r, c) != b.ch(r, c) || a.attr(r, c) != b.attr(r, c)) cells.push_back({r, c});
  return cells;
}

// ---- marking -------------------------------------------------------------------------

class SelectionMarking : public ScreenFixture {};

// Catalogue: Vendor 01 with two printers, Vendor 02 with one, Vendor 03 with none. Each
// case runs its steps and gives the marks afterwards as "vendor printers" per vendor,
// M for attr 112 and - otherwise.
TEST_F(SelectionMarking, Rules) {
  enum Op { kMarkPrinter, kUnmarkPrinter, kMarkVendor, kUnmarkVendor, kMarkAll, kUnmarkAll };
  struct Step {
    Op op;
    int vendor, printer;  // the cursors for the step (printer 0: none)
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* marks;
    int count;
  } cases[] = {
      {"marking a printer marks its vendor", {{kMarkPrinter, 1, 1}}, "M M- - - -", 1},
      {"unmarking the last marked printer unmarks the vendor",
       {{kMarkPrinter, 1, 1}, {kUnmarkPrinter, 1, 1}},
       "- -- - - -",
       0},
      {"unmarking one of two leaves the vendor marked",
       {{kMarkPrinter, 1, 1}, {kMarkPrinter, 1, 2}, {kUnmarkPrinter, 1, 1}},
       "M -M - - -",
       1},
      {"a vendor marks all of its printers and no other", {{kMarkVendor, 1, 0}}, "M MM - - -", 2},
      {"a vendor without printers stays unmarked", {{kMarkVendor, 3, 0}}, "- -- - - -", 0},
      {"unmarking a vendor unmarks its printers only",
       {{kMarkAll, 1, 0}, {kUnmarkVendor, 1, 0}},
       "- -- M M M",
       1},
      {"mark all includes vendors without printers; the count is of printers",
       {{kMarkAll, 1, 0}},
       "M MM M M M",
       3},
      {"unmark all", {{kMarkAll, 1, 0}, {kUnmarkAll, 1, 0}}, "- -- - - -", 0},
  };
  for (const Case& c : cases) {
    // Marks and cursors would otherwise carry over from the case before.
    catalogue_reset();
    build({2, 1, 0});
    for (const Step& s : c.steps) {
      // The marking functions take no arguments and act on the catalogue cursors, so both are set
      // before each step. Steps that concern a vendor or the whole catalogue run with a null
      // printer cursor.
      catalogue.current_vendor = vendor_named(vendor_name(s.vendor));
      catalogue.current_printer =
          s.printer != 0 ? printer_named(printer_name(s.vendor, s.printer)) : nullptr;
      switch (s.op) {
        case kMarkPrinter:
          mark_printer();
          break;
        case kUnmarkPrinter:
          unmark_printer();
          break;
        case kMarkVendor:
          mark_vendor();
          break;
        case kUnmarkVendor:
          unmark_vendor();
          break;
        case kMarkAll:
          mark_all();
          break;
        case kUnmarkAll:
          unmark_all();
          break;
      }
    }
    std::string marks;
    // Builds the string that the case table spells out. With only printer 1 of vendor 1 marked it
    // reads "M M- - - -": vendor 1 and its two printers, vendor 2 and its one, then vendor 3
    // alone.
    for (const vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next) {
      if (!marks.empty()) marks += ' ';
      marks += v->attr == kAttrReverse ? 'M' : '-';
      std::string printers;
      for (const printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
        if (p->vendor_number == v->number) printers += p->attr == kAttrReverse ? 'M' : '-';
      // A vendor without printers adds no second group, which is why vendor 3 contributes a single
      // letter at the end.
      if (!printers.empty()) marks += ' ' + printers;
    }
    EXPECT_EQ(marks, c.marks) << c.name;
    // Vendor marks must not be counted: after mark all the string has six M's but the count is 3.
    EXPECT_EQ(count_marked(), c.count) << c.name;
  }
}

TEST_F(SelectionMarking, PrintersTheCompileLeftOutCountAsUnmarked) {
  build({3});
  catalogue.printer_list->set_mark(PrinterMark::kUnsupported);
  catalogue.printer_list->next->set_mark(PrinterMark::kFileMissing);
  catalogue.printer_list->next->next->set_mark(true);
  EXPECT_EQ(count_marked(), 1);
}

TEST_F(SelectionMarking, WalksFindTheFirstMatch) {
  build({1, 0, 2});
  const vendor_rec* v3 = vendor_named(vendor_name(3));
  EXPECT_EQ(find_first_printer(v3->number), printer_named(printer_name(3, 1)));
  EXPECT_EQ(catalogue.current_printer, printer_named(printer_name(3, 1)));
  EXPECT_EQ(find_first_printer(vendor_named(vendor_name(2))->number), nullptr);
  EXPECT_EQ(catalogue.current_printer, nullptr);

  vendor_named(vendor_name(1))->set_mark(true);
  vendor_named(vendor_name(3))->set_mark(true);
  catalogue.current_vendor = catalogue.vendor_list;
  EXPECT_EQ(find_marked_vendor(), vendor_named(vendor_name(1)));
  // From the cursor onward, not from the head.
  catalogue.current_vendor = vendor_named(vendor_name(2));
  EXPECT_EQ(find_marked_vendor(), v3);
  catalogue.current_vendor = nullptr;
  EXPECT_EQ(find_marked_vendor(), nullptr);
}

// ---- pick lists ----------------------------------------------------------------------

class SelectionPick : public ScreenFixture {};

TEST_F(SelectionPick, OpensOnTheFirstVendorWithItsPrinters) {
  build({3, 2});
  // Each key wait takes one photograph and one key, so the number of shots equals the number of
  // keys used. Too few keys makes screen_release fail the test; leftover keys show only in the
  // shot count.
  keys({kKeyEsc});
  option1();
  ASSERT_EQ(con.shots.size(), 1u);
  const Shot& s = con.shots[0];
  EXPECT_EQ(vendor_frame(s), kAttrBright);
  EXPECT_EQ(printer_frame(s), kAttrNormal);
  EXPECT_EQ(bar_row(s, kVendorLeft), kTop);
  // The fourth cell is the first letter of the name, normal here because the vendor is under the
  // bar but not marked.
  EXPECT_EQ(s.attr(kTop, kVendorLeft + 3), kAttrNormal) << "the bar is three cells";
  EXPECT_EQ(bar_row(s, kPrinterLeft), -1);
  EXPECT_EQ(vline(s, 4), " - Vendor 01");
  EXPECT_EQ(vline(s, 5), " - Vendor 02");
  EXPECT_EQ(vline(s, 6), "");
  EXPECT_EQ(pline(s, 4), " - Model 01.01");
  EXPECT_EQ(pline(s, 6), " - Model 01.03");
  EXPECT_EQ(pline(s, 7), "");
  EXPECT_EQ(s.line(20, 1, 78), "       Select Category:");
  EXPECT_EQ(s.line(22, 1, 78), "Press [F7] to select all Items, [ALT/F7] to deselect all.");
  EXPECT_EQ(s.line(23, 1, 78),
            "Press [ESC] when finished. - [ALT-M] mark ALL - [ALT_U] unmark ALL");
  // The text starts in column 1, so column 7 holds the bracket that opens [ESC].
  EXPECT_EQ(s.attr(23, 7), kAttrReverse) << "key names in reverse video";
  // Seven blanks fill columns 1 to 7, so column 8 holds the S of "Select".
  EXPECT_EQ(s.attr(20, 8), kAttrBright);
  // Leaving clears the prompt strip.
  EXPECT_EQ(screen_now().line(20, 1, 78), "");
}

TEST_F(SelectionPick, LineFormatsShowTagsAndDebugNumbers) {
  struct Case {
    int logged, update, debug;
    const char* vendor;
    const char* printer;
  } cases[] = {
      {0, 0, 0, " - Vendor 01", " - Model 01.01"},
      {1, 0, 0, " - Vendor 01 *", " - Model 01.01 *"},
      {0, 1, 0, " - Vendor 01  (UPDATE)", " - Model 01.01  (UPDATE)"},
      {1, 1, 1, " - Vendor 01 *  (UPDATE) - (1)", " - Model 01.01 - (1) *  (UPDATE)"},
      {0, 0, 50, " - Vendor 01", " - Model 01.01"},  // DEBUG=2: no numbers
  };
  for (const Case& c : cases) {
    screen_fresh(&con);
    build({1});
    vendor_rec* v = catalogue.vendor_list;
    printer_rec* p = catalogue.printer_list;
    v->logged = p->logged = static_cast<uint8_t>(c.logged);
    v->update = p->update = static_cast<uint8_t>(c.update);
    startup_settings().debug_level = static_cast<int16_t>(c.debug);
    keys({kKeyEsc});
    option1();
    ASSERT_EQ(con.shots.size(), 1u);
    const Shot& s = con.shots[0];
    EXPECT_EQ(vline(s, 4), c.vendor);
    EXPECT_EQ(pline(s, 4), c.printer);
    if (c.logged) {
      EXPECT_EQ(s.attr(4, 14), kAttrBlinkBright) << "blinking star";
      EXPECT_EQ(s.attr(4, 15), kAttrNormal);
    }
    if (c.update) {
      int at = static_cast<int>(std::string(c.vendor).find("(U")) + kVendorLeft;
      EXPECT_EQ(s.attr(4, at), kAttrBright) << "bright update tag";
    }
  }
}

// When debugging, the highlighted printer's file name stands in the title line's lower frame
// from column 68: a short name leaves the rest of the frame, a long one covers what it
// reaches.
TEST_F(SelectionPick, DebugFileNameCoversOnlyItsOwnCells) {
  win_open(kWinTitle);
  const std::string frame = screen_now().text(2, 68, 12);
  add_vendor("Acme");
  add_printer("Short", "A.GPD");
  add_printer("Long", "LONGNAME.GPD");
  startup_settings().debug_level = 1;
  keys({kKeyEnter, kKeyDown, kKeyUp, kKeyEsc, kKeyEsc});
  option1();
  ASSERT_GE(con.shots.size(), 4u);
  EXPECT_EQ(con.shots[1].text(2, 68, 12), "A.GPD" + frame.substr(5));
  EXPECT_EQ(con.shots[2].text(2, 68, 12), "LONGNAME.GPD");
  // Back on the short name: the frame is whole again, no tail of the long one reads on.
  EXPECT_EQ(con.shots[3].text(2, 68, 12), "A.GPD" + frame.substr(5));
}

TEST_F(SelectionPick, NamesWiderThanTheWindowAreCutToOneLine) {
  std::string long_vendor = "Alpha" + std::string(60, 'v');
  std::string long_printer = "Beta" + std::string(70, 'p');
  add_vendor(long_vendor.c_str());
  add_printer(long_printer.c_str(), "B.GPD");
  add_printer("Second", "S.GPD");
  catalogue.vendor_list->update = 1;
  add_vendor("Omega");
  keys({kKeyEsc});
  option1();
  const Shot& s = con.shots.at(0);
  // The tag stays; the name gives way.
  EXPECT_EQ(vline(s, 4), " - " + long_vendor.substr(0, 38 - 3 - 10) + "  (UPDATE)");
  // Omega directly on the next row shows that the long name did not wrap.
  EXPECT_EQ(vline(s, 5), " - Omega");
  EXPECT_EQ(pline(s, 4), " - " + long_printer.substr(0, 35));
  EXPECT_EQ(pline(s, 5), " - Second");
}

TEST_F(SelectionPick, VendorBarScrollsOneLineAtTheEdgesAndStopsSilently) {
  // Fourteen vendors are two more than the 12 rows hold, enough to scroll at both edges. Twelve
  // Downs reach vendor 13, twelve Ups return to vendor 1, and the thirteenth Up has nowhere to go.
  build(std::vector<int>(14, 1));
  for (int i = 0; i < 12; ++i) keys({kKeyDown});
  for (int i = 0; i < 13; ++i) keys({kKeyUp});
  keys({kKeyEsc});
  option1();
  ASSERT_EQ(con.shots.size(), 26u);
  const Shot& bottom = con.shots[11];
  EXPECT_EQ(bar_row(bottom, kVendorLeft), kBottom);
  EXPECT_EQ(vline(bottom, kTop), " - Vendor 01");
  EXPECT_EQ(vline(bottom, kBottom), " - Vendor 12");

  // The twelfth Down leaves the bar on the bottom row and moves the list up by one under it.
  const Shot& scrolled = con.shots[12];
  EXPECT_EQ(bar_row(scrolled, kVendorLeft), kBottom);
  EXPECT_EQ(vline(scrolled, kTop), " - Vendor 02");
  EXPECT_EQ(vline(scrolled, kBottom), " - Vendor 13");
  EXPECT_EQ(pline(scrolled, kTop), " - Model 13.01") << "the printers follow the bar";
  // Only the two list windows change; frames and prompt stay.
  for (auto [r, c] : changed_cells(bottom, scrolled))
    EXPECT_TRUE(r >= kTop && r <= kBottom && c != 0 && c != 39 && c != 40 && c != 79)
        << r << "," << c;

  // After 12 Downs and 11 Ups the bar is on vendor 2 in the top row, with the list still scrolled;
  // the next Up scrolls it back.
  const Shot& top = con.shots[23];
  EXPECT_EQ(bar_row(top, kVendorLeft), kTop);
  EXPECT_EQ(vline(top, kTop), " - Vendor 02");
  const Shot& back = con.shots[24];
  EXPECT_EQ(vline(back, kTop), " - Vendor 01");
  EXPECT_EQ(vline(back, kBottom), " - Vendor 12");
  EXPECT_EQ(bar_row(back, kVendorLeft), kTop);
  // Up on the first vendor: nothing, and no tone.
  EXPECT_EQ(changed_cells(back, con.shots[25]).size(), 0u);
  EXPECT_EQ(con.tones, 0);
}

TEST_F(SelectionPick, PageDownNearTheEndKeepsTheBarRow) {
  build(std::vector<int>(15, 1));
  // Three Downs put the bar on vendor 4 in row 7, away from both edges, so that a page move which
  // reset the bar's row would be noticed.
  keys({kKeyDown, kKeyDown, kKeyDown, kKeyPgDn, kKeyPgDn, kKeyPgUp, kKeyEsc});
  option1();
  ASSERT_EQ(con.shots.size(), 7u);
  const Shot& down = con.shots[4];
  EXPECT_EQ(bar_row(down, kVendorLeft), 7);
  // The top line goes from vendor 1 to 12 and the bar from 4 to 15, both by 11, so the row is
  // kept.
  EXPECT_EQ(vline(down, 4), " - Vendor 12");
  EXPECT_EQ(vline(down, 7), " - Vendor 15");
  // The window is not pulled back to fill itself: with the last vendor on row 7 the rows below
  // stay blank.
  for (int row = 8; row <= kBottom; ++row) EXPECT_EQ(vline(down, row), "") << row;
  EXPECT_EQ(pline(down, 4), " - Model 15.01");
  // At the last vendor PgDn changes nothing.
  EXPECT_EQ(changed_cells(down, con.shots[5]).size(), 0u);
  const Shot& up = con.shots[6];
  EXPECT_EQ(bar_row(up, kVendorLeft), 7);
  EXPECT_EQ(vline(up, 4), " - Vendor 01");
  EXPECT_EQ(vline(up, 7), " - Vendor 04");
  EXPECT_EQ(pline(up, 4), " - Model 04.01");
}

TEST_F(SelectionPick, PrinterListMarksMovesAndBeepsAtItsEnds) {
  build({3, 1});
  // Shot 1 is the printer list just opened, shots 2 to 11 follow the keys from F7 to PgDn, and
  // shot 12 is the vendor list after Left.
  keys({kKeyRight, kKeyF7, kKeyDown, kKeyDown, kKeyEnter, kKeyUp, kKeyAltF7, kKeyPgUp, kKeyUp,
        kKeyEnter, kKeyPgDn, kKeyLeft, kKeyEsc});
  option1();
  ASSERT_EQ(con.shots.size(), 13u);
  const auto& s = con.shots;
  struct Expect {
    int shot, bar, tones;
    const char* marks;  // the three printers' name attributes: M 112, - 7
  } expect[] = {
      {1, 4, 0, "---"},   // opened on the first printer
      {2, 5, 0, "M--"},   // F7 marks and moves on
      {3, 6, 0, "M--"},   // Down
      {4, 6, 1, "M--"},   // Down past the last printer: tone, no move
      {5, 6, 2, "M-M"},   // Enter on the last: marked, then the tone
      {6, 5, 2, "M-M"},   // Up
      {7, 5, 2, "M-M"},   // Alt-F7 on an unmarked printer
      {8, 4, 2, "M-M"},   // PgUp moves one line
      {9, 4, 3, "M-M"},   // Up past the first printer: tone
      {10, 4, 3, "--M"},  // Enter on a marked printer unmarks it; the bar stays
      {11, 5, 3, "--M"},  // PgDn moves one line
  };
  for (const Expect& e : expect) {
    EXPECT_EQ(bar_row(s[e.shot], kPrinterLeft), e.bar) << "shot " << e.shot;
    // Tones are a running total, so a sound shows as a rise from one row of the table to the next,
    // as from 1 to 2 when Enter marks the last printer and cannot move on.
    EXPECT_EQ(s[e.shot].tones, e.tones) << "shot " << e.shot;
    std::string marks;
    for (int row = 4; row <= 6; ++row)
      marks += s[e.shot].attr(row, kPrinterLeft + 3) == kAttrReverse ? 'M' : '-';
    EXPECT_EQ(marks, e.marks) << "shot " << e.shot;
    EXPECT_EQ(printer_frame(s[e.shot]), kAttrBright);
    EXPECT_EQ(vendor_frame(s[e.shot]), kAttrNormal);
  }
  // The vendor's row turned bright on Enter; the prompt speaks of items.
  EXPECT_EQ(s[1].attr(4, kVendorLeft + 5), kAttrBright);
  EXPECT_EQ(s[1].line(20, 1, 78), "       Select Item:");
  EXPECT_EQ(s[1].line(23, 1, 78), "Press [ESC] or [LEFT-ARROW] when finished.");

  // Back in the vendor list: frames swapped, the printer bar gone, the vendor marked.
  const Shot& back = s[12];
  EXPECT_EQ(vendor_frame(back), kAttrBright);
  EXPECT_EQ(printer_frame(back), kAttrNormal);
  EXPECT_EQ(bar_row(back, kPrinterLeft), -1);
  EXPECT_EQ(bar_row(back, kVendorLeft), 4);
  // Enter unmarked the first printer, but the third is still marked, and one marked printer is
  // enough to keep the vendor marked.
  EXPECT_EQ(back.attr(4, kVendorLeft + 3), kAttrReverse) << "vendor shows as marked";
  EXPECT_EQ(back.attr(5, kVendorLeft + 3), kAttrNormal);
  EXPECT_EQ(back.attr(6, kPrinterLeft + 3), kAttrReverse);
  EXPECT_EQ(count_marked(), 1);
}

TEST_F(SelectionPick, PrinterBarRedrawsOnlyItsCellsAndScrollsAtTheBottomRow) {
  build({14});
  keys({kKeyEnter});
  for (int i = 0; i < 12; ++i) keys({kKeyDown});
  for (int i = 0; i < 12; ++i) keys({kKeyUp});
  keys({kKeyEsc, kKeyEsc});
  option1();
  ASSERT_EQ(con.shots.size(), 27u);
  const auto& s = con.shots;

  // One step: the three cells of each bar position, nothing else.
  std::vector<std::pair<int, int>> bar_cells;
  // The bar leaves row 4 and arrives on row 5. The cells are listed in the row-by-row order of
  // changed_cells, because the vectors are compared element by element.
  for (int row : {4, 5})
    for (int c = 0; c < 3; ++c) bar_cells.push_back({row, kPrinterLeft + c});
  EXPECT_EQ(changed_cells(s[1], s[2]), bar_cells);

  // Enter opened the list at shot 1, so shot 12 is eleven Downs later, with printer 12 on the
  // bottom row; the next Down scrolls.
  EXPECT_EQ(bar_row(s[12], kPrinterLeft), kBottom);
  EXPECT_EQ(pline(s[12], kTop), " - Model 01.01");
  const Shot& scrolled = s[13];
  EXPECT_EQ(bar_row(scrolled, kPrinterLeft), kBottom);
  EXPECT_EQ(pline(scrolled, kTop), " - Model 01.02");
  EXPECT_EQ(pline(scrolled, kBottom), " - Model 01.13");
  // Unlike a move in the vendor list, this one may touch only the printer window's interior.
  for (auto [r, c] : changed_cells(s[12], scrolled))
    EXPECT_TRUE(r >= kTop && r <= kBottom && c >= kPrinterLeft && c <= kPrinterRight)
        << r << "," << c;

  // Shot 24 comes after 12 Downs and 11 Ups: printer 2 in the top row of the scrolled list, one
  // step before it scrolls back.
  EXPECT_EQ(bar_row(s[24], kPrinterLeft), kTop);
  EXPECT_EQ(pline(s[24], kTop), " - Model 01.02");
  const Shot& back = s[25];
  EXPECT_EQ(bar_row(back, kPrinterLeft), kTop);
  EXPECT_EQ(pline(back, kTop), " - Model 01.01");
  EXPECT_EQ(pline(back, kBottom), " - Model 01.12");
  // The bar gets no further than printer 13 of 14 and stops on printer 1, so it is never pushed
  // past an end and no tone may sound.
  EXPECT_EQ(con.tones, 0);
}

TEST_F(SelectionPick, F7MarksAVendorAndAltKeysMarkEverything) {
  build({2, 0, 1});
  std::vector<int> counts;
  // The hook runs at each wait before the key is handed over, so entry n is the count after n
  // keys. It refers to a local vector, so no key wait may come after this test body ends.
  con.before_key = [&](int) { counts.push_back(count_marked()); };
  keys({kKeyF7, kKeyF7, kKeyF7, kKeyAltF7, kKeyAltM, kKeyAltU, kKeyEsc});
  option1();
  ASSERT_EQ(con.shots.size(), 7u);
  // F7 toggles, giving 2, 0 and 2; Alt-F7 clears the vendor; Alt-M counts all three printers and
  // Alt-U none. Vendor 2 adds nothing to the count.
  EXPECT_EQ(counts, (std::vector<int>{0, 2, 0, 2, 0, 3, 0}));
  const auto& s = con.shots;
  auto name_attr = [](const Shot& shot, int row, int left) { return shot.attr(row, left + 3); };
  // F7: the vendor and both of its printers; F7 again: none.
  EXPECT_EQ(name_attr(s[1], 4, kVendorLeft), kAttrReverse);
  EXPECT_EQ(name_attr(s[1], 4, kPrinterLeft), kAttrReverse);
  EXPECT_EQ(name_attr(s[1], 5, kPrinterLeft), kAttrReverse);
  EXPECT_EQ(name_attr(s[1], 5, kVendorLeft), kAttrNormal);
  EXPECT_EQ(name_attr(s[2], 4, kVendorLeft), kAttrNormal);
  EXPECT_EQ(name_attr(s[2], 4, kPrinterLeft), kAttrNormal);
  // Alt-M marks the vendor without printers too; Alt-U clears all.
  for (int row = 4; row <= 6; ++row) {
    EXPECT_EQ(name_attr(s[5], row, kVendorLeft), kAttrReverse) << row;
    EXPECT_EQ(name_attr(s[6], row, kVendorLeft), kAttrNormal) << row;
  }
  // Marking everything leaves the bar where it was.
  EXPECT_EQ(bar_row(s[5], kVendorLeft), 4);
}

TEST_F(SelectionPick, ReenteringShowsTheSamePlace) {
  build(std::vector<int>(14, 2));
  // Thirteen Downs reach vendor 14 on the bottom row, with vendor 3 (14 - 11) at the top, so the
  // place to be kept includes a scrolled list.
  for (int i = 0; i < 13; ++i) keys({kKeyDown});
  keys({kKeyRight, kKeyF7, kKeyLeft, kKeyEsc});
  option1();
  // The selected list in between keeps the place too.
  keys({kKeyEnter});
  show_selected();
  // Only the shots are dropped. Calling screen_fresh here would also reset the place that this
  // test is about.
  con.shots.clear();
  keys({kKeyEsc});
  option1();
  ASSERT_EQ(con.shots.size(), 1u);
  const Shot& again = con.shots[0];
  EXPECT_EQ(vline(again, kTop), " - Vendor 03");
  EXPECT_EQ(vline(again, kBottom), " - Vendor 14");
  EXPECT_EQ(bar_row(again, kVendorLeft), kBottom);
  // The printer list opens at its first printer again.
  EXPECT_EQ(pline(again, kTop), " - Model 14.01");
  // F7 had moved the bar on to the second printer, yet the cursor must be back on the first.
  EXPECT_EQ(catalogue.current_printer, printer_named(printer_name(14, 1)));
}

TEST_F(SelectionPick, AnEmptyListAndAVendorWithoutPrintersOnlyBeep) {
  keys({kKeyEnter, kKeyRight, kKeyF7, kKeyAltF7, kKeyDown, kKeyPgDn, kKeyUp, kKeyAltM, kKeyEsc});
  option1();
  ASSERT_EQ(con.shots.size(), 9u);
  // The tones are checked as a total over the whole key sequence, so this does not show which keys
  // sounded.
  EXPECT_EQ(con.tones, 4);
  for (const Shot& s : con.shots) {
    EXPECT_EQ(bar_row(s, kVendorLeft), -1);
    EXPECT_EQ(vendor_frame(s), kAttrBright);
  }

  screen_fresh(&con);
  // Vendor 1 has no printers, so the first Enter only sounds a tone. Down and a second Enter then
  // open vendor 2's list, seen in shot 3; one Esc leaves it and the other ends option 1.
  build({0, 1});
  keys({kKeyEnter, kKeyDown, kKeyEnter, kKeyEsc, kKeyEsc});
  option1();
  ASSERT_EQ(con.shots.size(), 5u);
  // screen_fresh set the count back to zero, so this tone comes from the first Enter alone.
  EXPECT_EQ(con.shots[1].tones, 1);
  EXPECT_EQ(vendor_frame(con.shots[1]), kAttrBright) << "still in the vendor list";
  EXPECT_EQ(pline(con.shots[1], kTop), "");
  EXPECT_EQ(printer_frame(con.shots[3]), kAttrBright);
  EXPECT_EQ(bar_row(con.shots[3], kPrinterLeft), kTop);
}

// Home and End: the first and the last entry, drawn as a page with the bar on it, in the
// vendor list (the printers following) and in the printer list (the strip following).
TEST_F(SelectionPick, HomeAndEndShowAPageWithTheBarOnTheEntry) {
  std::vector<int> printers(30, 1);
  printers[0] = 20;
  build(printers);
  store_info_message(4, "The last model.", "T.CTL");
  printer_named(printer_name(1, 20))->infomsg = 4;
  keys({kKeyEnd, kKeyHome, kKeyDown, kKeyDown, kKeyHome, kKeyEnter, kKeyEnd, kKeyHome, kKeyEsc,
        kKeyEsc});
  option1();
  ASSERT_EQ(con.shots.size(), 10u);
  const auto& s = con.shots;
  struct Expect {
    int shot;
    int left;  // the list looked at
    const char* top;
    const char* bottom;
    int bar;
  } expect[] = {
      {1, kVendorLeft, " - Vendor 19", " - Vendor 30", kBottom},   // End
      {2, kVendorLeft, " - Vendor 01", " - Vendor 12", kTop},      // Home
      {4, kVendorLeft, " - Vendor 01", " - Vendor 12", kTop + 2},  // Down Down
      {5, kVendorLeft, " - Vendor 01", " - Vendor 12", kTop},      // Home from the page
      {7, kPrinterLeft, " - Model 01.09", " - Model 01.20", kBottom},
      {8, kPrinterLeft, " - Model 01.01", " - Model 01.12", kTop},
  };
  for (const Expect& e : expect) {
    SCOPED_TRACE(e.shot);
    const Shot& shot = s[e.shot];
    EXPECT_EQ(shot.line(kTop, e.left, e.left + 37), e.top);
    EXPECT_EQ(shot.line(kBottom, e.left, e.left + 37), e.bottom);
    EXPECT_EQ(bar_row(shot, e.left), e.bar);
  }
  EXPECT_EQ(pline(s[1], kTop), " - Model 30.01") << "the printers follow the vendor bar";
  EXPECT_EQ(pline(s[2], kTop), " - Model 01.01");
  EXPECT_EQ(catalogue.current_printer, printer_named(printer_name(1, 1)));
  EXPECT_EQ(s[7].line(17, 0, 79), "The last model.") << "the strip follows the printer bar";
  EXPECT_EQ(s[8].line(17, 0, 79), "");
  EXPECT_EQ(con.tones, 0);

  // A list shorter than a page starts at its first line.
  screen_fresh(&con);
  build({1, 1, 1});
  keys({kKeyEnd, kKeyEsc});
  option1();
  ASSERT_EQ(con.shots.size(), 2u);
  EXPECT_EQ(vline(con.shots[1], kTop), " - Vendor 01");
  EXPECT_EQ(bar_row(con.shots[1], kVendorLeft), kTop + 2);
}

// Ticks stand still unless a test moves them: keys typed one after the other are typed
// within the second, and pause() makes the next one come after a longer pause.
class SelectionFind : public SelectionPick {
 protected:
  void SetUp() override {
    SelectionPick::SetUp();
    pc::ticks_set_virtual(true);
    con.before_key = [this](int wait) {
      if (pauses_.count(wait) != 0) pc::ticks_sleep(20);
    };
  }
  void TearDown() override {
    pc::ticks_set_virtual(false);
    SelectionPick::TearDown();
  }
  // Keys, a 0 standing for a pause before the next one.
  void type(std::initializer_list<uint16_t> k) {
    for (uint16_t key : k) {
      if (key == 0) {
        pauses_.insert(static_cast<int>(con.keys.size()));
      } else {
        con.keys.push_back(key);
      }
    }
  }
  // The bottom frame line of the vendor list and of the printer list.
  static std::string vendor_frame_line(const Shot& s) { return s.text(16, 0, 40); }
  static std::string printer_frame_line(const Shot& s) { return s.text(16, 40, 40); }

  std::set<int> pauses_;
};

std::string frame_with(const std::string& shown) {
  std::string line = "\xC8\xCD" + shown;
  line.resize(39, '\xCD');
  return line + "\xBC";
}

TEST_F(SelectionFind, TypingMovesTheBarToANameThatBeginsWithTheText) {
  for (const char* v : {"Acme", "Kestrel", "Kite", "Knot", "Lark"}) {
    add_vendor(v);
    add_printer((std::string(v) + " P1").c_str(), "P.GPD");
  }
  type({'k', 0, 'k', 'n', 'z', 'O', 0, 'a', 0, 'x', kKeyDown, 'k', kKeyDown, kKeyEsc});
  option1();
  ASSERT_EQ(con.shots.size(), 11u);
  const auto& s = con.shots;
  const std::string whole = vendor_frame_line(s[0]);
  EXPECT_EQ(whole, frame_with(""));
  struct Expect {
    int shot;
    int bar;           // vendor list row
    const char* text;  // shown in the frame; null: the frame whole
    int tones;
  } expect[] = {
      {1, 5, "k", 0},      // Kestrel
      {2, 6, "k", 0},      // after a pause, a new text from the next vendor on: Kite
      {3, 7, "kn", 0},     // a growing text from the highlighted one on: Knot
      {4, 7, "kn", 1},     // nothing begins with "knz": the bell, the bar and the text stay
      {5, 7, "knO", 1},    // letter case does not count
      {6, 4, "a", 1},      // round past the end: Acme
      {7, 4, nullptr, 2},  // no name begins with x
      {8, 5, nullptr, 2},  // Down
      {9, 6, "k", 2},      // a new text after another key, from the next vendor
      {10, 7, nullptr, 2},
  };
  for (const Expect& e : expect) {
    SCOPED_TRACE(e.shot);
    EXPECT_EQ(bar_row(s[e.shot], kVendorLeft), e.bar);
    EXPECT_EQ(s[e.shot].tones, e.tones);
    if (e.text == nullptr) {
      EXPECT_EQ(vendor_frame_line(s[e.shot]), whole);
      continue;
    }
    EXPECT_EQ(vendor_frame_line(s[e.shot]), frame_with(std::string(" Find: ") + e.text + " "));
    // The label in the frame's bright, the text in reverse video.
    EXPECT_EQ(s[e.shot].attr(16, 3), kAttrBright);
    EXPECT_EQ(s[e.shot].attr(16, 9), kAttrReverse);
    EXPECT_EQ(printer_frame_line(s[e.shot]), printer_frame_line(s[0]));
  }
  // The printers follow the bar.
  EXPECT_EQ(pline(s[3], kTop), " - Knot P1");
  EXPECT_EQ(pline(s[6], kTop), " - Acme P1");
  // The key help stays as it was.
  for (int row = 19; row <= 24; ++row) EXPECT_EQ(s[3].line(row, 0, 79), s[0].line(row, 0, 79));
}

TEST_F(SelectionFind, InThePrinterListTheBarAndTheStripFollow) {
  add_vendor("Omni");
  for (const char* p : {"Alpha", "Beta", "Bravo", "Charlie"}) add_printer(p, "P.GPD");
  for (int i = 1; i <= 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "Delta %02d", i);
    add_printer(name, "D.GPD");
  }
  store_info_message(7, "Delta 20: set the switches.", "T.CTL");
  printer_named("Delta 20")->infomsg = 7;
  type({kKeyEnter, 'b', 'r', 0, 'd', 'e', 'l', 't', 'a', ' ', '2', 0, 'B', 0, 'q', kKeyEsc,
        kKeyEsc});
  option1();
  ASSERT_EQ(con.shots.size(), 14u);
  const auto& s = con.shots;
  EXPECT_EQ(bar_row(s[2], kPrinterLeft), kTop + 1) << "b: Beta";
  EXPECT_EQ(bar_row(s[3], kPrinterLeft), kTop + 2) << "br: Bravo";
  EXPECT_EQ(printer_frame_line(s[3]), frame_with(" Find: br "));
  EXPECT_EQ(vendor_frame_line(s[3]), vendor_frame_line(s[0]));
  // "delta 2" is off the page: a page ending with the last printer, the bar on Delta 20.
  const Shot& far = s[10];
  EXPECT_EQ(pline(far, kTop), " - Delta 09");
  EXPECT_EQ(pline(far, kBottom), " - Delta 20");
  EXPECT_EQ(bar_row(far, kPrinterLeft), kBottom);
  EXPECT_EQ(printer_frame_line(far), frame_with(" Find: delta 2 "));
  EXPECT_EQ(far.line(17, 0, 79), "Delta 20: set the switches.");
  // B from Delta 20: round to Beta, off the page, which then starts with it.
  EXPECT_EQ(pline(s[11], kTop), " - Beta");
  EXPECT_EQ(bar_row(s[11], kPrinterLeft), kTop);
  EXPECT_EQ(s[11].line(17, 0, 79), "");
  EXPECT_EQ(s[12].tones, 1) << "q: none";
  EXPECT_EQ(bar_row(s[12], kPrinterLeft), kTop);
  for (int row = 19; row <= 24; ++row) EXPECT_EQ(far.line(row, 0, 79), s[1].line(row, 0, 79));
}

// A text longer than the frame line shows its end.
TEST_F(SelectionFind, ALongTextShowsItsEnd) {
  const std::string name = "Abcdefghijklmnopqrstuvwxyz0123456789";
  add_vendor(name.c_str());
  add_printer("P", "P.GPD");
  for (char c : name.substr(0, 30)) con.keys.push_back(static_cast<uint8_t>(c));
  con.keys.push_back(kKeyEsc);
  option1();
  ASSERT_EQ(con.shots.size(), 31u);
  EXPECT_EQ(vendor_frame_line(con.shots[30]), frame_with(" Find: " + name.substr(2, 28) + " "));
  EXPECT_EQ(con.tones, 0);
}

}  // namespace
