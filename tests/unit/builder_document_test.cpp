// SPDX-License-Identifier: Apache-2.0
// The control document, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "unit/builder_fixture.h"

namespace {

class BuilderDocument : public BuilderTest {
 protected:
  static std::string document() {
    return std::string(control_document.buffer.get(), static_cast<size_t>(control_document.size));
  }
};

TEST_F(BuilderDocument, ListsTheMarkedPrintersOfMarkedVendors) {
  printer_rec* a = printer("Acme", "Laser", "A.GPD");
  a->seq = 26;
  printer("Acme", "Unmarked", "U.GPD", false);
  add_vendor("Omega");
  add_printer("Marked alone", "M.GPD");
  catalogue.current_printer->set_mark(true);  // its vendor stays unmarked
  printer_rec* z = printer("Zeta", "Long printer name here", "LONGNAME.GPD");
  std::strcpy(catalogue.pending_profmsg, "Profile message of 25 ch.");
  apply_printer_options();
  z->seq = 0x1234;
  filedata.reference_total = 4;
  win_open(kWinWork);
  build_control_document();

  const std::string want =
      "Printer not listed  P000000.GPD 0000\r\n"
      "Acme Laser          A.GPD       001A\r\n"
      "Profile message of 2LONGNAME.GPD1234\r\n"
      "\x1A";
  EXPECT_EQ(document(), want);
  EXPECT_EQ(control_document.size, 3 * 38 + 1);
  EXPECT_EQ(
      std::memchr(control_document.buffer.get(), 0, static_cast<size_t>(control_document.size)),
      nullptr);
  EXPECT_TRUE(shows("Creating library control document."));
  EXPECT_TRUE(shows("Drivers: 2"));
  EXPECT_EQ(catalogue.current_printer, z);  // restored
}

// Vendor and printer names meet the 20-character field in every way: the vendor's alone
// fills it, the blank after it is the last character, the printer's name is cut; a driver
// file of 12 characters fills its own and the largest number still has four digits.
TEST_F(BuilderDocument, NamesAreCutAtTheirFields) {
  struct Case {
    std::string vendor;  // the vendors sort as listed
    const char* printer;
    const char* file;
    int seq;
  };
  const Case cases[] = {
      {"A" + std::string(19, 'a'), "Jet", "A.GPD", 1},
      {"B" + std::string(18, 'b'), "Jet", "B.GPD", 2},
      {"C" + std::string(17, 'c'), "Jet", "C.GPD", 0xFFFF},
      {"D", "Printer of 30 letters, or so!", "ABCDEFGH.GPD", 0xABC},
      {"E", "", "E.GPD", 0x10},
  };
  std::string want = doc_line("Printer not listed", "P000000.GPD", 0);
  for (const Case& c : cases) {
    printer_rec* p = printer(c.vendor.c_str(), c.printer, c.file);
    p->seq = c.seq;
    want += doc_line(c.vendor + " " + c.printer, c.file, c.seq);
  }
  filedata.reference_total = 5;
  win_open(kWinWork);
  build_control_document();
  EXPECT_EQ(document(), want + "\x1A");
  EXPECT_TRUE(shows("Drivers: 5 "));
}

TEST_F(BuilderDocument, TheDefaultDriverNameComesFromTheSettings) {
  std::strcpy(catalogue_settings.default_driver, "Any other printer");
  printer("Acme", "Jet", "J.GPD");
  filedata.reference_total = 1;
  build_control_document();
  EXPECT_EQ(document().substr(0, 38), "Any other printer   P000000.GPD 0000\r\n");
}

// A reference total too small for the marks cuts the document short instead of writing
// past its buffer.
TEST_F(BuilderDocument, NeverOutgrowsItsBuffer) {
  for (int i = 0; i < 40; ++i) printer("Acme", ("P" + std::to_string(i)).c_str(), "J.GPD");
  filedata.reference_total = 1;
  build_control_document();
  EXPECT_EQ(control_document.size, 2 * 38 + 1);
  EXPECT_LE(static_cast<size_t>(control_document.size) + 1, control_document.capacity);
}

TEST_F(BuilderDocument, DumpedAtDebugLevelFifty) {
  printer("Acme", "Jet", "J.GPD");
  filedata.reference_total = 1;
  startup_settings().debug_level = 50;
  console.keys({kAnyKey});
  win_open(kWinWork);
  build_control_document();
  ASSERT_EQ(console.screens.size(), 1u);
  EXPECT_TRUE(screen_shows(console.screens[0], "Acme Jet            J.GPD       0001"));
  EXPECT_TRUE(screen_shows(console.screens[0], "Control document size = 77 bytes"));
  EXPECT_TRUE(screen_shows(console.screens[0], "Press any key to continue."));  // its wait
  // The count leaves the output position where it was, so the dump starts over it at the
  // window's left column, on the line after the heading; each CR starts a new line.
  const auto& s = console.screens[0];
  const std::string rows[] = {"Creating library control document. ",
                              "Printer not listed  P000000.GPD 0000 ",
                              "Acme Jet            J.GPD       0001 ", "\x1A "};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(s[4 + i].substr(1, rows[i].size()), rows[i]) << screen_text(s);
}

}  // namespace
