// The control document, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "unit/builder_fixture.h"

namespace {

class BuilderDocument : public BuilderTest {
 protected:
  static std::string document() {
    return std::string(control_document.buffer, static_cast<size_t>(control_document.size));
  }
};

TEST_F(BuilderDocument, ListsTheMarkedPrintersOfMarkedVendors) {
  printer_rec* a = printer("Acme", "Laser", "A.GPD");
  a->seq = 26;
  printer("Acme", "Unmarked", "U.GPD", false);
  add_vendor("Omega");
  add_printer("Marked alone", "M.GPD");
  catalogue.current_printer->attr = kAttrReverse;  // its vendor stays unmarked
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
  EXPECT_EQ(std::memchr(control_document.buffer, 0, static_cast<size_t>(control_document.size)),
            nullptr);
  EXPECT_TRUE(shows("Creating library control document."));
  EXPECT_TRUE(shows("Drivers: 2"));
  EXPECT_EQ(catalogue.current_printer, z);  // restored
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
  run.debug_level = 50;
  console.keys({kAnyKey});
  win_open(kWinWork);
  build_control_document();
  ASSERT_EQ(console.screens.size(), 1u);
  EXPECT_TRUE(screen_shows(console.screens[0], "Acme Jet            J.GPD       0001"));
  EXPECT_TRUE(screen_shows(console.screens[0], "Control document size = 77 bytes"));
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
