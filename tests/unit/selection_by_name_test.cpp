// SPDX-License-Identifier: Apache-2.0
// Printers marked by name from a selection file: what a line must say to name a printer,
// and what is reported when it names none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "selection/by_name.h"
#include "selection/marking.h"

namespace {

class SelectionByName : public ::testing::Test {
 protected:
  void SetUp() override {
    catalogue_reset();
    add_vendor("Brightline");
    add_printer("Brightline Laser 300", "BL300.GPD");
    add_printer("Brightline Laser 600", "BL600.GPD");
    add_vendor("Tessel");
    add_printer("Tessel T-100", "T100.GPD");
    add_vendor("Caf\x82");  // e acute in the PC's character set
    add_printer("Caf\x82 1", "CAFE.GPD");
  }
  void TearDown() override { catalogue_reset(); }

  std::vector<NamedPrinter> select(const std::string& text) {
    return mark_named_printers(
        parse_named_printers(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }

  static bool marked(const char* name) {
    for (const printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
      if (std::string(p->name) == name) return p->attr == 112;
    ADD_FAILURE() << "no printer " << name;
    return false;
  }
};

TEST_F(SelectionByName, CaseTrailingBlanksCommentsAndEitherSpellingOfAName) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<const char*> marked;
  } cases[] = {
      {"as the pick lists show it", "Brightline\tBrightline Laser 300\n", {"Brightline Laser 300"}},
      {"ASCII case and trailing blanks ignored, CR LF lines",
       "brightline  \tBRIGHTLINE LASER 300 \t\r\nTESSEL\ttessel t-100",
       {"Brightline Laser 300", "Tessel T-100"}},
      {"comments and blank lines skipped",
       "# the office\n\n   \n#Tessel\tTessel T-100\nBrightline\tBrightline Laser 600\n",
       {"Brightline Laser 600"}},
      {"a name in UTF-8, as a terminal shows it", "Caf\xc3\xa9\tCaf\xc3\xa9 1\n", {"Caf\x82 1"}},
      {"a name in the control file's own bytes", "CAF\x82\tcaf\x82 1\n", {"Caf\x82 1"}},
      {"named twice, marked once",
       "Tessel\tTessel T-100\nTessel\tTessel T-100\n",
       {"Tessel T-100"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unmark_all();
    EXPECT_TRUE(select(c.text).empty());
    EXPECT_EQ(count_marked(), static_cast<int16_t>(c.marked.size()));
    for (const char* name : c.marked) EXPECT_TRUE(marked(name)) << name;
  }
  // A vendor is marked while one of its printers is, as F7 leaves it.
  for (const vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next)
    EXPECT_EQ(v->attr, std::string(v->name) == "Tessel" ? 112 : 7) << v->name;
}

TEST_F(SelectionByName, LinesThatNameNoPrinterAreReturnedWithTheirNumbers) {
  const std::string text =
      "Brightline\tBrightline Laser 300\n"
      " Tessel\tTessel T-100\n"         // 2: a leading blank is part of the name
      "Brightline Laser 600\n"          // 3: no TAB
      "Brightline\t\n"                  // 4: no printer
      "Tessel\tBrightline Laser 600\n"  // 5: another vendor's printer
      "\n"
      "Acme\tNope";  // 7: no line feed at the end
  const std::vector<NamedPrinter> missing = select(text);
  ASSERT_EQ(missing.size(), 5u);
  const long lines[] = {2, 3, 4, 5, 7};
  for (size_t i = 0; i < missing.size(); ++i) EXPECT_EQ(missing[i].line, lines[i]);
  EXPECT_FALSE(missing[1].has_tab);
  EXPECT_EQ(missing[1].vendor, "Brightline Laser 600");
  EXPECT_EQ(missing[4].vendor, "Acme");
  EXPECT_EQ(missing[4].printer, "Nope");
  // The lines that do name one are marked all the same; the run ends before anything is
  // written.
  EXPECT_TRUE(marked("Brightline Laser 300"));
}

TEST_F(SelectionByName, AnyBytesAtAll) {
  std::string text;
  for (int b = 0; b < 256; ++b) {
    text += static_cast<char>(b);
    if (b % 7 == 0) text += '\t';
  }
  text += std::string("\0\t\0\n\t\t\t\n\r\r\r", 11);
  for (size_t cut = 0; cut <= text.size(); cut += 13) select(text.substr(0, cut));
  EXPECT_EQ(count_marked(), 0);
}

}  // namespace
