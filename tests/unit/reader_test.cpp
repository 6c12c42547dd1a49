// SPDX-License-Identifier: Apache-2.0
// The control-file reader: what each kind of line does to the catalogue and the settings,
// the report of a line it does not recognise, and reading whole files of their own or as
// members of a source library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/outcome.h"
#include "base/progress.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "catalogue/reader.h"
#include "dos_fixture.h"
#include "library/index.h"
#include "library/locate.h"
#include "library/volume.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/window.h"

namespace {

// Reads one row of the screen as text, attributes left out. Trailing blanks are trimmed, so a test
// can compare a row without padding, and a row with nothing on it gives "".
std::string screen_row(int row) {
  std::string s;
  for (int c = 0; c < pc::kCols; ++c) s += static_cast<char>(scr_char_at(row, c));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Answers every key wait with Enter and keeps what the screen showed at it. A wait with the
// strip's prompt on row 18 is a "Command not recognized" report: the strip's upper row then
// holds the end of the text shown (all of it when it is short).
class WaitingConsole : public pc::Console {
 public:
  void present() override {}
  void pump() override {}
  void idle(int, pc::WaitKind) override {
    if (screen_row(18) == "Press any key to continue.") {
      const std::string prefix = "Command not recognized:";
      std::string text = screen_row(17);
      // The prefix is cut off only where it is on the row: a long text pushes it out, and the row
      // is then kept as it stands. screen_row has trimmed the row, so a report of an empty line is
      // the prefix alone. The size test covers that case, since substr past the end of the string
      // would throw.
      if (text.rfind(prefix, 0) == 0)
        text = text.size() > prefix.size() ? text.substr(prefix.size() + 1) : "";
      errors.push_back(text);
      // Taken during the wait, because the strip is blank again once the report returns and a test
      // could no longer see these attributes.
      strip_attr = scr_attr_at(17, 0);
      prompt_attr = scr_attr_at(18, 0);
    } else {
      // A wait for something else than the strip keeps the whole screen, one line a row, so that a
      // test can count such waits apart from the errors.
      std::string all;
      for (int r = 0; r < pc::kRows; ++r) all += screen_row(r) + "\n";
      other_waits.push_back(all);
    }
    // Stored last, after the screen has been read, so that the key ends the wait and the next wait
    // finds a screen of its own.
    pc::kbd_store(kKeyEnter);
  }
  void sleep_ms(int) override {}
  void tone(uint16_t, uint32_t) override { ++tones; }
  void bell() override {}
  void finish(int) override {}

  std::vector<std::string> errors;
  std::vector<std::string> other_waits;
  uint8_t strip_attr = 0, prompt_attr = 0;
  int tones = 0;
};

// Writes each line feed as '|', so that a text of several lines fits in one expected string:
// "Insert", a line feed and "the disk" become "Insert|the disk".
std::string visible(const char* text) {
  std::string s;
  for (const char* p = text; *p != 0; ++p) s += *p == '\n' ? '|' : *p;
  return s;
}

// Looks the number up in the vendor list. A printer whose number no vendor has shows as "?:" in
// the text, which makes the comparison fail instead of the walk running off the list.
std::string vendor_name(int16_t number) {
  for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next)
    if (v->number == number) return v->name;
  return "?";
}

// The part of the state a case looks at, as text.
std::string state(const std::string& key) {
  // Each branch gives a fixed form that the expected strings spell out. Lists are joined by commas
  // in list order, so the order of the records is checked too.
  const CatalogueSettings& cs = catalogue_settings;
  std::string s;
  if (key == "vendors") {
    for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next)
      s += (s.empty() ? "" : ",") + std::string(v->name) + "#" + std::to_string(v->number);
  } else if (key == "printers") {
    for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) {
      if (!s.empty()) s += ",";
      // Gives vendor:name=file, as in "A:M=M.GPD i3 p'Short'". The two options are added only when
      // set: a message number of 0 and a null profmsg count as none, so a plain printer ends after
      // its file name.
      s += vendor_name(p->vendor_number) + ":" + visible(p->name) + "=" + p->file_name;
      if (p->infomsg != 0) s += " i" + std::to_string(p->infomsg);
      if (p->profmsg != nullptr) s += " p'" + std::string(p->profmsg) + "'";
    }
  } else if (key == "messages") {
    for (info_message_rec* m = catalogue.info_message_list; m != nullptr; m = m->next)
      s += (s.empty() ? "" : ",") + std::to_string(m->number) + "=" + visible(m->text);
  } else if (key == "pending") {
    s = "i" + std::to_string(catalogue.pending_infomsg) + " p'" + catalogue.pending_profmsg + "'";
  } else if (key == "reader") {
    s = std::string("list ") + (reader.list_mode ? "1" : "0") + " collecting " +
        std::to_string(static_cast<int>(reader.collecting)) + " #" +
        std::to_string(reader.message_number) + " body '" + visible(reader.body) + "'";
  } else if (key == "main_title") {
    s = cs.main_title;
  } else if (key == "titles") {
    s = std::string(cs.category_title) + "/" + cs.item_title;
  } else if (key == "menu_opt") {
    for (const auto& opt : cs.menu_opt) s += std::string(opt) + "/";
  } else if (key == "menu_help") {
    // Starts at 1, as the help entries looked at are 1 to 3. The slash after each keeps an unset
    // one visible: with 1 and 3 given the result is "HELP1.TXT//ABCDEFGHIJKLMN/".
    for (int n = 1; n <= 3; ++n) s += std::string(cs.menu_help[n]) + "/";
  } else if (key == "esc_msg") {
    s = cs.esc_msg;
  } else if (key == "disk_volname") {
    s = cs.disk_volname;
  } else if (key == "default_driver") {
    s = cs.default_driver;
  } else if (key == "dswap") {
    // Null means that no message was ever stored, which "(none)" keeps apart from a message that
    // is stored but empty.
    s = cs.dswap_message != nullptr ? visible(cs.dswap_message.get()) : "(none)";
  } else if (key == "ver") {
    s = progress.ver;
  } else if (key == "next_ctlfile") {
    s = progress.next_ctlfile;
  } else if (key == "updating") {
    s = reader.updating ? "1" : "0";
  } else {
    // Many cases expect an empty string, so a misspelt key would pass unnoticed if it merely
    // returned one.
    ADD_FAILURE() << "no state " << key;
  }
  return s;
}

// Holds what the fixtures below share. It does not derive from ::testing::Test, so it can be
// joined to a plain test, a parameterized one and DosTree without giving the class a second Test
// base.
class ReaderBase {
 protected:
  void reset_all() {
    reset_run_state();
    pc::console_install(&console_);
    // As start-up leaves them: the title line open, the prompt strip current.
    define_windows();
    win_open(kWinTitle);
    win_open(kWinPrompt);
  }
  void finish_all() {
    // The installed pointer leads to console_, a member that is destroyed with the fixture, so it
    // is taken out before that happens.
    pc::console_install(nullptr);
    reset_run_state();
  }

  // Each line through the line processor, as the file reader hands it over.
  void feed(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
      // Cuts after each line feed and leaves it in the piece, since the processor can tell a line
      // with one from a line without. "A\nB" is fed as "A\n" and then "B"; an empty text feeds
      // nothing.
      size_t lf = text.find('\n', at);
      size_t end = lf == std::string::npos ? text.size() : lf + 1;
      std::string piece = text.substr(at, end - at);
      // A new ControlLine for each piece: the copy below writes no terminator, and a reused one
      // would keep the tail of a longer line before it.
      ControlLine line;
      // Strictly less, so at least one byte of the buffer stays after the text. A failed ASSERT
      // leaves only this function, and the calling test goes on with the lines fed so far.
      ASSERT_LT(piece.size(), static_cast<size_t>(kControlLineSize));
      std::memcpy(line.text, piece.data(), piece.size());
      process_control_line(line);
      at = end;
    }
  }

  // The brackets tell an empty report, "[]", from no report at all, "".
  std::string errors() const {
    std::string s;
    for (const std::string& e : console_.errors) s += "[" + e + "]";
    return s;
  }

  WaitingConsole console_;
};

// ---- single lines ------------------------------------------------------------------

struct LineCase {
  // Becomes part of the test's name, so it must be unique in the table and made of characters that
  // GoogleTest accepts there, without blanks or dots.
  const char* name;
  // May hold several lines, each with its own line feed; they are fed in order to the same reader,
  // so a later line sees what an earlier one set.
  const char* lines;
  const char* key;  // what to look at; "errors" for the strips shown
  const char* expected;
};

// Each row starts from a reset state, so rows do not depend on their order. Some inputs appear
// twice with another key, to check both the report and what was stored. An expected value also
// shows defaults: in MenuOptZeroToThree the entries 0 and 3 are replaced by "Choose" and "Go",
// while the two texts between them are the ones that were there before. A cut is counted in
// characters: 26 letters and "012" make the 29 of DiskVolnameCutTo29.
const LineCase kLineCases[] = {
    // Comments, empty lines and tabs
    {"BlanksThenSemicolonIsAComment", "   ; remark\n", "errors", ""},
    {"BlankLineIsIgnored", "    \n", "errors", ""},
    {"TabBeforeSemicolonIsNoComment", "\t; remark\n", "errors", "[; remark]"},
    {"TabAloneOutsideListModeIsReportedEmpty", "\t\n", "errors", "[]"},
    {"TabAloneInListModeIsIgnored", ".VENDOR \"Acme\"\n.PRINTERS\n\t\n", "errors", ""},
    {"TabsInsideBecomeBlanks", ".VENDOR\t\"Acme\"\n.PRINTERS\n\t\"M 1\"\t\"m1.gpd\"\n", "printers",
     "Acme:M 1=M1.GPD"},
    {"UnknownWordShowsWholeLine", "   .FOO bar\n", "errors", "[.FOO bar]"},

    // Settings
    {"MainTitleLowerCaseWordApostrophes", ".main_title 'Drivers for KORVEN'\n", "main_title",
     "Drivers for KORVEN"},
    {"MainTitleWithoutQuoteUnchangedUnreported", ".MAIN_TITLE Drivers\n", "errors", ""},
    {"WordWithLettersAppendedStillMatches", ".UPDATED\n", "updating", "1"},
    {"LettersAppendedStandBeforeTheValue", ".VERSIONX \"3.1\"\n", "ver", ""},
    {"Titles", ".VTITLE \"Manufacturer\"\n.PTITLE \"Model\"\n", "titles", "Manufacturer/Model"},
    {"TitlesOtherSpelling", ".CTITLE \"Maker\"\n.ITITLE \"Device\"\n", "titles", "Maker/Device"},
    {"EscMsg", ".ESC_MSG \"Leave\"\n", "esc_msg", "Leave"},
    {"DiskVolnameCutTo29", ".DISK_VOLNAME \"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\"\n",
     "disk_volname", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012"},
    {"DefaultDriverCutTo20", ".DEFAULT_DRIVER \"Printer not in the list at all\"\n",
     "default_driver", "Printer not in the l"},
    {"MenuOptZeroToThree", ".MENU_OPT 0 \"Choose\"\n.MENU_OPT 3 \"Go\"\n", "menu_opt",
     "Choose/Mark/Unmark items to be installed./List selected items./Go/"},
    {"MenuOptFourIgnoredUnreported", ".MENU_OPT 4 \"x\"\n.MENU_OPT -1 \"y\"\n", "errors", ""},
    {"MenuHelpUpperCasedCutTo14", ".MENU_HELP 1 'help1.txt'\n.MENU_HELP 3 \"abcdefghijklmnopq\"\n",
     "menu_help", "HELP1.TXT//ABCDEFGHIJKLMN/"},
    {"MenuHelpZeroAndFourIgnored", ".MENU_HELP 0 \"a\"\n.MENU_HELP 4 \"b\"\n", "menu_help", "///"},
    {"UpdateAloneOrOnSwitchesOn", ".UPDATE\n", "updating", "1"},
    {"UpdateOn", ".UPDATE ON\n", "updating", "1"},
    {"UpdateOffLowerCase", ".UPDATE\n.UPDATE   off\n", "updating", "0"},
    {"ControlFileLastOneWins", ".CONTROL_FILE \"first.ctl\"\n.CONTROL_FILE \"second\"\n",
     "next_ctlfile", "second"},

    // Vendors
    {"VendorSecondSpellingSelectsFirst", ".VENDOR \"Acme\"\n.CATEGORY \"ACME\"\n", "vendors",
     "Acme#1"},
    {"VendorWithoutQuoteIsReported", ".VENDOR Acme\n", "errors", "[Acme]"},
    {"VendorWithoutQuoteCreatesNothing", ".VENDOR \"Baker\"\n.VENDOR Acme\n", "vendors", "Baker#1"},
    {"VendorEndsListMode", ".VENDOR \"A\"\n.PRINTERS\n.VENDOR \"B\"\n\"M\" \"m\"\n", "errors",
     "[\"M\" \"m\"]"},

    // Printers
    {"PrinterBeforeAnyVendorIsReported", ".PRINTERS\n\"Model 10\" \"m10.gpd\"\n", "errors",
     "[\"Model 10\" \"m10.gpd\"]"},
    {"PrinterBeforeAnyVendorDropsItsOptions",
     ".PRINTERS .INFOMSG 3\n\"M\" \"m\" .PROFMSG \"x\"\n.VENDOR \"A\"\n.PRINTER \"N\" \"n\"\n",
     "printers", "A:N=N"},
    {"PluralLowerCaseStartsListMode", ".vendor 'Acme'\n.printers\n\"M1\" \"m1.gpd\"\n", "printers",
     "Acme:M1=M1.GPD"},
    {"PrinterXStartsListModeAndReportsX", ".PRINTERX\n", "errors", "[X]"},
    {"PrinterXListModeOn", ".PRINTERX\n", "reader", "list 1 collecting 0 #0 body ''"},
    {"ItemLineCarriesEntry", ".VENDOR \"Zenith\"\n.ITEMS \"Z-1\" \"z1.gpd\"\n", "printers",
     "Zenith:Z-1=Z1.GPD"},
    {"EntryNeedsDoubleQuote", ".VENDOR \"A\"\n.PRINTERS 'M' 'm'\n", "errors", "['M' 'm']"},
    {"OptionsBeforeEntry", ".VENDOR \"A\"\n.PRINTER .INFOMSG 3 .PROFMSG 'Short' \"M\" \"m.gpd\"\n",
     "printers", "A:M=M.GPD i3 p'Short'"},
    {"OptionsAfterEntryLaterProfmsgWins",
     ".VENDOR \"A\"\n.PRINTER \"M\" \"m\" .PROFMSG 'a' .INFOMSG 4 .PROFMSG 'b'\n", "printers",
     "A:M=M i4 p'b'"},
    {"OptionsOnBothSidesLaterWins",
     ".VENDOR \"A\"\n.PRINTER .PROFMSG 'a' \"M\" \"m\" .PROFMSG 'b'\n", "printers", "A:M=M p'b'"},
    {"OptionsWithoutEntryGoToNextPrinterAnyVendor",
     ".VENDOR \"A\"\n.PRINTER .INFOMSG 3\n.VENDOR \"B\"\n.PRINTER \"M\" \"m\"\n", "printers",
     "B:M=M i3"},
    {"InfomsgOutsideListModeIsPendingAndReported", ".INFOMSG 5\n", "errors", "[]"},
    {"InfomsgOutsideListModeStaysPending", ".INFOMSG 5\n", "pending", "i5 p''"},
    {"NegativeInfomsgDigitsSkipped", ".VENDOR \"A\"\n.PRINTER .INFOMSG -2 \"M\" \"m\"\n",
     "printers", "A:M=M i-2"},
    {"MissingFileNameIsEmpty", ".VENDOR \"A\"\n.PRINTER \"M\"\n", "printers", "A:M="},
    {"FileNameCutTo12", ".VENDOR \"A\"\n.PRINTER \"M\" \"abcdefghijklmnop.gpd\"\n", "printers",
     "A:M=ABCDEFGHIJKL"},
    {"UnterminatedNameTakesRestOfLine", ".VENDOR \"A\"\n.PRINTER \"Model 10 m10.gpd\n", "printers",
     "A:Model 10 m10.gpd|="},
    {"TextAfterEntryIgnored", ".VENDOR \"A\"\n.PRINTER \"M\" \"m\" junk\n", "errors", ""},
    {"QuoteLineOutsideListModeIsReported", ".VENDOR \"A\"\n\"M\" \"m\"\n", "errors",
     "[\"M\" \"m\"]"},
    {"SameNameTwiceGivesTwoRecords", ".VENDOR \"A\"\n.PRINTERS\n\"M\" \"m1\"\n\"M\" \"m2\"\n",
     "printers", "A:M=M1,A:M=M2"},

    // Message blocks
    {"InfoMessageTwoLinesOneLineFeed",
     ".INFO_MESSAGE 3\n\"Switch 4 on.\"\n'Then reset.'\n.ENDMSG\n", "messages",
     "3=Switch 4 on.|Then reset."},
    {"EndmsgRightAfterStoresEmpty", ".INFO_MESSAGE 7\n.ENDMSG\n", "messages", "7="},
    {"EmptyFirstBodyLineAddsNoLineFeed", ".INFO_MESSAGE 3\n\"\"\n\"B\"\n.ENDMSG\n", "messages",
     "3=B"},
    {"BodyLineWithoutQuoteGivesItsText", ".INFO_MESSAGE 3\n   Set switch 4  \n.ENDMSG\n",
     "messages", "3=Set switch 4"},
    {"VendorInsideBlockIsBody", ".INFO_MESSAGE 3\n.VENDOR \"X\"\n.ENDMSG\n", "messages",
     "3=.VENDOR \"X\""},
    {"VendorInsideBlockCreatesNothing", ".INFO_MESSAGE 3\n.VENDOR \"X\"\n.ENDMSG\n", "vendors", ""},
    {"CommandInsideBlockKeepsEffect", ".INFO_MESSAGE 3\n.ESC_MSG \"Out\"\n\"A\"\n.ENDMSG\n",
     "esc_msg", "Out"},
    {"SecondInfoMessageRestarts", ".INFO_MESSAGE 3\n\"A\"\n.INFO_MESSAGE 4\n\"B\"\n.ENDMSG\n",
     "messages", "4=B"},
    {"DswapRestartsInfoMessage", ".INFO_MESSAGE 3\n\"A\"\n.DSWAP_MESSAGE\n\"B\"\n.ENDMSG\n",
     "messages", ""},
    {"DswapMessage", ".DSWAP_MESSAGE extra\n\"Insert\"\n\"the disk\"\n.ENDMSG\n", "dswap",
     "Insert|the disk"},
    {"DswapMessageReplaced", ".DSWAP_MESSAGE\n\"A\"\n.ENDMSG\n.DSWAP_MESSAGE\n\"B\"\n.ENDMSG\n",
     "dswap", "B"},
    {"EndmsgOutsideBlockOnlyResets", ".ENDMSG\n", "reader", "list 0 collecting 0 #0 body ''"},
    {"OpenBlockState", ".INFO_MESSAGE 12 rest\n\"A\"\n", "reader",
     "list 0 collecting 1 #12 body 'A'"},
    {"UnterminatedBodyValueKeepsLineFeed", ".INFO_MESSAGE 3\n\"A\n\"B\"\n.ENDMSG\n", "messages",
     "3=A||B"},
};

class ReaderLines : public ::testing::TestWithParam<LineCase>, protected ReaderBase {
 protected:
  void SetUp() override { reset_all(); }
  void TearDown() override { finish_all(); }
};

TEST_P(ReaderLines, Effect) {
  const LineCase& c = GetParam();
  feed(c.lines);
  // The key "errors" is answered by the console's record and not by state(), which would fail on
  // it. The key is a C string, so it is made a std::string first; == would otherwise compare
  // addresses.
  std::string got = std::string(c.key) == "errors" ? errors() : state(c.key);
  EXPECT_EQ(got, c.expected) << c.lines;
}

// Every row becomes a test of its own, with its own SetUp and TearDown. The name function lets one
// be picked by name, as in Reader/ReaderLines.Effect/EscMsg, where the default would be a bare
// index.
INSTANTIATE_TEST_SUITE_P(Reader, ReaderLines, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& param) {
                           return std::string(param.param.name);
                         });

// For cases that need more than one look at the state, long generated lines, or a window and
// cursor set up beforehand.
class ReaderLine : public ::testing::Test, protected ReaderBase {
 protected:
  void SetUp() override { reset_all(); }
  void TearDown() override { finish_all(); }
};

// Each value is longer than its field: 79 of 90, 99 of 120, 79 of 100 and 99 of 150 characters are
// kept. The last check holds that a cut is silent.
TEST_F(ReaderLine, CapacitiesCutLongValues) {
  feed(".MAIN_TITLE \"" + std::string(90, 'T') + "\"\n");
  feed(".VERSION \"" + std::string(120, 'V') + "\"\n");
  feed(".CONTROL_FILE \"" + std::string(100, 'C') + "\"\n");
  feed(".VENDOR \"" + std::string(150, 'N') + "\"\n");
  EXPECT_EQ(state("main_title"), std::string(79, 'T'));
  EXPECT_EQ(state("ver"), std::string(99, 'V'));
  EXPECT_EQ(state("next_ctlfile"), std::string(79, 'C'));
  EXPECT_EQ(std::strlen(catalogue.vendor_list->name), 99u);
  EXPECT_EQ(errors(), "");
}

TEST_F(ReaderLine, VersionOnlyWhileNotGivenAndRedrawsTitle) {
  // The blank inside the quotes matters: the version is put straight after "KORVEN" in the title,
  // so " beta" gives "KORVEN beta".
  feed(".VERSION \" beta\"\n");
  EXPECT_EQ(state("ver"), " beta");
  EXPECT_NE(screen_row(1).find("KORVEN beta LIBRARY/DRIVER INSTALLATION PROCEDURE"),
            std::string::npos)
      << screen_row(1);
  // Redrawing the title must hand the current window back, or the text that follows would land in
  // the title line.
  EXPECT_EQ(windows.current_fixed, kWinPrompt);
  feed(".MAIN_TITLE \"Printers\"\n");
  EXPECT_NE(screen_row(1).find("KORVEN beta Printers"), std::string::npos) << screen_row(1);
  EXPECT_EQ(windows.current_fixed, kWinPrompt);

  // From here a version counts as given at start-up, so the control file's .VERSION must leave
  // "2.41" alone.
  startup_settings().ver_given = 1;
  std::strcpy(progress.ver, "2.41");
  feed(".VERSION \"other\"\n");
  EXPECT_EQ(state("ver"), "2.41");
}

TEST_F(ReaderLine, BodyLinesAndBodyCut) {
  feed(".INFO_MESSAGE 9\n");
  feed("\"" + std::string(600, 'a') + "\"\n");  // a body line keeps 499
  // No line feed is counted yet: it goes in front of the next body line and not behind this one,
  // so a block never ends with an extra one.
  EXPECT_EQ(reader.body_length, 499);
  // Each of these lines would add a line feed and 499 characters, which makes 499 + 5 * 500 = 2999
  // after the fifth. The length must stand at exactly kCatMessageMax by then.
  for (int i = 0; i < 5; ++i) feed("\"" + std::string(499, 'b') + "\"\n");
  EXPECT_EQ(reader.body_length, kCatMessageMax);
  feed(".ENDMSG\n");
  info_message_rec* m = find_info_message(9);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(std::strlen(m->text), static_cast<size_t>(kCatMessageMax));
  // The first 500 characters are the whole first line and its line feed, so what a cut drops is
  // the end of the body, not its start.
  EXPECT_EQ(std::string(m->text, 500), std::string(499, 'a') + "\n");
}

TEST_F(ReaderLine, UnrecognisedStripInWindowFive) {
  win_select(kWinPrompt);
  // A position that the strip does not use, so that the checks at the end can tell a restored
  // cursor from one left behind by the report.
  cur_goto(21, 10);
  feed(".FROBNICATE  the\tlist\n");
  // The two blanks stay two and the tab becomes one blank: the line is shown as converted, with no
  // blanks squeezed out.
  EXPECT_EQ(errors(), "[.FROBNICATE  the list]");
  EXPECT_EQ(console_.strip_attr, kAttrReverse);
  EXPECT_EQ(console_.prompt_attr, kAttrReverse);
  EXPECT_EQ(console_.tones, 1);  // the beep
  EXPECT_EQ(outcome.status, ExitCode::kCommandErrors);
  // Afterwards: a blank open strip, the window and position as they were.
  EXPECT_EQ(screen_row(17), "");
  EXPECT_EQ(screen_row(18), "");
  // The strip's window is blanked but left open, while the prompt window is current again and
  // output is back to the normal attribute.
  EXPECT_EQ(win_record(kWinInfo).state, WinState::kOpen);
  EXPECT_EQ(windows.current_fixed, kWinPrompt);
  EXPECT_EQ(cur_row(), 21);
  EXPECT_EQ(cur_col(), 10);
  EXPECT_EQ(out.attr, kAttrNormal);
}

TEST_F(ReaderLine, EscapeBytesInUnrecognisedLineCannotHideThePrompt) {
  // An attribute escape right before the blank-to-end byte would otherwise swallow it and
  // leave the prompt in that attribute.
  feed(std::string(".X \xF8") + "\n");
  // One error also proves that the prompt's text was whole, as the console files a wait under
  // errors only when row 18 reads exactly as the prompt. A damaged one would be in other_waits.
  ASSERT_EQ(console_.errors.size(), 1u);
  EXPECT_EQ(console_.prompt_attr, kAttrReverse);
}

TEST_F(ReaderLine, DuplicateInfoMessageIsNoCommandError) {
  feed(".INFO_MESSAGE 3\n\"first\"\n.ENDMSG\n.INFO_MESSAGE 3\n\"second\"\n.ENDMSG\n");
  // The first text wins and the second block is dropped; the record kept is marked as having a
  // duplicate. The notice waits for a key on a screen other than the strip, hence one entry in
  // other_waits, and the status is the one a file without errors ends with.
  EXPECT_EQ(state("messages"), "3=first");
  EXPECT_EQ(catalogue.info_message_list->duplicate, 1);
  EXPECT_EQ(console_.other_waits.size(), 1u);
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(outcome.status, ExitCode::kNothingWritten);
}

TEST_F(ReaderLine, EndlistWritesCarriageReturnAndStops) {
  win_select(kWinPrompt);
  cur_goto(21, 10);
  ControlLine line;
  std::strcpy(line.text, ".ENDLIST anything\n");
  // The result tells the caller to stop reading. The word after .ENDLIST plays no part, and the
  // cursor goes from row 21, column 10 to the start of the next row.
  EXPECT_EQ(process_control_line(line), LineResult::kEndList);
  EXPECT_EQ(cur_row(), 22);
  EXPECT_EQ(cur_col(), 1);
}

TEST_F(ReaderLine, AnyBytesAreSafe) {
  std::string junk;
  // 37 is odd, so the sequence passes through all 256 byte values before it repeats, and 998 bytes
  // hold each at least three times. The first zero byte is at index 145, where 145 * 37 + 11 =
  // 5376 = 21 * 256.
  for (int i = 0; i < 998; ++i) junk += static_cast<char>((i * 37 + 11) % 256);
  // The length 15 is given so that the zero byte and what follows it are part of the string; built
  // from the literal alone it would end after "Ac". The 980 bytes follow a quote that is never
  // closed, and the long number overflows an integer.
  std::vector<std::string> lines = {
      junk,
      std::string(".VENDOR \"Ac\0me\"", 15),
      std::string("\xFF\xF8\xF8\xF8\n"),
      std::string(".PRINTERS \"") + std::string(980, '\xF8'),
      ".INFOMSG 99999999999999999999999\n",
  };
  for (std::string& l : lines) {
    ControlLine line;
    ASSERT_LT(l.size(), static_cast<size_t>(kControlLineSize));
    std::memcpy(line.text, l.data(), l.size());
    process_control_line(line);
  }
  // The vendor's name ends at the zero byte, and the missing closing quote makes no difference.
  // None of the other lines adds a vendor.
  EXPECT_EQ(state("vendors"), "Ac#1");
  EXPECT_GE(console_.errors.size(), 2u);
}

// ---- whole files ---------------------------------------------------------------------

// A library image as the format lays it out: header, 25-byte items (32-bit fields
// word-swapped), then each member's data.
std::string library_bytes(const std::vector<std::pair<std::string, std::string>>& members) {
  // 25 bytes an item: 12 for the name, 4 for the offset, 4 for the size and 5 left zero.
  const size_t index_length = members.size() * 25;
  std::string out(14, '\0');
  out[0] = 0x0B;
  out[1] = static_cast<char>(0xCD);
  out[2] = static_cast<char>(0xAB);
  out[8] = 0x4C;
  // Stored low byte first, in 16 bits: two members give 50, so the bytes are 50 and 0.
  out[9] = static_cast<char>(index_length & 0xFF);
  out[10] = static_cast<char>(index_length >> 8);
  out[11] = 25;
  out[12] = static_cast<char>(members.size());
  // The two 16-bit halves change places, high half first, while each half is still low byte first:
  // 0x11223344 comes out as 22 11 44 33.
  auto swapped = [](uint32_t v) {
    std::string s(4, '\0');
    s[0] = static_cast<char>((v >> 16) & 0xFF);
    s[1] = static_cast<char>(v >> 24);
    s[2] = static_cast<char>(v & 0xFF);
    s[3] = static_cast<char>((v >> 8) & 0xFF);
    return s;
  };
  // Counted from the start of the library, so the first member's data begins after the header and
  // the whole index: at 14 + 50 = 64 for two members.
  uint32_t offset = static_cast<uint32_t>(14 + index_length);
  for (const auto& [name, data] : members) {
    std::string item(12, '\0');
    // Overwrites the front of twelve zero bytes, which leaves a shorter name padded with zeros. A
    // name must not exceed 12 characters, or the item would grow and shift the fields behind it.
    item.replace(0, name.size(), name);
    item += swapped(offset) + swapped(static_cast<uint32_t>(data.size())) + std::string(5, '\0');
    out += item;
    offset += static_cast<uint32_t>(data.size());
  }
  // The data must follow in the order in which the offsets were counted, without gaps.
  // MemberWithoutEndlistReadsOnIntoTheLibrary also relies on one member starting right where the
  // one before it ends.
  for (const auto& m : members) out += m.second;
  return out;
}

class ReaderFile : public DosTree, protected ReaderBase {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    // After DosTree's SetUp, which provides root_, and before the path and file name are filled
    // in, because the reset clears them.
    reset_all();
    std::snprintf(startup_settings().srcpath, sizeof startup_settings().srcpath, "%s/",
                  root_.c_str());
    std::strcpy(progress.ctlfile, "MAIN.CTL");
  }
  void TearDown() override {
    finish_all();
    DosTree::TearDown();
  }
  // Locates and opens the source library and reads its index, as start-up does.
  void open_library(const std::string& bytes) {
    write_file("DRV.SLB", bytes);
    // The steps depend on each other: the file must exist to be located, the stream is opened
    // under the name in srclib_found, and the index is read from that stream. A failed ASSERT ends
    // this function but not the test that called it.
    ASSERT_EQ(locate(settings().srcpath, "DRV"), 0);
    ASSERT_TRUE(src_stream_open(progress.srclib_found));
    ASSERT_EQ(read_source_index(), IndexStatus::kOk);
  }
};

TEST_F(ReaderFile, WorkedExample) {
  // Written in lower case while the name asked for is MAIN.CTL, so the lookup has to ignore case.
  write_file("main.ctl",
             "; drivers for the spring catalogue\r\n"
             ".MAIN_TITLE \"SPRING DRIVER INSTALLATION\"\r\n"
             ".VTITLE \"Manufacturer\"\r\n"
             ".INFO_MESSAGE 3\r\n"
             "\"Set DIP switch 4 to ON.\"\r\n"
             "\"Then switch the printer off and on.\"\r\n"
             ".ENDMSG\r\n"
             ".VENDOR \"Acme\"\r\n"
             ".PRINTERS\r\n"
             "\"Model 10\" \"m10.gpd\"\r\n"
             "\"Model 20\" \"m20.gpd\" .INFOMSG 3 .PROFMSG \"Acme M20\"\r\n"
             ".VENDOR \"Zenith\"\r\n"
             ".ITEM \"Z-1\" \"z1.gpd\"\r\n"
             ".ENDLIST\r\n"
             "this line is never read\r\n\x1A");
  read_control_file();
  EXPECT_EQ(state("main_title"), "SPRING DRIVER INSTALLATION");
  // The file sets only .VTITLE, so the second half is still the default item title.
  EXPECT_EQ(state("titles"), "Manufacturer/Item");
  EXPECT_EQ(state("messages"), "3=Set DIP switch 4 to ON.|Then switch the printer off and on.");
  EXPECT_EQ(state("vendors"), "Acme#1,Zenith#2");
  EXPECT_EQ(state("printers"),
            "Acme:Model 10=M10.GPD,Acme:Model 20=M20.GPD i3 p'Acme M20',Zenith:Z-1=Z1.GPD");
  EXPECT_EQ(catalogue.printer_list->seq, 1);
  // .VENDOR "Zenith" ended the list mode that .PRINTERS began, so it was the .ITEM line that
  // turned it on again. .ENDLIST stops the reading without turning it off.
  EXPECT_EQ(state("reader"), "list 1 collecting 0 #0 body ''");
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(outcome.status, ExitCode::kNothingWritten);
  EXPECT_NE(screen_row(20).find("Reading (override) control file:"), std::string::npos)
      << screen_row(20);
}

TEST_F(ReaderFile, LastLineWithoutLineFeedIsRead) {
  write_file("MAIN.CTL", ".VENDOR \"Acme\"\n.PRINTERS\n\"Last\" \"last.gpd\"");
  read_control_file();
  EXPECT_EQ(state("printers"), "Acme:Last=LAST.GPD");
}

TEST_F(ReaderFile, CtrlZEndsTheFileMidLine) {
  write_file("MAIN.CTL", ".ESC_MSG \"Out\"\x1A\n.VENDOR \"Hidden\"\n");
  read_control_file();
  // What stands before the Ctrl-Z is still processed as a line, though no line feed ended it; the
  // vendor after it is never seen.
  EXPECT_EQ(state("esc_msg"), "Out");
  EXPECT_EQ(state("vendors"), "");
}

TEST_F(ReaderFile, LongLineComesInPieces) {
  // 999 characters a read: the title takes its 79, and the rest of the line is a line of
  // its own, reported.
  std::string line = ".MAIN_TITLE '" + std::string(1200, 'T') + "'\n.ESC_MSG \"after\"\n";
  // The command and its quote take 13 characters, so the first read of 999 holds 986 of the Ts.
  // The other 214, with the closing quote, come as the second piece and match no command.
  write_file("MAIN.CTL", line);
  read_control_file();
  EXPECT_EQ(state("main_title"), std::string(79, 'T'));
  ASSERT_EQ(console_.errors.size(), 1u);
  // That piece is too long for the strip, whose upper row shows just its end and no prefix, so a
  // few leading characters are enough to recognise it.
  EXPECT_EQ(console_.errors[0].substr(0, 5), "TTTTT");
  EXPECT_EQ(state("esc_msg"), "after");
}

TEST_F(ReaderFile, NulAndHighBytesNeverStopTheFile) {
  const char bytes[] = ".VENDOR \"Ac\0me\"\n\xFF\xFE\xF8\n.VENDOR \"Baker\"\n";
  // sizeof counts past the zero byte inside the array, which strlen would stop at; the 1 taken off
  // is the literal's own terminator.
  write_file("MAIN.CTL", std::string(bytes, sizeof bytes - 1));
  read_control_file();
  // The rest of a line behind a zero byte is lost, but reading picks up at the next line. The line
  // of high bytes is the single one reported.
  EXPECT_EQ(state("vendors"), "Ac#1,Baker#2");
  EXPECT_EQ(console_.errors.size(), 1u);
}

TEST_F(ReaderFile, ProgressMarkBlinksEveryTenthLine) {
  // The text is 34 characters long and begins in column 1, so the mark stands in column 35. The
  // file's name is not part of it at this debug level.
  const int mark_col = 1 + static_cast<int>(std::strlen("Reading (override) control file:  "));
  std::string ten;
  // Empty lines and remarks in turn: they do nothing to the catalogue but still count as lines,
  // which is what drives the mark.
  for (int i = 0; i < 10; ++i) ten += i % 2 ? "; remark\n" : "\n";
  // Line 10 writes the mark; line 20 a destructive backspace over it.
  for (int lines : {10, 20}) {
    write_file("MAIN.CTL", lines == 10 ? ten : ten + ten);
    // Both rounds start from an empty window, so a mark left by the first cannot be taken for one
    // of the second.
    win_clear(kWinPrompt);
    read_control_file();
    EXPECT_EQ(reader.lines, lines);
    EXPECT_EQ(scr_char_at(20, mark_col), lines == 10 ? '#' : ' ') << lines;
    // After the mark the cursor stands one column past it; after the backspace it is on the mark's
    // own column, ready for the next one.
    EXPECT_EQ(cur_col(), lines == 10 ? mark_col + 1 : mark_col) << lines;
  }
}

TEST_F(ReaderFile, ChainedNameAndUpdateModeEndWithTheFile) {
  // Left over as if from an earlier file. Reading must replace it, and the second half of the test
  // shows that a file that chains nothing leaves the name empty.
  std::strcpy(progress.next_ctlfile, "STALE.CTL");
  write_file("MAIN.CTL",
             ".UPDATE\n.VENDOR \"Acme\"\n.PRINTERS\n\"M\" \"m\"\n.CONTROL_FILE \"more\"\n");
  read_control_file();
  EXPECT_EQ(state("next_ctlfile"), "more");
  EXPECT_FALSE(reader.updating);
  // Update mode is off again after the file, but a printer read while it was on keeps its stamp.
  EXPECT_EQ(catalogue.printer_list->update, 1);

  write_file("MORE.CTL", "; nothing chained\n");
  std::strcpy(progress.ctlfile, "MORE.CTL");
  read_control_file();
  EXPECT_EQ(state("next_ctlfile"), "");
}

TEST_F(ReaderFile, StateCarriesIntoTheNextFile) {
  // Leaves three things open at the end of the file: the current vendor, list mode and a message
  // block. The second file relies on all of them, as its last line is a printer only in list mode
  // and under Acme.
  write_file("MAIN.CTL", ".VENDOR \"Acme\"\n.PRINTERS\n.INFO_MESSAGE 3\n\"first half\"\n");
  write_file("MORE.CTL", "\"second half\"\n.ENDMSG\n\"M\" \"m\"\n");
  read_control_file();
  std::strcpy(progress.ctlfile, "MORE.CTL");
  read_control_file();
  EXPECT_EQ(state("messages"), "3=first half|second half");
  EXPECT_EQ(state("printers"), "Acme:M=M");
}

// The chain, then the UPDATE control file, once, then what that one chains: only the UPDATE
// file's printers are an update's, and only in an install.
TEST_F(ReaderFile, TheUpdateControlFileIsReadOnceAfterTheChain) {
  write_file("MAIN.CTL", ".VENDOR \"Acme\"\n.PRINTERS\n\"A\" \"a\"\n.CONTROL_FILE \"more\"\n");
  write_file("MORE.CTL", "\"B\" \"b\"\n");
  write_file("UPD.CTL", "\"C\" \"c\"\n.CONTROL_FILE \"after\"\n");
  write_file("AFTER.CTL", "\"D\" \"d\"\n");
  std::strcpy(startup_settings().updctl, "UPD.CTL");
  for (UpdateFile update : {UpdateFile::kInUpdateMode, UpdateFile::kLikeAnyOther}) {
    const bool install = update == UpdateFile::kInUpdateMode;
    SCOPED_TRACE(install ? "an install" : "the listing");
    // Without these two resets the second round would append its printers to those of the first.
    // The file name is set again as well, because the chain leaves it at AFTER.CTL.
    catalogue_reset();
    reader_reset();
    std::strcpy(progress.ctlfile, "MAIN.CTL");
    read_control_chain(update);
    std::string stamps;
    for (const printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
      stamps += std::string(p->name) + "=" + std::to_string(p->update) + " ";
    // C alone comes from UPD.CTL. D is 0 in an install too, since update mode ends with the file
    // and does not pass to the one it chains.
    EXPECT_EQ(stamps, install ? "A=0 B=0 C=1 D=0 " : "A=0 B=0 C=0 D=0 ");
    EXPECT_STREQ(progress.ctlfile, "AFTER.CTL");
    EXPECT_FALSE(reader.updating);
  }
}

// A chain ends with a file that chains none; the next file (the UPDATE control file) starts
// a chain of its own, so coming back to a file that a finished chain read is no loop.
TEST_F(ReaderFile, AFinishedChainIsNoLoopForTheNext) {
  write_file("MAIN.CTL", ".CONTROL_FILE \"more.ctl\"\n");
  write_file("MORE.CTL", "; the end of the chain\n");
  write_file("UPD.CTL", ".CONTROL_FILE \"MAIN.CTL\"\n");
  // The first two reads are one finished chain; the other three are a second one that goes through
  // the same two files. If the names of the first chain were still remembered, the second MAIN.CTL
  // would count as a loop.
  for (const char* name : {"MAIN.CTL", "MORE.CTL", "UPD.CTL", "MAIN.CTL", "MORE.CTL"}) {
    std::strcpy(progress.ctlfile, name);
    read_control_file();
  }
  EXPECT_EQ(state("next_ctlfile"), "");
  EXPECT_EQ(outcome.status, ExitCode::kNothingWritten);
}

TEST_F(ReaderFile, MemberOfTheSourceLibrary) {
  // There is no MAIN.CTL on disk, so the member is read. The binary member right behind it must
  // not be touched, and .ENDLIST is what stops the reading before it. The length 11 keeps the zero
  // byte and the text after it in the data.
  open_library(library_bytes({
      {"README.TXT", "not a control file\r\n"},
      {"MAIN.CTL", ".VENDOR \"Acme\"\r\n.PRINTERS\r\n\"M\" \"m\"\r\n.ENDLIST\r\n"},
      {"M.GPD", std::string("\x01\x02\x1A\x00garbage", 11)},
  }));
  win_select(kWinPrompt);
  win_clear(kWinPrompt);
  read_control_file();
  EXPECT_EQ(state("printers"), "Acme:M=M");
  EXPECT_EQ(errors(), "");
  EXPECT_NE(screen_row(20).find("Reading library control file:"), std::string::npos)
      << screen_row(20);
}

// Many editors begin a UTF-8 file with a byte-order mark: skipped at the start of a file of
// its own and of a member, and only there; a file of the mark alone is empty.
TEST_F(ReaderFile, ByteOrderMarkAtTheStartIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  // The second mark is at the start of a line but not of the file, so it stays part of the line
  // and makes the command unknown.
  write_file("MAIN.CTL", bom + ".VENDOR \"Acme\"\r\n" + bom + ".VENDOR \"Baker\"\r\n");
  write_file("EMPTY.CTL", bom);
  read_control_file();
  EXPECT_EQ(state("vendors"), "Acme#1");
  EXPECT_EQ(errors(), "[" + bom + ".VENDOR \"Baker\"]");
  EXPECT_EQ(reader.line_number, 2);
  std::strcpy(progress.ctlfile, "EMPTY.CTL");
  read_control_file();
  // The mark is not counted as a line, and no empty line is reported for it.
  EXPECT_EQ(reader.line_number, 0);
  EXPECT_EQ(console_.errors.size(), 1u);

  // The member half starts from a fresh state, so path and file name have to be set again. The
  // console object is not replaced: the error recorded above stays in its list.
  reset_all();
  std::snprintf(startup_settings().srcpath, sizeof startup_settings().srcpath, "%s/",
                root_.c_str());
  std::strcpy(progress.ctlfile, "LIB.CTL");
  open_library(library_bytes({{"LIB.CTL", bom + ".VENDOR \"Member\"\r\n.ENDLIST\r\n"}}));
  read_control_file();
  EXPECT_EQ(state("vendors"), "Member#1");
  EXPECT_EQ(console_.errors.size(), 1u);  // the one above
}

TEST_F(ReaderFile, FileOfItsOwnOverridesTheMember) {
  open_library(library_bytes({{"MAIN.CTL", ".VENDOR \"FromLibrary\"\r\n.ENDLIST\r\n"}}));
  write_file("Main.Ctl", ".VENDOR \"FromFile\"\n");
  // At this level the message names the path as well. It shows the name that was asked for, not
  // the spelling "Main.Ctl" on the disk.
  startup_settings().debug_level = 1;
  win_select(kWinPrompt);
  win_clear(kWinPrompt);
  read_control_file();
  EXPECT_EQ(state("vendors"), "FromFile#1");
  EXPECT_NE(screen_row(20).find("Reading (override) control file: " + root_ + "/MAIN.CTL"),
            std::string::npos)
      << screen_row(20);
}

TEST_F(ReaderFile, MemberWithoutEndlistReadsOnIntoTheLibrary) {
  // The size of the member is no limit to the reader: .ENDLIST or a Ctrl-Z ends it. "binary" is
  // reported although no line feed follows it, and " tail" is never read.
  open_library(library_bytes({
      {"MAIN.CTL", ".VENDOR \"Acme\"\r\n"},
      {"NOTES.TXT", "Model list follows\r\nbinary\x1A tail"},
  }));
  read_control_file();
  EXPECT_EQ(state("vendors"), "Acme#1");
  // The next member's lines, up to its Ctrl-Z, are taken as commands.
  EXPECT_EQ(errors(), "[Model list follows][binary]");
}

// At exit, the rows that carry the message go to stderr, where the death test reads them.
void print_not_found_rows() {
  for (int r = 0; r < pc::kRows; ++r) {
    std::string row = screen_row(r);
    if (row.find("NOT FOUND") != std::string::npos) std::fprintf(stderr, "%s\n", row.c_str());
  }
}

TEST_F(ReaderFile, ControlFileNotFoundEndsWithOne) {
  std::strcpy(progress.ctlfile, "MISSING.CTL");
  // The statement runs in a child process, since read_control_file ends the program itself. The
  // exit handler is thus registered in the child alone, and is the way to get text from the
  // in-memory screen to stderr, where the pattern is matched.
  EXPECT_EXIT(
      {
        std::atexit(print_not_found_rows);
        win_select(kWinPrompt);
        read_control_file();
      },
      ::testing::ExitedWithCode(1), "CONTROL FILE NOT FOUND: .*MISSING.CTL");
}

TEST_F(ReaderFile, MemberNotInTheLibraryIsNotFound) {
  // The library is open and its index read, but it holds another member and no file of that name
  // is on disk: the end is the same as with no library at all.
  open_library(library_bytes({{"OTHER.CTL", ".ENDLIST\r\n"}}));
  EXPECT_EXIT(
      {
        std::atexit(print_not_found_rows);
        win_select(kWinPrompt);
        read_control_file();
      },
      ::testing::ExitedWithCode(1), "CONTROL FILE NOT FOUND: .*MAIN.CTL");
}

}  // namespace
