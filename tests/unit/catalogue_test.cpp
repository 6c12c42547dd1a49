// SPDX-License-Identifier: Apache-2.0
// The catalogue: vendor and printer lists and their ordering, redefinition, printer
// options, info messages with the duplicate report, pruning for an update, relinking.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/state.h"
#include "base/texts.h"
#include "catalogue/catalogue.h"
#include "catalogue/reader.h"
#include "pc/ascii.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "screen/output.h"
#include "screen/window.h"

namespace {

// Turns a printer's vendor_number back into a readable name by a linear search. A number that no
// listed vendor holds gives "?", so a printer left without its vendor appears as "?:name" in a
// failed comparison instead of stopping the test.
std::string vendor_name(int16_t number) {
  for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next)
    if (v->number == number) return v->name;
  return "?";
}

// The vendor list as "A,B,C"; fails the test when a prev link disagrees with next.
std::string vendor_order() {
  std::string s;
  const vendor_rec* prev = nullptr;
  // The loop step assigns prev before v moves on, so prev is the record just left, and null while
  // the head is examined. The head must therefore have a null prev link.
  for (vendor_rec* v = catalogue.vendor_list; v != nullptr; prev = v, v = v->next) {
    EXPECT_EQ(v->prev, prev) << "prev link of " << v->name;
    if (!s.empty()) s += ',';
    s += v->name;
  }
  return s;
}

// The printer list as "Vendor:Printer,...", links checked likewise.
std::string printer_order() {
  std::string s;
  const printer_rec* prev = nullptr;
  // Walks the list in stored order without sorting, so the result shows where add_printer placed
  // the record.
  for (printer_rec* p = catalogue.printer_list; p != nullptr; prev = p, p = p->next) {
    EXPECT_EQ(p->prev, prev) << "prev link of " << p->name;
    if (!s.empty()) s += ',';
    s += vendor_name(p->vendor_number) + ":" + p->name;
  }
  return s;
}

// Compares both names exactly, letter case included, unlike the catalogue's own lookup. The caller
// must give the spelling stored at that moment, and of two records with the same names only the
// first in the list is found.
printer_rec* find_printer(const char* vendor, const char* name) {
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
    if (vendor_name(p->vendor_number) == vendor && std::strcmp(p->name, name) == 0) return p;
  return nullptr;
}

// Runs a sequence of control-file events: "V:name" a vendor line, "P:name" a printer line
// (file name from the printer name), "U1"/"U0" update mode on/off, "L:vendor:printer" the
// installed library holds that printer (as the merge flags it), "R:vendor:printer" that
// printer is removed, "PRUNE" the catalogue is pruned for an update, "RESET" it is reset.
void play(const std::vector<std::string>& steps) {
  // A failed ASSERT or FAIL in here returns from play only. The calling test goes on with the
  // steps done so far, so its later comparisons may fail as well.
  for (const std::string& step : steps) {
    if (step == "U1" || step == "U0") {
      reader.updating = step == "U1";
    } else if (step == "PRUNE") {
      prune_for_update();
    } else if (step == "RESET") {
      catalogue_reset();
    } else if (step.rfind("R:", 0) == 0) {
      // The search starts at 2 to pass over the colon of the step letter. In "R:Alba:A1" the
      // second colon is at 6, so the vendor is the 4 characters from 2, "Alba", and the printer is
      // the rest from 7, "A1".
      size_t colon = step.find(':', 2);
      std::string vendor = step.substr(2, colon - 2);
      printer_rec* p = find_printer(vendor.c_str(), step.c_str() + colon + 1);
      ASSERT_NE(p, nullptr) << step;
      remove_printer(p);
    } else if (step.rfind("V:", 0) == 0) {
      add_vendor(step.c_str() + 2);
    } else if (step.rfind("P:", 0) == 0) {
      // The step "P:O1" defines printer "O1" with the file name "O1.gpd".
      std::string file = step.substr(2) + ".gpd";
      add_printer(step.c_str() + 2, file.c_str());
    } else if (step.rfind("L:", 0) == 0) {
      size_t colon = step.find(':', 2);
      std::string vendor = step.substr(2, colon - 2);
      printer_rec* p = find_printer(vendor.c_str(), step.c_str() + colon + 1);
      ASSERT_NE(p, nullptr) << step;
      // The flag goes on the printer and on its vendor, since pruning has to keep both: a vendor
      // dropped here would leave its installed printer without a name.
      p->logged = 1;
      for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next)
        if (v->number == p->vendor_number) v->logged = 1;
    } else {
      FAIL() << "unknown step " << step;
    }
  }
}

// Names the instances of the parameterised suites after the name member of the case. The call
// operator is a template, so one functor serves the different case structs. GoogleTest needs these
// names to be unique within a suite and made of letters, digits and underscores.
struct CaseName {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& p) const {
    return p.param.name;
  }
};

// The catalogue, the reader and the output state are globals shared by the tests. Resetting on
// both sides means that a test can count on vendor numbers and printer_seq starting at 1 and on
// update mode being off, and that nothing it leaves set reaches the next one.
class CatalogueFixture : public ::testing::Test {
 protected:
  void SetUp() override { reset_run_state(); }
  void TearDown() override { reset_run_state(); }
};

// ---------------------------------------------------------------------------------------
// Ordering of the lists

struct OrderCase {
  const char* name;
  std::vector<std::string> steps;
  // Written in the format of vendor_order, and the printers below in that of printer_order; an
  // empty string stands for an empty list.
  const char* vendors;
  const char* printers;
};

class CatalogueOrder : public CatalogueFixture, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(CatalogueOrder, ListsComeOutInTheirOrder) {
  const OrderCase& c = GetParam();
  play(c.steps);
  EXPECT_EQ(vendor_order(), c.vendors);
  EXPECT_EQ(printer_order(), c.printers);
}

// Outside update mode, a printer line that follows another of the same vendor is appended without
// looking for an earlier definition. Once the vendor has been left and selected again, the name is
// looked up without regard to case. In SameNameAfterOtherVendorRedefinesInPlace, o1 refills the
// record of O1 where it stands, while O3 matches nothing and goes after O2, the end of Orca's run,
// and so before Q1.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, CatalogueOrder,
    ::testing::Values(
        OrderCase{"VendorsSortedOnInsertion", {"V:Lark", "V:Wren", "V:Owl"}, "Lark,Owl,Wren", ""},
        // A name before the head becomes the head: the list is sorted throughout.
        OrderCase{"VendorBeforeTheHead",
                  {"V:Lark", "V:Wren", "V:Owl", "V:Finch"},
                  "Finch,Lark,Owl,Wren",
                  ""},
        OrderCase{"VendorAfterTheLast", {"V:Lark", "V:Wren", "V:Yak"}, "Lark,Wren,Yak", ""},
        OrderCase{"OrderIgnoresLetterCase",
                  {"V:delta", "V:Bravo", "V:charlie", "V:ALPHA"},
                  "ALPHA,Bravo,charlie,delta",
                  ""},
        // Letters fold to lower case, so '_' (between 'Z' and 'a') sorts before every letter.
        OrderCase{"PunctuationAgainstFoldedLetters",
                  {"V:apple", "V:Zed", "V:_under", "V:1st"},
                  "1st,_under,apple,Zed",
                  ""},
        OrderCase{"SameVendorInOtherCaseIsOneRecord",
                  {"V:Kestrel", "V:KESTREL", "V:kestrel", "P:K1"},
                  "Kestrel",
                  "Kestrel:K1"},
        OrderCase{"PrintersInOrderOfDefinition",
                  {"V:Orca", "P:O3", "P:O1", "P:O2"},
                  "Orca",
                  "Orca:O3,Orca:O1,Orca:O2"},
        // The vendor's later lines go to the end of its run, not to the end of the list.
        OrderCase{"ReturningVendorExtendsItsRun",
                  {"V:Orca", "P:O1", "P:O2", "V:Puffin", "P:Q1", "V:Orca", "P:O3"},
                  "Orca,Puffin",
                  "Orca:O1,Orca:O2,Orca:O3,Puffin:Q1"},
        OrderCase{"RunsAlternatingVendors",
                  {"V:Orca", "P:O1", "V:Puffin", "P:Q1", "V:Orca", "P:O2", "V:Puffin", "P:Q2"},
                  "Orca,Puffin",
                  "Orca:O1,Orca:O2,Puffin:Q1,Puffin:Q2"},
        // Runs follow the first printer of each vendor, whatever the vendor order.
        OrderCase{"RunOrderFollowsFirstPrinter",
                  {"V:Zeta", "V:Alpha", "V:Zeta", "P:Z1", "V:Alpha", "P:A1"},
                  "Alpha,Zeta",
                  "Zeta:Z1,Alpha:A1"},
        OrderCase{"SameNameTwiceInARowGivesTwoRecords",
                  {"V:Orca", "P:O1", "P:O1"},
                  "Orca",
                  "Orca:O1,Orca:O1"},
        OrderCase{"SameNameAfterOtherVendorRedefinesInPlace",
                  {"V:Orca", "P:O1", "P:O2", "V:Puffin", "P:Q1", "V:Orca", "P:o1", "P:O3"},
                  "Orca,Puffin",
                  "Orca:o1,Orca:O2,Orca:O3,Puffin:Q1"},
        OrderCase{"SameNameUnderAnotherVendorIsAnotherPrinter",
                  {"V:Orca", "P:Model 1", "V:Puffin", "P:Model 1"},
                  "Orca,Puffin",
                  "Orca:Model 1,Puffin:Model 1"},
        // In update mode even lines in a row look for an earlier definition.
        OrderCase{"UpdateModeSearchesEvenInARow",
                  {"V:Orca", "P:O1", "P:O2", "U1", "P:O1", "P:O4"},
                  "Orca",
                  "Orca:O1,Orca:O2,Orca:O4"}),
    CaseName());

TEST_F(CatalogueFixture, VendorLookupKeepsTheFirstSpelling) {
  add_vendor("Heron Office");
  // The pointer is kept so that the lookup below can be shown to return the same record, not
  // merely one with an equal name.
  vendor_rec* first = catalogue.current_vendor;
  add_vendor("Albatross");
  add_vendor("HERON OFFICE");
  EXPECT_EQ(catalogue.current_vendor, first);
  EXPECT_STREQ(first->name, "Heron Office");
  EXPECT_EQ(catalogue.vendor_count, 2);
  add_vendor("Cormorant");
  // Heron Office took 1 and Albatross 2. The second Heron line only selected a record, so
  // Cormorant gets 3.
  EXPECT_EQ(catalogue.current_vendor->number, 3) << "numbers count creations only";
}

// Vendors found through the index, checked against a plain model of the list: names in a
// scrambled order and letter case, some removed and some of those added again. After every
// step the list reads in sorted order under the first spelling of each name, and a name
// selects its own record.
TEST_F(CatalogueFixture, VendorLookupAgreesWithTheList) {
  // Folds as the catalogue is expected to, so the map's byte order on the keys equals the order of
  // the vendor list. For instance "vendor 10" comes before "vendor 10_b", and that before "vendor
  // 2".
  auto folded = [](std::string name) {
    for (char& c : name) c = ascii_lower(c);
    return name;
  };
  std::map<std::string, std::string> model;  // folded name -> the spelling kept
  // A fixed seed makes the 3000 steps the same on each run, so a failing step number can be
  // reproduced.
  uint32_t seed = 2024;
  auto next = [&seed](uint32_t below) {
    // A linear congruential generator on unsigned 32-bit arithmetic, which wraps without undefined
    // behaviour. The low bits of such a generator repeat after short periods, so the next line
    // drops eight of them before taking the remainder.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  for (int step = 0; step < 3000; ++step) {
    SCOPED_TRACE(step);
    // About one step in five removes a vendor. When the model is empty the step adds one instead,
    // which also keeps next() below from being called with 0 and dividing by zero.
    if (next(5) == 0 && !model.empty()) {
      vendor_rec* v = catalogue.vendor_list;
      // The skip count is at most size - 1, so v stops on a record and does not run off the end.
      // This relies on list and model having the same length, which the ASSERT at the end of the
      // previous step has established.
      for (uint32_t skip = next(static_cast<uint32_t>(model.size())); skip > 0; --skip) v = v->next;
      // The model entry has to go first: the key is made from v->name, and remove_vendor releases
      // the record that holds it.
      model.erase(folded(v->name));
      remove_vendor(v);
    } else {
      // 300 numbers with or without the suffix give 600 possible names. With some 2400 additions
      // many names come up again, so both lookup of an existing vendor and re-creation of a
      // removed one are exercised.
      std::string name = "Vendor " + std::to_string(next(300)) + (next(3) == 0 ? "_b" : "");
      for (char& c : name) c = next(2) ? ascii_upper(c) : ascii_lower(c);
      add_vendor(name.c_str());
      // emplace leaves an existing entry alone, which models the rule that the first spelling
      // stays. Assigning through model[...] would replace it. After a removal the key is gone, so
      // the next spelling counts as the first again.
      model.emplace(folded(name), name);
      ASSERT_NE(catalogue.current_vendor, nullptr);
      EXPECT_EQ(catalogue.current_vendor->name, model[folded(name)]);
    }
    std::string expected;
    for (const auto& [key, spelling] : model) expected += (expected.empty() ? "" : ",") + spelling;
    // ASSERT rather than EXPECT, because once list and model differ the skip count above is no
    // longer bounded by the list, and the later steps would tell nothing new.
    ASSERT_EQ(vendor_order(), expected);
  }
}

TEST_F(CatalogueFixture, NewRecordsAreFilledIn) {
  add_vendor("Osprey");
  add_printer("Osprey Jet 5", "oj5.gpd");
  const vendor_rec* v = catalogue.vendor_list;
  const printer_rec* p = catalogue.printer_list;
  EXPECT_EQ(v->number, 1);
  EXPECT_EQ(v->update, 0);
  EXPECT_EQ(v->logged, 0);
  EXPECT_EQ(v->attr_escape, 0xF8);
  EXPECT_EQ(v->attr, 7);
  EXPECT_FALSE(v->is_marked());
  EXPECT_EQ(catalogue.current_printer, p);
  EXPECT_EQ(p->vendor_number, 1);
  EXPECT_EQ(p->seq, 1);
  // printer_seq holds the number that the next printer will get: 1 has been given out, so 2 is
  // waiting.
  EXPECT_EQ(catalogue.printer_seq, 2);
  EXPECT_EQ(p->infomsg, 0);
  EXPECT_EQ(p->profmsg, nullptr);
  // The file name is stored in upper case, while the printer name keeps its spelling.
  EXPECT_STREQ(p->file_name, "OJ5.GPD");
  EXPECT_EQ(p->attr_escape, 0xF8);
  EXPECT_EQ(p->attr, 7);
  EXPECT_EQ(p->mark(), PrinterMark::kNone);
  EXPECT_STREQ(p->name, "Osprey Jet 5");

  reader.updating = true;
  add_vendor("Petrel");
  EXPECT_EQ(catalogue.current_vendor->update, 1);
  // Osprey was created before update mode, with update 0 as checked above. The 1 expected below
  // therefore cannot stem from its creation, as it does for Petrel.
  add_vendor("Osprey");
  add_printer("Osprey Jet 6", "oj6.gpd");
  EXPECT_EQ(catalogue.current_printer->update, 1);
  EXPECT_EQ(catalogue.current_vendor->update, 1) << "a printer added in update mode";
}

// The records are built to be printed straight from memory: attr_escape, attr and name must lie
// next to each other in this order. A field or padding put between them would end up in the output
// or break the escape.
TEST_F(CatalogueFixture, NameFollowsItsAttributeEscape) {
  add_vendor("Grebe");
  add_printer("Grebe Laser", "gl.gpd");
  catalogue.current_printer->set_mark(true);
  // Output state and video memory start afresh, because the cells are read back from row 0, column
  // 0 onwards.
  out = OutputState{};
  pc::video_reset();
  // Printing starts at the escape byte, takes the next byte as the attribute and goes on with the
  // name up to its terminating zero. Escape and attribute occupy no screen cell.
  win_puts(reinterpret_cast<const char*>(&catalogue.current_printer->attr_escape));
  win_puts(reinterpret_cast<const char*>(&catalogue.current_vendor->attr_escape));
  std::string row;
  // "Grebe Laser" fills columns 0 to 10 and "Grebe" columns 11 to 15, 16 cells together. Column 0
  // thus shows the attribute of the marked printer and column 11 that of the unmarked vendor.
  for (int c = 0; c < 16; ++c) row += static_cast<char>(scr_char_at(0, c));
  EXPECT_EQ(row, "Grebe LaserGrebe");
  EXPECT_EQ(scr_attr_at(0, 0), 112);
  EXPECT_EQ(scr_attr_at(0, 11), 7);
}

TEST_F(CatalogueFixture, AMarkSetsTheAttributeItIsDrawnIn) {
  add_vendor("Grebe");
  add_printer("Grebe Laser", "gl.gpd");
  printer_rec* p = catalogue.current_printer;
  // Only kSelected counts as marked. The other two states change the attribute and are reported by
  // mark(), but is_marked() stays false for them. kNone comes last so that the return to the
  // normal attribute is tested from a changed one.
  const struct {
    PrinterMark mark;
    uint8_t attr;
    bool marked;
  } cases[] = {
      {PrinterMark::kSelected, kAttrReverse, true},
      {PrinterMark::kUnsupported, kAttrBright, false},
      {PrinterMark::kFileMissing, kAttrBlinkBright, false},
      {PrinterMark::kNone, kAttrNormal, false},
  };
  for (const auto& c : cases) {
    p->set_mark(c.mark);
    EXPECT_EQ(p->mark(), c.mark);
    EXPECT_EQ(p->attr, c.attr) << static_cast<int>(c.mark);
    EXPECT_EQ(p->is_marked(), c.marked) << static_cast<int>(c.mark);
  }
  vendor_rec* v = catalogue.current_vendor;
  for (bool on : {true, false}) {
    v->set_mark(on);
    EXPECT_EQ(v->is_marked(), on);
    EXPECT_EQ(v->attr, on ? kAttrReverse : kAttrNormal);
  }
}

// Without a current vendor the line leaves no trace: no record is made and no sequence number is
// used up.
TEST_F(CatalogueFixture, PrinterBeforeAnyVendorIsNotAdded) {
  add_printer("Stray", "stray.gpd");
  EXPECT_EQ(catalogue.printer_list, nullptr);
  EXPECT_EQ(catalogue.printer_seq, 1);
}

// ---------------------------------------------------------------------------------------
// Redefinition

TEST_F(CatalogueFixture, RedefinitionRefillsTheRecordInItsPlace) {
  play({"V:Orca", "P:O1", "P:O2", "V:Puffin", "P:Q1"});
  printer_rec* o1 = find_printer("Orca", "O1");
  // These fields get values other than their defaults, so the checks below can tell which of them
  // a redefinition resets and which it leaves.
  o1->set_mark(true);
  o1->logged = 1;
  o1->infomsg = 4;
  o1->vnumber = 2;
  printer_rec* q1 = catalogue.current_printer;

  // Puffin was current in between, so Orca is a returning vendor and its printer line is looked
  // up; right after O2 it would have been appended as a new record. Both names are given in
  // another case to show that the match ignores it.
  add_vendor("ORCA");
  add_printer("o1", "NEWER.gpd");
  EXPECT_EQ(catalogue.printer_list, o1) << "same record, same place";
  EXPECT_STREQ(o1->name, "o1") << "spelling of the new line";
  EXPECT_STREQ(o1->file_name, "NEWER.GPD");
  // The three printers of the setup took 1 to 3. A redefinition draws a fresh number as a new
  // record does, so o1 gets 4 and 5 is next.
  EXPECT_EQ(o1->seq, 4);
  EXPECT_EQ(catalogue.printer_seq, 5);
  EXPECT_EQ(o1->attr, 7) << "no longer marked";
  EXPECT_FALSE(o1->is_marked());
  EXPECT_EQ(o1->logged, 0);
  EXPECT_EQ(o1->update, 0);
  EXPECT_EQ(o1->infomsg, 4) << "options stay without pending ones";
  EXPECT_EQ(o1->profmsg, nullptr);
  EXPECT_EQ(catalogue.current_printer, q1) << "the cursor does not move";
  EXPECT_EQ(printer_order(), "Orca:o1,Orca:O2,Puffin:Q1");
}

TEST_F(CatalogueFixture, RedefinitionTakesPendingOptionsAndUpdateMode) {
  play({"V:Orca", "P:O1", "V:Puffin", "P:Q1"});
  printer_rec* q1 = catalogue.current_printer;
  reader.updating = true;
  add_vendor("Orca");
  // The options are pending before add_printer is called, since the redefinition itself has to
  // pick them up: current_printer stays on Q1 and could not lead apply_printer_options to O1.
  catalogue.pending_infomsg = 9;
  std::strcpy(catalogue.pending_profmsg, "ORCA-1");
  add_printer("O1", "o1b.gpd");
  // At this point current_printer is still Q1. Had the redefinition not cleared the pending
  // values, this call would give them to Q1, which the checks on q1 would show.
  apply_printer_options();  // as the reader does after every entry with options

  printer_rec* o1 = find_printer("Orca", "O1");
  EXPECT_EQ(o1->infomsg, 9);
  ASSERT_NE(o1->profmsg, nullptr);
  EXPECT_STREQ(o1->profmsg, "ORCA-1");
  EXPECT_EQ(o1->update, 1);
  EXPECT_EQ(catalogue.current_vendor->update, 1);
  EXPECT_EQ(q1->infomsg, 0) << "the options went to the redefined printer only";
  EXPECT_EQ(q1->profmsg, nullptr);
  EXPECT_EQ(catalogue.pending_infomsg, 0);
  EXPECT_STREQ(catalogue.pending_profmsg, "");
}

// ---------------------------------------------------------------------------------------
// Printer options

struct OptionsCase {
  const char* name;
  int16_t infomsg_before;
  const char* profmsg_before;  // null: none
  // In the pending fields 0 and the empty string mean that nothing was given, so neither can be
  // used to clear an earlier value.
  int16_t pending_infomsg;
  const char* pending_profmsg;
  int16_t infomsg_after;
  const char* profmsg_after;
};

class CatalogueOptions : public CatalogueFixture,
                         public ::testing::WithParamInterface<OptionsCase> {};

TEST_P(CatalogueOptions, PendingValuesReachTheCurrentPrinter) {
  const OptionsCase& c = GetParam();
  play({"V:Tern", "P:T1"});
  printer_rec* p = catalogue.current_printer;
  // The starting values are set through the same call as the tested ones, so the printer gets its
  // text the regular way. strcpy cannot take null, hence the empty string for a case without
  // earlier text.
  catalogue.pending_infomsg = c.infomsg_before;
  std::strcpy(catalogue.pending_profmsg, c.profmsg_before ? c.profmsg_before : "");
  apply_printer_options();
  catalogue.pending_infomsg = c.pending_infomsg;
  std::strcpy(catalogue.pending_profmsg, c.pending_profmsg);
  apply_printer_options();
  EXPECT_EQ(p->infomsg, c.infomsg_after);
  // A null expectation means that no text was ever stored, which is different from an empty stored
  // one.
  if (c.profmsg_after == nullptr)
    EXPECT_EQ(p->profmsg, nullptr);
  else
    EXPECT_STREQ(p->profmsg, c.profmsg_after);
  // Applied values must be used up, or the next printer would inherit them.
  EXPECT_EQ(catalogue.pending_infomsg, 0);
  EXPECT_STREQ(catalogue.pending_profmsg, "");
}

// In ZeroKeepsEarlierNumber the first call stores 5 and "OLD"; the second finds 0 and "" pending
// and changes nothing. NegativeNumberIsANumber shows that the number is compared with zero and not
// tested for being positive: -2 is stored.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, CatalogueOptions,
    ::testing::Values(OptionsCase{"NothingPending", 0, nullptr, 0, "", 0, nullptr},
                      OptionsCase{"InfoOnly", 0, nullptr, 3, "", 3, nullptr},
                      OptionsCase{"ProfileOnly", 0, nullptr, 0, "TERN T1", 0, "TERN T1"},
                      OptionsCase{"ZeroKeepsEarlierNumber", 5, "OLD", 0, "", 5, "OLD"},
                      OptionsCase{"NewValuesReplaceOld", 5, "OLD", 7, "NEW TEXT", 7, "NEW TEXT"},
                      OptionsCase{"NegativeNumberIsANumber", 0, nullptr, -2, "", -2, nullptr}),
    CaseName());

// ---------------------------------------------------------------------------------------
// Info messages

TEST_F(CatalogueFixture, InfoMessagesStoreAndFind) {
  struct Step {
    int16_t number;
    // The numbers are distinct, so no duplicate report interrupts the test. They are neither
    // sorted nor all positive, and one text is empty, which is still a definition.
    const char* text;
  } steps[] = {{5, "five"}, {2, "two\nlines"}, {-1, "minus"}, {12, ""}, {7, "seven"}};
  for (const Step& s : steps) store_info_message(s.number, s.text, "BASE.CTL");
  EXPECT_EQ(catalogue.info_message_count, 5);
  // The maximum is 12 although 7 was stored last: a smaller number does not lower it.
  EXPECT_EQ(catalogue.info_message_max, 12);
  for (const Step& s : steps) {
    info_message_rec* m = find_info_message(s.number);
    ASSERT_NE(m, nullptr) << s.number;
    EXPECT_STREQ(m->text, s.text);
    EXPECT_EQ(m->use_count, 0);
    EXPECT_EQ(m->duplicate, 0);
  }
  EXPECT_EQ(find_info_message(0), nullptr);
  EXPECT_EQ(find_info_message(3), nullptr);

  // Definition order, both ways.
  std::vector<int> forward, backward;
  // The list is walked from the head over next and then from the tail over prev, so a wrong link
  // in either direction, or a tail that was not moved along, shows up.
  for (info_message_rec* m = catalogue.info_message_list; m; m = m->next)
    forward.push_back(m->number);
  for (info_message_rec* m = catalogue.info_message_tail; m; m = m->prev)
    backward.push_back(m->number);
  EXPECT_EQ(forward, (std::vector<int>{5, 2, -1, 12, 7}));
  EXPECT_EQ(backward, (std::vector<int>{7, 12, -1, 2, 5}));
}

// A negative number is counted but cannot raise the maximum, which starts at 0.
TEST_F(CatalogueFixture, InfoMessageMaxStartsAtZero) {
  store_info_message(-4, "below zero", "BASE.CTL");
  EXPECT_EQ(catalogue.info_message_max, 0);
  EXPECT_EQ(catalogue.info_message_count, 1);
}

TEST_F(CatalogueFixture, CountMessageLines) {
  EXPECT_EQ(count_message_lines(nullptr), 0);
  // The result is the number of newlines plus one, so a trailing newline opens one more line:
  // "a\n\nb\n" has three and gives 4. An empty text is one line, whereas a null message above has
  // none.
  struct Case {
    const char* text;
    int lines;
  } cases[] = {{"", 1}, {"one line", 1}, {"a\nb", 2}, {"\n", 2}, {"a\n\nb\n", 4}};
  for (const Case& c : cases) {
    // The message is made outside the catalogue and owned by m, which releases it at the end of
    // the pass; no list is involved.
    InfoMessagePtr m = make_info_message(1, c.text);
    EXPECT_EQ(count_message_lines(m.get()), c.lines) << c.text;
  }
}

// Shows the screen to the test at the key wait, then answers it with Enter.
class WaitingConsole : public pc::Console {
 public:
  void present() override {}
  void pump() override {}
  // The key wait calls this while the keyboard buffer is empty. The screen has to be copied before
  // the key is stored, because the report closes as soon as it gets one. A call adds four rows, so
  // one wait leaves exactly four.
  void idle(int, pc::WaitKind) override {
    ++waits;
    for (int r = 10; r <= 13; ++r) {
      std::string row;
      for (int c = 0; c < 80; ++c) row += static_cast<char>(scr_char_at(r, c));
      rows.push_back(row);
    }
    text_attr = scr_attr_at(11, 6);
    // The word is laid out as the PC BIOS delivers keys: scan code 0x1C in the high byte, carriage
    // return 0x0D in the low byte. Without it nothing in the test would end the wait.
    pc::kbd_store(0x1C0D);
  }
  void sleep_ms(int) override {}
  void tone(uint16_t, uint32_t) override { ++tones; }
  void bell() override {}
  void finish(int) override {}

  int waits = 0, tones = 0;
  uint8_t text_attr = 0;
  std::vector<std::string> rows;  // rows 10-13 as seen at the wait
};

class CatalogueDuplicate : public CatalogueFixture {
 protected:
  void SetUp() override {
    CatalogueFixture::SetUp();
    pc::console_install(&console);
  }
  void TearDown() override {
    // The console is a member of the fixture, so the global registration has to be withdrawn
    // before the fixture object and the console with it are destroyed.
    pc::console_install(nullptr);
    CatalogueFixture::TearDown();
  }
  WaitingConsole console;
};

// Removes trailing blanks only. Leading ones are part of the expected message texts and must
// survive.
std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST_F(CatalogueDuplicate, SecondDefinitionIsReportedAndIgnored) {
  win_define(8, 4, 1, 23, 78, 2, 15, "Work");
  win_open(8);
  win_printf("Reading control file:");
  // Copied after the window is open and written to, so that the comparison at the end covers its
  // characters and attributes byte for byte, not just an empty screen.
  std::vector<uint8_t> before(pc::video.mem, pc::video.mem + pc::kVideoBytes);

  store_info_message(3, "first text", "BASE.CTL");
  // The file name passed here is the one the report must show, since it tells where the second
  // definition stands, not the first.
  store_info_message(3, "second text", "EXTRA.CTL");

  info_message_rec* m = find_info_message(3);
  ASSERT_NE(m, nullptr);
  EXPECT_STREQ(m->text, "first text");
  // The flag is set on the record that is kept. No second record exists, as the null next link and
  // the count of 1 confirm.
  EXPECT_EQ(m->duplicate, 1);
  EXPECT_EQ(m->next, nullptr);
  EXPECT_EQ(catalogue.info_message_count, 1);

  ASSERT_EQ(console.waits, 1);
  ASSERT_EQ(console.rows.size(), 4u);
  EXPECT_NE(console.rows[0].find("RUN-TIME ERROR:"), std::string::npos) << console.rows[0];
  // Compares columns 5 to 75 of the screen row only, with the blanks at the right removed.
  EXPECT_EQ(trim(console.rows[1].substr(5, 71)),
            " Duplicate definition of .INFO_MESSAGE 3 in EXTRA.CTL");
  EXPECT_EQ(trim(console.rows[2].substr(5, 71)),
            "    Second definition ignored. - Any key to continue.");
  EXPECT_EQ(console.text_attr, 112);
  EXPECT_EQ(console.tones, 1) << "the beep";
  EXPECT_EQ(pc::kbd_waiting(), 0) << "the key was taken";

  // The pop-up is gone and the window that was reading is current again.
  EXPECT_EQ(windows.current_fixed, 8);
  // The slot must be empty and not only hidden, and the restored screen below must match the copy
  // taken before the report.
  EXPECT_EQ(windows.popups[1].get(), nullptr);
  std::vector<uint8_t> after(pc::video.mem, pc::video.mem + pc::kVideoBytes);
  EXPECT_EQ(after, before);
}

TEST_F(CatalogueDuplicate, KeyTypedAheadAnswersTheReport) {
  store_info_message(8, "eight", "BASE.CTL");
  // The key is already in the buffer when the report asks for one, so the wait ends without a call
  // to idle, waits stays 0 and the key is used up.
  pc::kbd_store(0x1C0D);
  store_info_message(8, "again", "BASE.CTL");
  EXPECT_EQ(console.waits, 0);
  EXPECT_EQ(find_info_message(8)->duplicate, 1);
  EXPECT_EQ(pc::kbd_waiting(), 0);
}

// ---------------------------------------------------------------------------------------
// Pruning for an update

struct PruneCase {
  const char* name;
  std::vector<std::string> steps;
  const char* vendors;
  const char* printers;
};

class CataloguePrune : public CatalogueFixture, public ::testing::WithParamInterface<PruneCase> {};

TEST_P(CataloguePrune, KeepsWhatTheUpdateConcerns) {
  const PruneCase& c = GetParam();
  play(c.steps);
  reader.updating = false;  // the end of every control file switches it off
  prune_for_update();
  EXPECT_EQ(vendor_order(), c.vendors);
  EXPECT_EQ(printer_order(), c.printers);
}

// Crake has no printers on purpose, to show that a vendor without any is dropped too when neither
// the update nor the installed library concerns it.
const std::vector<std::string> kBase = {"V:Alba", "P:A1", "P:A2",   "V:Brant",
                                        "P:B1",   "P:B2", "V:Crake"};

std::vector<std::string> base_and(std::vector<std::string> more) {
  std::vector<std::string> steps = kBase;
  steps.insert(steps.end(), more.begin(), more.end());
  return steps;
}

// A printer stays if it is flagged as installed or as defined in update mode, and vendors are
// judged by their own flags. In UpdateAndInstalledTogether, B1 stays as installed, A1 because it
// was redefined, and Eider and E1 because they were created under U1. E2 comes after U0 and
// carries neither flag, so it goes although its vendor stays. The survivors keep their order.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, CataloguePrune,
    ::testing::Values(
        PruneCase{"NothingConcernedDropsAll", kBase, "", ""},
        PruneCase{"InstalledPrintersStay", base_and({"L:Alba:A2", "L:Brant:B1"}), "Alba,Brant",
                  "Alba:A2,Brant:B1"},
        // The vendor was created before the update, but redefining its printer flags it.
        PruneCase{"RedefinedPrinterKeepsOldVendor", base_and({"U1", "V:BRANT", "P:B2"}), "Brant",
                  "Brant:B2"},
        PruneCase{"NewPrinterOfOldVendor", base_and({"U1", "V:Alba", "P:A3"}), "Alba", "Alba:A3"},
        PruneCase{"VendorNewInUpdateStaysWithoutPrinters", base_and({"U1", "V:Dunlin"}), "Dunlin",
                  ""},
        PruneCase{"UpdateAndInstalledTogether",
                  base_and({"L:Brant:B1", "U1", "V:Alba", "P:A1", "V:Eider", "P:E1", "U0",
                            "V:Eider", "P:E2"}),
                  "Alba,Brant,Eider", "Alba:A1,Brant:B1,Eider:E1"}),
    CaseName());

// ---------------------------------------------------------------------------------------
// Removing records

struct RemoveCase {
  const char* name;
  int count;   // records in the list
  int remove;  // index of the one removed
  const char* left;
  const char* successor;  // name of the record returned; "" for null
};

class CatalogueRemove : public CatalogueFixture,
                        public ::testing::WithParamInterface<RemoveCase> {};

// Names in sorted order, so vendors and printers share one table.
const char* const kRemoveNames[] = {"Anna", "Bert", "Cleo"};

// Lists bare names without the vendor prefix, so the left column of RemoveCase can serve for
// printers and vendors alike.
std::string names_of_printers() {
  std::string s;
  for (printer_rec* p = catalogue.printer_list; p; p = p->next)
    s += (s.empty() ? "" : ",") + std::string(p->name);
  return s;
}

TEST_P(CatalogueRemove, PrinterNeighboursAreJoined) {
  const RemoveCase& c = GetParam();
  add_vendor("Ibis");
  for (int i = 0; i < c.count; ++i) add_printer(kRemoveNames[i], "x.gpd");
  printer_rec* victim = catalogue.printer_list;
  for (int i = 0; i < c.remove; ++i) victim = victim->next;
  // The cursor is put on the victim for two reasons: the options applied next must reach it, and
  // the removal must be seen to clear a cursor that points at the record.
  catalogue.current_printer = victim;
  std::strcpy(catalogue.pending_profmsg, "OWNED TEXT");  // released with the record
  apply_printer_options();

  // remove_printer returns the following record, which lets a caller go on walking the list. From
  // here on victim is released and must not be read.
  printer_rec* next = remove_printer(victim);
  EXPECT_EQ(next ? std::string(next->name) : std::string(), c.successor);
  EXPECT_EQ(names_of_printers(), c.left);
  printer_order();  // checks the prev links
  EXPECT_EQ(catalogue.current_printer, nullptr) << "no cursor left on a released record";
}

TEST_P(CatalogueRemove, VendorNeighboursAreJoined) {
  const RemoveCase& c = GetParam();
  for (int i = 0; i < c.count; ++i) add_vendor(kRemoveNames[i]);
  vendor_rec* victim = catalogue.vendor_list;
  for (int i = 0; i < c.remove; ++i) victim = victim->next;
  // add_vendor left the cursor on the vendor added last, so it is moved to the victim; otherwise
  // the null check below would mean something only when the last one is removed.
  catalogue.current_vendor = victim;

  vendor_rec* next = remove_vendor(victim);
  EXPECT_EQ(next ? std::string(next->name) : std::string(), c.successor);
  EXPECT_EQ(vendor_order(), c.left);
  EXPECT_EQ(catalogue.current_vendor, nullptr) << "no cursor left on a released record";
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueRemove,
                         ::testing::Values(RemoveCase{"First", 3, 0, "Bert,Cleo", "Bert"},
                                           RemoveCase{"Middle", 3, 1, "Anna,Cleo", "Cleo"},
                                           RemoveCase{"Last", 3, 2, "Anna,Bert", ""},
                                           RemoveCase{"Only", 1, 0, "", ""}),
                         CaseName());

// ---------------------------------------------------------------------------------------
// Placing printers after records went: the catalogue remembers where each vendor's run
// begins and ends and where the list ends, and must forget what was released.

class CatalogueAfterRemoval : public CatalogueFixture,
                              public ::testing::WithParamInterface<OrderCase> {};

TEST_P(CatalogueAfterRemoval, NewPrintersFindTheirPlace) {
  const OrderCase& c = GetParam();
  play(c.steps);
  EXPECT_EQ(vendor_order(), c.vendors);
  EXPECT_EQ(printer_order(), c.printers);
}

// In LastOfRunRemoved the end of Alba's run must fall back from A2 to A1, so that A3 lands before
// B1. In PrunedVendorComesBack only Brant and B1 survive the pruning. Alba then returns as a new
// vendor without a run, so A3 goes to the end of the list, while B3 extends Brant's run and is
// placed before A3: Brant:B1,Brant:B3,Alba:A3.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, CatalogueAfterRemoval,
    ::testing::Values(
        OrderCase{"FirstOfRunRemoved",
                  {"V:Alba", "P:A1", "P:A2", "V:Brant", "P:B1", "R:Alba:A1", "V:Alba", "P:A3"},
                  "Alba,Brant",
                  "Alba:A2,Alba:A3,Brant:B1"},
        OrderCase{"FirstOfRunRemovedThenRedefined",
                  {"V:Alba", "P:A1", "P:A2", "V:Brant", "P:B1", "R:Alba:A1", "V:Alba", "P:a2"},
                  "Alba,Brant",
                  "Alba:a2,Brant:B1"},
        OrderCase{"LastOfRunRemoved",
                  {"V:Alba", "P:A1", "P:A2", "V:Brant", "P:B1", "R:Alba:A2", "V:Alba", "P:A3"},
                  "Alba,Brant",
                  "Alba:A1,Alba:A3,Brant:B1"},
        OrderCase{
            "MiddleOfRunRemoved",
            {"V:Alba", "P:A1", "P:A2", "P:A3", "V:Brant", "P:B1", "R:Alba:A2", "V:Alba", "P:A4"},
            "Alba,Brant",
            "Alba:A1,Alba:A3,Alba:A4,Brant:B1"},
        // A vendor whose printers all went starts a new run at the end of the list.
        OrderCase{"WholeRunRemoved",
                  {"V:Alba", "P:A1", "V:Brant", "P:B1", "R:Alba:A1", "V:Alba", "P:A2"},
                  "Alba,Brant",
                  "Brant:B1,Alba:A2"},
        OrderCase{"TailRemoved",
                  {"V:Alba", "P:A1", "V:Brant", "P:B1", "R:Brant:B1", "V:Crake", "P:C1"},
                  "Alba,Brant,Crake",
                  "Alba:A1,Crake:C1"},
        OrderCase{"TailRemovedInsideARun",
                  {"V:Alba", "P:A1", "P:A2", "R:Alba:A2", "V:Brant", "P:B1", "V:Alba", "P:A3"},
                  "Alba,Brant",
                  "Alba:A1,Alba:A3,Brant:B1"},
        OrderCase{"OnlyPrinterRemoved",
                  {"V:Alba", "P:A1", "R:Alba:A1", "P:A2", "V:Brant", "P:B1"},
                  "Alba,Brant",
                  "Alba:A2,Brant:B1"},
        OrderCase{
            "UpdateSearchAfterRemoval",
            {"V:Alba", "P:A1", "P:A2", "P:A3", "R:Alba:A1", "R:Alba:A3", "U1", "P:a2", "P:A4"},
            "Alba",
            "Alba:a2,Alba:A4"},
        // Pruning drops Alba with its number; the same name later is a new vendor.
        OrderCase{"PrunedVendorComesBack",
                  {"V:Alba", "P:A1", "P:A2", "V:Brant", "P:B1", "P:B2", "L:Brant:B1", "PRUNE",
                   "V:Alba", "P:A3", "V:Brant", "P:B3"},
                  "Alba,Brant",
                  "Brant:B1,Brant:B3,Alba:A3"},
        OrderCase{"PruneKeepsInnerPrinters",
                  {"V:Alba", "P:A1", "P:A2", "P:A3", "V:Brant", "P:B1", "P:B2", "L:Alba:A2",
                   "L:Brant:B1", "PRUNE", "V:Alba", "P:A4", "V:Brant", "P:B3", "V:Alba", "P:A5"},
                  "Alba,Brant",
                  "Alba:A2,Alba:A4,Alba:A5,Brant:B1,Brant:B3"},
        OrderCase{
            "PruneEmptiesTheList",
            {"V:Alba", "P:A1", "V:Brant", "P:B1", "PRUNE", "V:Crake", "P:C1", "V:Alba", "P:A2"},
            "Alba,Crake",
            "Crake:C1,Alba:A2"},
        // Vendor number 1 again after a reset, with nothing left of the old run.
        OrderCase{"ResetForgetsRuns",
                  {"V:Alba", "P:A1", "V:Brant", "P:B1", "RESET", "V:Crake", "P:C1", "V:Dunlin",
                   "P:D1", "V:Crake", "P:C2"},
                  "Crake,Dunlin",
                  "Crake:C1,Crake:C2,Dunlin:D1"}),
    CaseName());

// ---------------------------------------------------------------------------------------
// Overlong input

TEST_F(CatalogueFixture, OverlongTextsAreCutToTheirFields) {
  std::string vendor(150, 'v');
  std::string printer(120, 'p');
  add_vendor(vendor.c_str());
  // Of the 150 characters 99 are kept. The lookup must cut its argument to the same length, or an
  // overlong name would not find its own record again.
  EXPECT_EQ(std::strlen(catalogue.current_vendor->name), 99u);
  // A name that differs only beyond the field is the same vendor.
  add_vendor((std::string(99, 'V') + "different tail").c_str());
  EXPECT_EQ(catalogue.vendor_count, 1);

  add_printer(printer.c_str(), "abcdefghijklmnop.gpd");
  printer_rec* p = catalogue.current_printer;
  EXPECT_EQ(std::string(p->name), std::string(99, 'p'));
  // The 20 characters are cut to 12, the length of an 8.3 name with its dot, so the extension is
  // lost here.
  EXPECT_STREQ(p->file_name, "ABCDEFGHIJKL");

  // Redefinition with a longer line still matches the cut name and fits the record.
  add_vendor("Other");
  // A printer of another vendor in between makes the next line for the long-named vendor a lookup
  // instead of a plain append.
  add_printer("Q", "q.gpd");
  add_vendor(vendor.c_str());
  // The name has 103 characters. Cut to 99 and compared without regard to case it equals the
  // stored one, so the record of p is refilled with the new spelling and file name.
  add_printer((std::string(99, 'P') + "more").c_str(), "second.gpd");
  EXPECT_EQ(catalogue.printer_list, p);
  EXPECT_EQ(std::string(p->name), std::string(99, 'P'));
  EXPECT_STREQ(p->file_name, "SECOND.GPD");

  std::string text(2000, 't');
  store_info_message(1, text.c_str(), "BASE.CTL");
  // Message texts have a limit of their own: of 2000 characters 1759 are kept.
  EXPECT_EQ(std::strlen(find_info_message(1)->text), 1759u);
}

}  // namespace
