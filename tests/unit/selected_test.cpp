// SPDX-License-Identifier: Apache-2.0
// Option 2: the list of marked printers in window 8.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/texts.h"
#include "catalogue/catalogue.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "selection/selected.h"
#include "selection_fixture.h"

namespace {

// Window 8: interior rows 4-23, columns 1-78.
constexpr int kLeft = 1, kRight = 78;
const char kPrompt[] = "Press [ESC] to quit, any other key to continue.";

// Fills the catalogue with marked printers and reads rows of window 8 out of the recorded screens.
class SelectionSelected : public ScreenFixture {
 protected:
  // n printers, all marked, spread over two vendors.
  void marked_printers(int n) {
    add_vendor("Vendor A");
    catalogue.current_vendor->set_mark(true);
    for (int i = 1; i <= n; ++i) {
      // Printers 1-10 belong to Vendor A and later ones to Vendor B, so a list of 11 or more
      // crosses from one vendor to the next. With 10 or fewer the second vendor is never added.
      if (i == 11) {
        add_vendor("Vendor B");
        catalogue.current_vendor->set_mark(true);
      }
      char name[32];
      std::snprintf(name, sizeof name, "Model %02d", i);
      add_printer(name, "M.GPD");
      catalogue.current_printer->set_mark(true);
    }
  }
  // Leaves out the frame columns 0 and 79. A blank row comes back as an empty string, which the
  // tests rely on.
  static std::string row(const Shot& s, int r) { return s.line(r, kLeft, kRight); }
};

TEST_F(SelectionSelected, NothingMarkedSaysSoAndWaitsForOneKey) {
  add_vendor("Vendor A");
  add_printer("Model 01", "M.GPD");
  // Keys are queued before the call, because show_selected does not return until it has read them.
  keys({'x'});
  show_selected();
  // One screen is recorded for each wait for a key, so the number of shots is the number of waits.
  ASSERT_EQ(con.shots.size(), 1u);
  const Shot& s = con.shots[0];
  EXPECT_EQ(s.line(3, 0, 79).find("Selected Drivers") != std::string::npos, true);
  // Both messages are 26 characters long and stand centred in the 78 columns: 26 blanks on the
  // left, so they start at column 27.
  EXPECT_EQ(s.text(8, 27, 26), "Nothing has been selected.");
  EXPECT_EQ(s.text(10, 27, 26), "Press any key to continue.");
  EXPECT_EQ(row(s, 7), "");
  // The window is closed again.
  EXPECT_EQ(row(screen_now(), 8), "");
}

TEST_F(SelectionSelected, PagesWhenTheWindowIsFull) {
  struct Case {
    int marked;
    int waits;  // page prompts and the closing key
  } cases[] = {{1, 1}, {18, 2}, {19, 3}};
  for (const Case& c : cases) {
    // The counts below start from nothing, so printers and shots from the previous case must not
    // carry over.
    screen_fresh(&con);
    marked_printers(c.marked);
    for (int i = 0; i < c.waits; ++i) keys({'x'});
    show_selected();
    ASSERT_EQ(static_cast<int>(con.shots.size()), c.waits) << c.marked;
    const Shot& first = con.shots[0];
    EXPECT_EQ(row(first, 4), "") << "the list starts on the second line";
    EXPECT_EQ(row(first, 5), " - Vendor A Model 01");
    EXPECT_EQ(first.attr(5, 4), kAttrReverse);
    EXPECT_EQ(first.attr(5, 13), kAttrReverse) << "the blank between the names";
    EXPECT_EQ(first.attr(5, 14), kAttrReverse);
    // Column 2 holds the dash: the highlight starts with the vendor name at column 4.
    EXPECT_EQ(first.attr(5, 2), kAttrNormal);
    if (c.marked >= 18) {
      EXPECT_EQ(row(first, 22), " - Vendor B Model 18");
      EXPECT_EQ(row(first, 23), kPrompt);
    }
    if (c.marked == 19) {
      // After the first prompt the next printer also lands on row 22 and is followed by a prompt
      // again, instead of starting a new page at the top.
      EXPECT_EQ(row(con.shots[1], 22), " - Vendor B Model 19");
      EXPECT_EQ(row(con.shots[1], 23), kPrompt);
    }
    const Shot& end = con.shots.back();
    // The closing text takes three rows. After a full page it ends on the bottom row 23 and so
    // starts on 21; after a short list it follows directly, on row 6 for one printer.
    const int at = c.marked >= 18 ? 21 : 5 + c.marked;
    EXPECT_EQ(row(end, at), "End of list:  If you want to add Items, repeat step 1.") << c.marked;
    EXPECT_EQ(row(end, at + 1), "   If you want to install listed Items, do step 3.");
    EXPECT_EQ(row(end, at + 2), "          To continue, press any key.");
  }
}

TEST_F(SelectionSelected, EscAtThePagePromptEndsTheListWithoutTheClosingText) {
  marked_printers(25);
  keys({kKeyEsc});
  show_selected();
  // The closing text would have waited for another key and so recorded a second shot.
  ASSERT_EQ(con.shots.size(), 1u);
  EXPECT_EQ(row(con.shots[0], 23), kPrompt);
}

TEST_F(SelectionSelected, ListsMarkedPrintersInCatalogueOrderAndKeepsTheCursors) {
  // Carter's printers come first in printer_list, Acme's vendor first in vendor_list;
  // Baker has no printers but is marked, as mark_all leaves it.
  add_vendor("Acme");
  add_vendor("Baker");
  add_vendor("Carter");
  add_printer("c1", "C1.GPD");
  add_printer("c2", "C2.GPD");
  // Naming Acme again makes it the current vendor once more, so its printers join the first vendor
  // although they come last in printer_list.
  add_vendor("Acme");
  add_printer("a1", "A1.GPD");
  add_printer("a2", "A2.GPD");
  add_printer("a3", "A3.GPD");
  for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next) v->set_mark(true);
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) {
    std::string n = p->name;
    if (n == "a1" || n == "a3" || n == "c2") p->set_mark(true);
    if (n == "a2") p->set_mark(PrinterMark::kFileMissing);  // not marked
  }
  // The title goes into the closing text with an "s" added; the paging test, which sets none,
  // shows "Items" there.
  std::snprintf(catalogue_settings.item_title, sizeof catalogue_settings.item_title, "Printer");
  // The cursors point at Baker and at c2, neither of them the head of its list, so a listing that
  // moved them without putting them back would be noticed.
  vendor_rec* vendor = catalogue.vendor_list->next;
  printer_rec* printer = catalogue.printer_list->next;
  catalogue.current_vendor = vendor;
  catalogue.current_printer = printer;
  keys({'x'});
  show_selected();
  ASSERT_EQ(con.shots.size(), 1u);
  const Shot& s = con.shots[0];
  EXPECT_EQ(row(s, 5), " - Acme a1");
  EXPECT_EQ(row(s, 6), " - Acme a3");
  EXPECT_EQ(row(s, 7), " - Carter c2");
  EXPECT_EQ(row(s, 8), "End of list:  If you want to add Printers, repeat step 1.");
  EXPECT_EQ(row(s, 9), "   If you want to install listed Printers, do step 3.");
  EXPECT_EQ(catalogue.current_vendor, vendor);
  EXPECT_EQ(catalogue.current_printer, printer);
}

TEST_F(SelectionSelected, LongNamesStayOnOneLine) {
  // Each name is 99 characters long, so either one alone is wider than the window.
  std::string vendor = "V" + std::string(98, 'v'), printer = "P" + std::string(98, 'p');
  add_vendor(vendor.c_str());
  add_printer(printer.c_str(), "P.GPD");
  add_printer("Short", "S.GPD");
  catalogue.vendor_list->set_mark(true);
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) p->set_mark(true);
  keys({'x'});
  show_selected();
  const Shot& s = con.shots.at(0);
  // The two names share 73 characters, 36 for the vendor and 37 for the printer. With " - " and
  // the blank between them the line is 77 wide, one less than the interior.
  EXPECT_EQ(row(s, 5), " - " + vendor.substr(0, 36) + " " + printer.substr(0, 37));
  // What a short name does not need goes to the other one: "Short" takes 5, so the vendor gets 68
  // and the line is 77 wide again.
  EXPECT_EQ(row(s, 6), " - " + vendor.substr(0, 73 - 5) + " Short");
  // The closing text follows on the very next row, so neither long line wrapped.
  EXPECT_EQ(row(s, 7).rfind("End of list:", 0), 0u);
}

}  // namespace
