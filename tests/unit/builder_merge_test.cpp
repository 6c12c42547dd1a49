// SPDX-License-Identifier: Apache-2.0
// An existing library at start-up: its control document read back, the printers it names
// found in the catalogue, flagged and marked, and what an update run then does with them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/exit.h"
#include "base/outcome.h"
#include "base/progress.h"
#include "builder/merge.h"
#include "builder/writer.h"
#include "catalogue/reader.h"
#include "pc/test_hooks.h"
#include "selection/marking.h"
#include "unit/builder_fixture.h"

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// Every line the walk takes from exactly these bytes, so a read past them is caught.
Lines walk(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  Lines lines;
  DocumentLine line;
  // The loop has no step of its own: next_document_line moves `at` on past the line it took and
  // returns false where the document ends.
  for (size_t at = 0; next_document_line(bytes.data(), bytes.size(), &at, &line);) {
    lines.emplace_back(line.name, line.driver);
    // No case here has more than two lines, so the cap matters only if the walk stops advancing:
    // the test then fails on a wrong list instead of running forever.
    if (lines.size() > 100) break;
  }
  return lines;
}

// Fills with blanks up to n, and cuts a longer string down to n, just as the fields of doc_line
// are made.
std::string padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

TEST(MergeDocument, LinesAndWhereTheWalkStops) {
  // The fields come back with their trailing blanks, so the expected pairs are padded to the field
  // widths, 20 for the name and 12 for the driver.
  const std::string a = doc_line("Acme Laser", "A.GPD", 1);
  const std::string b = doc_line("Brightline Jet", "B.GPD", 2);
  const std::pair<std::string, std::string> la = {padded("Acme Laser", 20), padded("A.GPD", 12)};
  const std::pair<std::string, std::string> lb = {padded("Brightline Jet", 20),
                                                  padded("B.GPD", 12)};
  // Fields go by position, not by content. In the case with NULs, "Ab", NUL, "cd" and 15 blanks
  // fill the 20 columns of the name, so the driver is still read from column 20 although the name
  // ends after two characters. A line feed that comes early leaves the fields after it empty, and
  // text beyond column 32 is passed over up to the line feed.
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"two lines and the end mark", a + b + "\x1A", {la, lb}},
      {"nothing", "", {}},
      {"only the end mark", "\x1A", {}},
      {"what follows the end mark is not read", a + "\x1A" + b, {la}},
      {"a NUL ends the document", a + std::string(1, '\0') + b, {la}},
      {"a last line without its line feed is left",
       a + "Cut short           C.GPD       0003\r",
       {la}},
      {"a short line ends its fields", "Short\r\n" + b, {{"Short", ""}, lb}},
      {"a bare line feed ends a line", "Name only\n", {{"Name only", ""}}},
      {"a NUL inside a field ends the field",
       std::string("Ab\0cd", 5) + padded("", 15) + std::string("D.GPD\0XYZ.GP0004\r\n", 18),
       {{"Ab", "D.GPD"}}},
      {"a line longer than its fields",
       padded("N", 20) + "TWELVE.CHARS" + "and more text\r\n",
       {{padded("N", 20), "TWELVE.CHARS"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(walk(c.bytes), c.lines);
  }
}

// The driver name decides, by its first 11 characters and without regard to case: "P000000.GPDX"
// and the blank-padded form pass, while "P000000.GP" is one character short and fails.
TEST(MergeDocument, TheDefaultRecord) {
  struct Case {
    const char* driver;
    bool is_default;
  } cases[] = {
      {"P000000.GPD ", true}, {"p000000.gpd", true},  {"P000000.GPDX", true},
      {"P000000.GP", false},  {"P000001.GPD", false}, {"", false},
  };
  for (const Case& c : cases) {
    DocumentLine line;
    // Only the driver is filled in, since the answer is expected to come from that field alone.
    txt_copy(line.driver, c.driver, sizeof line.driver);
    EXPECT_EQ(is_default_record(line), c.is_default) << c.driver;
  }
}

// Base for tests that read an installed library's control document back into a catalogue. A test
// builds the catalogue with add, writes a library with installed, runs the merge, and then reads
// the flags and marks off the global printer and vendor lists with the helpers below.
class MergeTest : public BuilderTest {
 protected:
  void SetUp() override {
    BuilderTest::SetUp();
    // The document read from an installed library is global state that outlives a test, so it is
    // released on both sides of each one.
    old_document_free();
  }
  void TearDown() override {
    old_document_free();
    BuilderTest::TearDown();
  }

  // Adds one printer through the same steps as the catalogue's own records. A profile message has
  // to be in the pending slot before add_printer and apply_printer_options run. With the default
  // file all printers share X.GPD, so the driver name cannot tell them apart.
  static printer_rec* add(const char* vendor, const char* name, const char* profmsg = nullptr,
                          const char* file = "X.GPD") {
    add_vendor(vendor);
    if (profmsg != nullptr)
      txt_copy(catalogue.pending_profmsg, profmsg, sizeof catalogue.pending_profmsg);
    add_printer(name, file);
    apply_printer_options();
    return catalogue.current_printer;
  }
  // Exact, case-sensitive match on the first vendor of that name, or null. Callers mostly use the
  // result unchecked, so a misspelt name crashes the test rather than failing an expectation.
  static vendor_rec* vendor_named(const char* name) {
    for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next)
      if (std::string(v->name) == name) return v;
    return nullptr;
  }
  static printer_rec* printer_named(const char* name) {
    for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
      if (std::string(p->name) == name) return p;
    return nullptr;
  }
  // Names come in the order of the printer list, not in the order in which the records flagged
  // them, so expectations must follow the catalogue.
  static std::vector<std::string> logged_printers() {
    std::vector<std::string> names;
    for (const printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
      if (p->logged == 1) names.emplace_back(p->name);
    return names;
  }
  // A mark has no field of its own here: it is read from the display attribute, which is reverse
  // for a marked printer.
  static std::vector<std::string> marked_printers() {
    std::vector<std::string> names;
    for (const printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
      if (p->attr == kAttrReverse) names.emplace_back(p->name);
    return names;
  }
  // Vendors carry a flag and a mark separate from those of their printers, so both lists have to
  // be cleared before the next pass.
  static void clear_flags() {
    for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next) {
      v->logged = 0;
      v->set_mark(false);
    }
    for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) {
      p->logged = 0;
      p->set_mark(false);
    }
  }

  // The control document of an installed library naming these printers.
  static std::string document(const std::vector<std::string>& names) {
    // The default record comes first with number 0, then the names numbered from 1, then the end
    // mark. Each line is 38 bytes: 20 for the name, 12 for the file, 4 hex digits and CR LF. All
    // named printers get X.GPD, so a test that needs the driver to choose between printers cannot
    // use this.
    std::string doc = doc_line("Printer not listed", "P000000.GPD", 0);
    int n = 1;
    for (const std::string& name : names) doc += doc_line(name, "X.GPD", n++);
    return doc + "\x1A";
  }
  void installed(const std::vector<std::string>& names,
                 std::vector<LibraryMember> members = {}) const {
    // The control document goes in front of the other members, where an installed library has it.
    // The vector is taken by value, so the caller's list is not changed.
    members.insert(members.begin(), member(kControlDocumentName, bytes_of(document(names))));
    write_bytes("dest/LIB.ZRL", library_image(members));
  }

  // The catalogue of the start-up tests.
  static void catalogue_of_three() {
    // Jet has a profile message, so a control document knows it as "BL jet" and not as "Brightline
    // Jet"; the other two go by vendor and name.
    add("Acme", "Laser 1", nullptr, "L1.GPD");
    add("Acme", "Laser 2", nullptr, "L2.GPD");
    add("Brightline", "Jet", "BL jet", "JET.GPD");
  }
};

// ---- finding a printer by the name the document holds ----------------------------------

TEST_F(MergeTest, FindAndFlag) {
  // Zeta's printers come first in the printer list, though Zeta is the last vendor.
  add_vendor("Acme");
  add("Zeta", "Z1");
  // "Acme Laserwriter Series 1" has 25 characters. Cut to the 20 of the document field it reads
  // "Acme Laserwriter Ser", which fits this printer and the next equally well.
  add("Acme", "Laserwriter Series 1");
  add("Acme", "Laserwriter Series 2");
  add("Acme", "Jet", "Acme wide carriage model 24");
  add("Ostrander", "Daisy 35", "Daisy 35");
  struct Case {
    const char* name;
    const char* found;  // null: none
    const char* vendor;
  } cases[] = {
      {"Zeta Z1             ", "Z1", "Zeta"},
      {"Acme Laserwriter Ser", "Laserwriter Series 1", "Acme"},  // the first of two
      {"Acme Laserwriter Series 2", "Laserwriter Series 2", "Acme"},
      {"Acme wide carriage m", "Jet", "Acme"},  // a profile message cut to the field
      {"Daisy 35            ", "Daisy 35", "Ostrander"},
      {"Acme", "Laserwriter Series 1", "Acme"},  // only the trimmed length counts
      {"acme laserwriter ser", nullptr, nullptr},
      {"Acme Jet", nullptr, nullptr},            // a printer with a profile is known by it
      {"Ostrander Daisy 35", nullptr, nullptr},  // the same
      {"Acme Laserwriter Series 12", nullptr, nullptr},
      {"Z1", nullptr, nullptr},
      {"                    ", nullptr, nullptr},
  };
  // The trimmed name must be a beginning of the printer's full name, in the same case. "Acme"
  // therefore finds the first Acme printer without a profile, while "Acme Laserwriter Series 12"
  // is longer than any name it could begin. A name of nothing but blanks would begin them all and
  // is refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int mode : {kMergeLog, kMergeMark}) {
      clear_flags();
      // Cleared so that the checks below see what this call selected and not a printer left over
      // from the row before.
      catalogue.current_vendor = nullptr;
      catalogue.current_printer = nullptr;
      // Each printer here has the driver X.GPD, so the name alone decides.
      int result = find_and_flag(c.name, "X.GPD", mode);
      if (c.found == nullptr) {
        EXPECT_EQ(result, kNotFound);
        EXPECT_TRUE(logged_printers().empty());
        EXPECT_TRUE(marked_printers().empty());
        continue;
      }
      // Marking includes logging: the flag is expected in both modes, and only the mark depends on
      // the mode.
      EXPECT_EQ(result, mode == kMergeMark ? kMarked : kLogged);
      EXPECT_EQ(logged_printers(), std::vector<std::string>{c.found});
      vendor_rec* v = vendor_named(c.vendor);
      EXPECT_EQ(v->logged, 1);
      EXPECT_EQ(catalogue.current_printer, printer_named(c.found));
      EXPECT_EQ(catalogue.current_vendor, v);
      // The flag must reach the owner of the printer found and no other vendor, even though
      // several vendors were passed on the way.
      for (const vendor_rec* w = catalogue.vendor_list; w != nullptr; w = w->next)
        if (w != v) {
          EXPECT_EQ(w->logged, 0) << w->name;
        }
      if (mode == kMergeMark) {
        EXPECT_EQ(marked_printers(), std::vector<std::string>{c.found});
        EXPECT_EQ(v->attr, kAttrReverse);
      } else {
        EXPECT_TRUE(marked_printers().empty());
        EXPECT_EQ(v->attr, kAttrNormal);
      }
    }
  }
}

// Records whose 20 characters fit several printers: each goes to the first not taken by a
// record before it whose driver file is its own, else the first not taken, else the first.
TEST_F(MergeTest, RecordsOfTwinsGoToTheirOwnPrinters) {
  // "Acme Laser 1000 Seri" is exactly 20 characters, so the three Laser printers look the same in
  // a document. The second and third also share a driver file, which leaves catalogue order to
  // separate them.
  add("Acme", "Laser 1000 Series", nullptr, "A.GPD");
  add("Acme", "Laser 1000 Series X", nullptr, "B.GPD");
  add("Acme", "Laser 1000 Series XL", nullptr, "B.GPD");
  add("Acme", "Jet", nullptr, "JET.GPD");
  const char* twin = "Acme Laser 1000 Seri";
  using Records = std::vector<std::pair<const char*, const char*>>;
  // In the case where every twin gets taken, the first B.GPD goes to Series X, A.GPD to Series,
  // and the next B.GPD to Series XL, the remaining twin with that driver. The fourth record finds
  // none left and falls back to the first twin. A name that fits a single printer skips all this
  // and may find it twice.
  struct Case {
    const char* what;
    Records records;
    std::vector<std::string> taken;  // the printer each record went to; "" not found
  } cases[] = {
      {"the second twin's driver", {{twin, "B.GPD       "}}, {"Laser 1000 Series X"}},
      {"the first twin's driver", {{twin, "A.GPD"}}, {"Laser 1000 Series"}},
      {"driver files compare as DOS names", {{twin, "b.gpd"}}, {"Laser 1000 Series X"}},
      {"one driver for two twins, in catalogue order",
       {{twin, "B.GPD"}, {twin, "B.GPD"}},
       {"Laser 1000 Series X", "Laser 1000 Series XL"}},
      {"a driver no twin has: the first not taken",
       {{twin, "C.GPD"}, {twin, "C.GPD"}},
       {"Laser 1000 Series", "Laser 1000 Series X"}},
      {"the driver's twins taken: the first not taken",
       {{twin, "A.GPD"}, {twin, "A.GPD"}},
       {"Laser 1000 Series", "Laser 1000 Series X"}},
      {"every twin taken: the first",
       {{twin, "B.GPD"}, {twin, "A.GPD"}, {twin, "B.GPD"}, {twin, "B.GPD"}},
       {"Laser 1000 Series X", "Laser 1000 Series", "Laser 1000 Series XL", "Laser 1000 Series"}},
      {"a name that fits one printer, whatever its driver",
       {{"Acme Jet", "OTHER.GPD"}, {"Acme Jet", "JET.GPD"}},
       {"Jet", "Jet"}},
      {"a name that fits none", {{"Acme Laser 2000", "A.GPD"}}, {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_flags();
    // One object serves all records of a case, because it has to know which printers the earlier
    // ones took. A new one for each case, along with the cleared flags, keeps a twin from counting
    // as taken already.
    DocumentNames names;
    std::vector<std::string> taken;
    for (const auto& [name, driver] : c.records) {
      // With the pointer cleared for each record, a null afterwards means that this record found
      // nothing.
      catalogue.current_printer = nullptr;
      const int result = names.find_and_flag(name, driver, kMergeLog);
      EXPECT_EQ(result, catalogue.current_printer != nullptr ? kLogged : kNotFound);
      taken.emplace_back(catalogue.current_printer != nullptr ? catalogue.current_printer->name
                                                              : "");
    }
    EXPECT_EQ(taken, c.taken);
  }
}

// ---- the choice at start-up ---------------------------------------------------------------

TEST_F(MergeTest, NoLibraryNoWindow) {
  catalogue_of_three();
  // Creating an entry below dest/LIB.ZRL turns that name into a directory. The first pass meets
  // the directory and the second, after the removal, meets nothing at all; both must count as no
  // library.
  make_dir("dest/LIB.ZRL/not-a-file");
  for (int pass = 0; pass < 2; ++pass) {
    existing_library_at_startup(1);
    std::filesystem::remove_all(host("dest/LIB.ZRL"));
  }
  EXPECT_TRUE(console.screens.empty());
  EXPECT_TRUE(console.tones.empty());
  EXPECT_TRUE(logged_printers().empty());
  EXPECT_EQ(old_library_index.item_count, 0);
}

// Both choices flag the printers of the installed library as logged; choice 2 marks them as well.
// Each case runs the whole step from a fresh catalogue.
TEST_F(MergeTest, ChoiceOneFlagsChoiceTwoAlsoMarks) {
  struct Case {
    const char* what;
    std::vector<uint16_t> keys;
    bool marks;
  } cases[] = {
      {"1", {'1'}, false},
      {"2", {'2'}, true},
      {"any other key beeps, ESC too", {kKeyEsc, 'x', '2'}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    catalogue_reset();
    catalogue_of_three();
    // Laser 2 is in the catalogue but not in the library, so it would show up in the lists below
    // if too much were flagged.
    installed({"Acme Laser 1", "BL jet"});
    console.screens.clear();
    console.tones.clear();
    for (uint16_t k : c.keys) console.keys({k});
    // Start-up has the prompt window open at this point. It is opened here so that the end of the
    // test can check that closing the dialog makes it the current window again.
    win_open(kWinPrompt);
    existing_library_at_startup(1);

    // A screen is recorded at each wait for a key, so equal counts mean that the window stayed up
    // until a valid choice came and took no key beyond it.
    ASSERT_EQ(console.screens.size(), c.keys.size());
    const auto& s = console.screens[0];
    const std::string window[] = {
        "Existing Library File",
        " Current library: " + dstpath + "LIB.ZRL",
        "Options:",
        "   1 - Select all drivers manually:",
        "       (drivers in current library will not be included in the library",
        "        you are about to install unless you re-select them manually.)",
        "   2 - Auto-select: Mark all drivers in current library.",
        "       (drivers in the current library will be marked for you and",
        "        included in the library you are about to install unless you",
        "        deselect them manually.)",
    };
    for (const std::string& line : window) EXPECT_TRUE(screen_shows(s, line)) << line;
    // One tone of 1000 when the window opens, then one of 15000 for each key refused. ESC, 'x',
    // '2' gives 1000, 15000, 15000, and a valid first key gives 1000 alone.
    std::vector<uint16_t> tones{1000};
    tones.insert(tones.end(), c.keys.size() - 1, 15000);
    EXPECT_EQ(console.tones, tones);

    EXPECT_EQ(logged_printers(), (std::vector<std::string>{"Laser 1", "Jet"}));
    EXPECT_EQ(vendor_named("Acme")->logged, 1);
    EXPECT_EQ(vendor_named("Brightline")->logged, 1);
    const std::vector<std::string> marked =
        c.marks ? std::vector<std::string>{"Laser 1", "Jet"} : std::vector<std::string>{};
    EXPECT_EQ(marked_printers(), marked);
    EXPECT_EQ(vendor_named("Acme")->attr, c.marks ? kAttrReverse : kAttrNormal);
    EXPECT_EQ(count_marked(), c.marks ? 2 : 0);

    EXPECT_EQ(win_record(kWinDialog).state, WinState::kClosed);
    EXPECT_EQ(windows.current_fixed, kWinPrompt);
    // Kept for the run; the stream only in update mode.
    EXPECT_EQ(old_library_index.item_count, 1);
    EXPECT_FALSE(old_document.bytes.empty());
    EXPECT_EQ(old_library_stream(), nullptr);
  }
}

// With install_all set nobody is asked, so there is no window and no tone. No key is queued
// either, and the result must be that of choice 1: flagged but not marked.
TEST_F(MergeTest, InstallAllTakesChoiceOneWithoutAKey) {
  catalogue_of_three();
  installed({"Acme Laser 1"});
  startup_settings().install_all = 1;
  existing_library_at_startup(1);
  EXPECT_TRUE(console.screens.empty());
  EXPECT_TRUE(console.tones.empty());
  EXPECT_EQ(logged_printers(), std::vector<std::string>{"Laser 1"});
  EXPECT_TRUE(marked_printers().empty());
}

// The argument says whether the index and document are kept for the rest of the run. With 0 both
// are released, but the marks already made from them stay in the catalogue.
TEST_F(MergeTest, KeepZeroReleasesIndexAndDocument) {
  catalogue_of_three();
  installed({"Acme Laser 2"});
  console.keys({'2'});
  existing_library_at_startup(0);
  EXPECT_EQ(marked_printers(), std::vector<std::string>{"Laser 2"});
  EXPECT_EQ(old_library_index.item_count, 0);
  EXPECT_TRUE(old_document.bytes.empty());
}

TEST_F(MergeTest, ADocumentOfOnlyTheDefaultRecordFlagsNothing) {
  catalogue_of_three();
  add("Printer", "not listed");  // what the default record's name would find
  installed({});
  // The merge writes its lines into the dialog window. These tests call it directly, without the
  // start-up step that would open the window, so they open it themselves.
  win_open(kWinDialog);
  merge_existing_library(kMergeMark);
  EXPECT_TRUE(console.screens.empty());
  EXPECT_TRUE(logged_printers().empty());
  // Each result line has " - " between the name and its outcome, so its absence shows that the
  // default record was passed over without a word.
  EXPECT_FALSE(shows(" - "));
  EXPECT_EQ(old_library_index.item_count, 1);
}

TEST_F(MergeTest, APrinterNotFoundWaitsForAKeyAndTheRestGoOn) {
  catalogue_of_three();
  // The unknown name stands between two known ones, so the test shows both that the line before it
  // was handled and that the walk goes on after the key.
  installed({"Acme Laser 1", "Gone Printer", "BL jet"});
  win_open(kWinDialog);
  console.keys({kAnyKey});
  merge_existing_library(kMergeLog);

  ASSERT_EQ(console.screens.size(), 1u);
  const auto& s = console.screens[0];
  EXPECT_TRUE(screen_shows(s, "Acme Laser 1         - logged")) << screen_text(s);
  EXPECT_TRUE(screen_shows(s, "Gone Printer         - NOT FOUND"));
  EXPECT_TRUE(screen_shows(s, "Press any key to continue."));
  EXPECT_EQ(console.tones, std::vector<uint16_t>{15000});
  EXPECT_EQ(logged_printers(), (std::vector<std::string>{"Laser 1", "Jet"}));
  // The prompt is blanked and the next line takes its place.
  EXPECT_EQ(attr_of("NOT FOUND"), kAttrBright);
  EXPECT_FALSE(shows("Press any key"));
  EXPECT_TRUE(shows("BL jet               - logged"));
  EXPECT_EQ(attr_of("BL jet"), kAttrNormal);
}

TEST_F(MergeTest, ALibraryThatCannotBeReadIsNotMerged) {
  std::vector<uint8_t> no_document = library_image({member("L1.GPD", filled(100, 1))});
  std::vector<uint8_t> truncated =
      library_image({member(kControlDocumentName, bytes_of(document({"Acme Laser 1"})))});
  // The header and index at the front stay whole, so the document's item is still found and only
  // the reading of its data comes up short.
  truncated.resize(truncated.size() - 10);
  // A length that no file holds, which must not be taken for what to allocate.
  std::vector<uint8_t> huge =
      library_image({member(kControlDocumentName, bytes_of(document({"Acme Laser 1"})))});
  // Overwrites the length in the first index item, which belongs to the control document, with
  // almost 4 GB.
  put_swapped32(huge.data() + kFlibHeaderSize + 16, 0xFFFFFFF0u);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<std::string> shown;
    bool located;  // the document's item is there
  } cases[] = {
      {"not a library", bytes_of("junk"), {"Can't read old library index:"}, true},
      {"no document",
       no_document,
       {"Can't locate driver control document file:", "Can't read old driver control document:"},
       false},
      {"a document cut short", truncated, {"Can't read old driver control document:"}, true},
      {"a document longer than any file", huge, {"Can't read old driver control document:"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    catalogue_reset();
    catalogue_of_three();
    write_bytes("dest/LIB.ZRL", c.file);
    // Only an update run keeps a stream open on the old library. Without this setting the check
    // for a null stream below would prove nothing.
    startup_settings().update_run = true;
    console.screens.clear();
    console.tones.clear();
    console.keys({kAnyKey});
    win_open(kWinDialog);
    merge_existing_library(kMergeMark);
    ASSERT_EQ(console.screens.size(), 1u);
    const auto& s = console.screens[0];
    for (const std::string& line : c.shown) EXPECT_TRUE(screen_shows(s, line)) << line;
    // The message about locating the document belongs only to a library whose index was read and
    // has no such item. For the junk file it must not appear, as the merge gives up at the index;
    // hence that case has `located` true.
    EXPECT_EQ(screen_shows(s, "Can't locate driver control document file:"), !c.located);
    EXPECT_TRUE(screen_shows(s, "Current driver library NOT merged:"));
    EXPECT_EQ(console.tones, std::vector<uint16_t>{15000});
    EXPECT_TRUE(logged_printers().empty());
    EXPECT_TRUE(marked_printers().empty());
    // Nothing of the library stays loaded, and no stream stays open on it.
    EXPECT_EQ(old_library_index.item_count, 0);
    EXPECT_EQ(old_library_stream(), nullptr);
    EXPECT_TRUE(old_document.bytes.empty());
    win_close(kWinDialog);
  }
}

// ---- update mode ------------------------------------------------------------------------

class MergeUpdate : public MergeTest {
 protected:
  void SetUp() override {
    MergeTest::SetUp();
    make_dir("tmp");
    // The temporary image of the installed library goes to this directory, apart from the
    // destination, so a test can see what is left there. The base TearDown unsets the variable.
    setenv("TMP", (root_ + "/tmp").c_str(), 1);
    // Different filler and trailer bytes tell the two libraries' members apart. Both have an
    // L1.GPD, and a comparison of the written library shows which of them was taken.
    old_l1 = member("L1.GPD", make_gpd({"W.WID"}, 'o'), 0x11);
    old_w = member("W.WID", filled(700, 3), 0x22);
    old_jet = member("JET.GPD", make_gpd({}, 'j'), 0x33);
    new_l1 = member("L1.GPD", make_gpd({"W.WID"}, 'N'), 0x44);
    new_l2 = member("L2NEW.GPD", make_gpd({}, 'M'), 0x55);
  }
  // The main control file, then an update that points Laser 2 at a new driver file.
  static void catalogue_with_update() {
    // T-100 is named neither by the update nor by the installed libraries of these tests, so
    // pruning has to remove it together with its vendor. The flag in `reader` is global and is put
    // back, so that later additions are ordinary ones.
    catalogue_of_three();
    add("Tessel", "T-100", nullptr, "T100.GPD");
    reader.updating = true;
    add("Acme", "Laser 2", nullptr, "L2NEW.GPD");
    reader.updating = false;
  }
  // Start-up from the existing-library step on, as with an UPDATE library.
  void start(std::initializer_list<uint16_t> keys) {
    // The order matters: update_run must be set before the existing library is read, or its stream
    // is not kept, and pruning comes last because it spares the printers that the merge has just
    // found.
    startup_settings().update_run = true;
    console.keys(keys);
    win_open(kWinPrompt);
    existing_library_at_startup(1);
    prune_for_update();
  }
  // Path of the temporary image. The name hides the fixture's `image` member, the source library's
  // bytes, which source() goes on using.
  std::string image() const { return "tmp/" + std::string(kTempImageName); }

  LibraryMember old_l1, old_w, old_jet, new_l1, new_l2;
};

// The free-space check refuses the first install; with room, the second takes the files
// the update library lacks from the image of the installed library.
TEST_F(MergeUpdate, TooLittleRoomThenAnInstallFromBothLibraries) {
  catalogue_with_update();
  installed({"Acme Laser 1", "BL jet"}, {old_l1, old_w, old_jet});
  // Kept to show that the refused install leaves the library as it was, and later that the
  // temporary image is a true copy of it.
  const std::string before = read_file("dest/LIB.ZRL");
  source({new_l1, new_l2});
  start({'2'});
  // Only what the update or the installed library concerns is left.
  EXPECT_EQ(printer_named("T-100"), nullptr);
  EXPECT_EQ(vendor_named("Tessel"), nullptr);
  EXPECT_EQ(marked_printers(), (std::vector<std::string>{"Laser 1", "Jet"}));
  ASSERT_NE(old_library_stream(), nullptr);
  // mark_printer works on the current vendor and printer, so both are set first.
  catalogue.current_vendor = vendor_named("Acme");
  catalogue.current_printer = printer_named("Laser 2");
  mark_printer();

  // Room for exactly the size of the installed library is still too little. A value of -1 ends the
  // pretence.
  pc::dos_fake_free_space(static_cast<int64_t>(before.size()));
  console.keys({kAnyKey});
  install_selected();
  // The first screen is from the choice at start-up, the second from the refusal.
  ASSERT_EQ(console.screens.size(), 2u);
  EXPECT_TRUE(screen_shows(console.screens[1], "No free space for required temporary file"));
  EXPECT_TRUE(filedata.no_image_room);
  EXPECT_EQ(read_file("dest/LIB.ZRL"), before);
  EXPECT_FALSE(exists(image()));
  EXPECT_EQ(progress.tmp_image[0], 0);

  pc::dos_fake_free_space(-1);
  console.keys({'2', kAnyKey});
  install_selected();
  ASSERT_EQ(outcome.status, ExitCode::kLibraryWritten);
  // The update library has no JET.GPD, so Jet's driver file is assigned to the volume number that
  // stands for the installed library.
  EXPECT_EQ(printer_named("Jet")->vnumber, kOldLibraryVolume);
  const std::string doc = doc_line("Printer not listed", "P000000.GPD", 0) +
                          doc_line("Acme Laser 1", "L1.GPD", printer_named("Laser 1")->seq) +
                          doc_line("Acme Laser 2", "L2NEW.GPD", printer_named("Laser 2")->seq) +
                          doc_line("BL jet", "JET.GPD", printer_named("Jet")->seq) + "\x1A";
  // The update's L1.GPD, the installed W.WID and JET.GPD, in compile order.
  EXPECT_EQ(library(), expected(doc, {new_l1, old_w, new_l2, old_jet}));
  // The image is held open with its name already removed from the directory, so it is looked for
  // among this process's open files. It still has the old library's bytes although the destination
  // has been written anew.
  const auto images = unnamed_in("tmp");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(testing_files::file_bytes(images[0]), before);

  // Closing the stream at exit is what finally frees the nameless image.
  exit_cleanup();
  EXPECT_TRUE(unnamed_in("tmp").empty());
  EXPECT_FALSE(exists(image()));
  EXPECT_EQ(old_library_stream(), nullptr);
}

// With no installed library to take files from, the update installs from its own library.
TEST_F(MergeUpdate, WithNothingToTakeFromTheUpdateStillInstalls) {
  struct Case {
    const char* what;
    bool library;  // a library without a document is there
    std::vector<uint16_t> keys;
  } cases[] = {
      {"no installed library", false, {kAnyKey}},
      {"a library that was not merged", true, {'2', kAnyKey, '2', kAnyKey}},
  };
  // Without a library only the install waits, for one key. With one that lacks a document,
  // start-up takes '2' and the key after its message, and the install takes the other two.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    catalogue_reset();
    // The case before has installed a library and left its state in globals. The record of the
    // existing library, the file itself, the source stream and the volumes all have to go before
    // the next case starts.
    existing = ExistingLibrary{};
    std::filesystem::remove(host("dest/LIB.ZRL"));
    if (c.library) write_bytes("dest/LIB.ZRL", library_image({old_jet}));
    catalogue_with_update();
    src_stream_close();
    volumes_reset();
    source({new_l1, new_l2});
    console.screens.clear();
    // All keys are queued here, so start gets an empty list; what start-up does not use is left
    // for the install.
    for (uint16_t k : c.keys) console.keys({k});
    start({});
    EXPECT_EQ(old_library_stream(), nullptr);
    EXPECT_EQ(marked_printers(), std::vector<std::string>{});
    ASSERT_NE(printer_named("Laser 2"), nullptr);
    catalogue.current_vendor = vendor_named("Acme");
    catalogue.current_printer = printer_named("Laser 2");
    mark_printer();
    install_selected();
    EXPECT_EQ(outcome.status, ExitCode::kLibraryWritten);
    const std::string doc = doc_line("Printer not listed", "P000000.GPD", 0) +
                            doc_line("Acme Laser 2", "L2NEW.GPD", printer_named("Laser 2")->seq) +
                            "\x1A";
    EXPECT_EQ(library(), expected(doc, {new_l2}));
    EXPECT_FALSE(exists(image()));
    // Put back so that the next case cannot pass on the status that this one left behind.
    outcome.status = ExitCode::kNothingWritten;
  }
}

}  // namespace
