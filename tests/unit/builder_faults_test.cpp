// SPDX-License-Identifier: Apache-2.0
// Faults in the source while an install runs: a library file that shrinks between the index
// read and the data fetch, a volume whose file vanishes after it was read, and a signal
// while the catalogue loads.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/exit.h"
#include "base/outcome.h"
#include "base/progress.h"
#include "catalogue/reader.h"
#include "pc/machine.h"
#include "unit/builder_fixture.h"

namespace {

class BuilderFaults : public BuilderTest {
 protected:
  // Cuts a file to its first n bytes; the rest is returned.
  std::string cut(const std::string& rel, size_t n) const {
    std::string whole = read_file(rel);
    write_file(rel, whole.substr(0, n));
    return whole.substr(n);
  }
  std::set<std::string> dest_entries() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(host("dest")))
      names.insert(e.path().filename().string());
    return names;
  }
  std::string doc_for(const printer_rec* p) const {
    return doc_line("Printer not listed", "P000000.GPD", 0) +
           doc_line("Acme Jet", "G.GPD", p->seq) + "\x1A";
  }
};

// A library file loses its end after the index was read: inside the width table (which
// only the writer fetches), inside the driver file (fetched by the compile, whose table of
// width-table references is then cut off too, or which keeps its table and loses only its
// end), or inside the first of two volumes, where the width table runs on to the second.
// What the shortened file lacks is reported as incomplete, never taken from the next
// volume's start or asked for as a further volume of a library that has none, and the
// library is not created: no damaged driver is installed.
struct Shrink {
  const char* what;
  const char* member;
  size_t cut_after;     // bytes into the member
  int incomplete;       // reports, each with a key wait
  bool width_table_in;  // the library holds W.WID
  size_t on_volume_b;   // of W.WID's bytes, on the second volume; 0: one file
  size_t gpd_size = 0;  // G.GPD's, filled up from its table on; 0: as made
};

class BuilderShrink : public BuilderFaults, public ::testing::WithParamInterface<Shrink> {};

TEST_P(BuilderShrink, WhatTheFileLacksIsReportedNotReadElsewhere) {
  const Shrink& c = GetParam();
  std::vector<uint8_t> gpd = make_gpd({"W.WID"}, 'g');
  if (c.gpd_size > gpd.size()) gpd.resize(c.gpd_size, 'g');
  LibraryMember g = member("G.GPD", gpd);
  LibraryMember w = member("W.WID", filled(2000, 1));
  // Bulk that keeps each of the two beyond what the source's stream buffer has read.
  std::vector<LibraryMember> members{member("F1.DAT", filled(30000, 2)), g,
                                     member("F2.DAT", filled(30000, 3)), w};
  const size_t at = offset_in(members, c.member);
  if (c.on_volume_b == 0) {
    source(members);
  } else {
    source(members, {offset_in(members, "W.WID") + 2000 - c.on_volume_b, 1});
  }
  printer("Acme", "Jet", "G.GPD");
  cut(c.on_volume_b == 0 ? "PRINTER.SLB" : "PRINTERA.SLB", at + c.cut_after);
  // Each fetch from the cut file waits for a key with the report on the screen, then the
  // write is given up (exits 102 when a wait shows something else).
  const std::string report = std::string("FILE DATA INCOMPLETE: ") + c.member;
  for (int i = 0; i <= c.incomplete; ++i) {
    const bool last = i == c.incomplete;
    console.then(kAnyKey, [report, last, &c] {
      const bool given_up = shows("SOURCE LIBRARY NOT READ WHOLE (" + std::string(c.member));
      if (given_up != last || !shows(report)) std::_Exit(102);
    });
  }
  EXPECT_EXIT(
      {
        build_filedata_list();
        create_install_library();
        // Each fetch from the cut file waited for a key with the report on the screen.
        bool reported = console.screens.size() == static_cast<size_t>(c.incomplete) + 1;
        std::_Exit(reported ? 100 : 101);
      },
      ::testing::ExitedWithCode(11), "");
  if (c.on_volume_b == 0) {
    EXPECT_FALSE(exists("PRINTERB.SLB"));
  }
  // No library, and no temporary one left behind.
  EXPECT_TRUE(dest_entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Builder, BuilderShrink,
    ::testing::Values(Shrink{"in_the_width_table", "W.WID", 500, 1, true, 0},
                      Shrink{"in_the_driver", "G.GPD", 100, 2, false, 0},
                      Shrink{"in_the_driver_past_its_table", "G.GPD", 20000, 2, false, 0, 30000},
                      Shrink{"in_a_volume", "W.WID", 500, 1, true, 1000}),
    [](const ::testing::TestParamInfo<Shrink>& param) { return std::string(param.param.what); });

// Volume 1's file vanishes after the compile, which ended on volume 2, and is needed again
// by the writer. It is asked for by its letter, again while it is still away, and the
// library is the same once it is back; ESC at the question ends the run with 3 and leaves
// the library installed before, with nothing beside it.
class BuilderVanished : public BuilderFaults, public ::testing::WithParamInterface<bool> {};

TEST_P(BuilderVanished, TheVolumeIsAskedForUntilItIsBack) {
  const bool put_back = GetParam();
  LibraryMember a = member("A.GPD", make_gpd({}, 'a'));
  LibraryMember f = member("F.DAT", filled(1000, 1));
  LibraryMember b = member("B.GPD", make_gpd({}, 'b'));
  std::vector<LibraryMember> members{a, f, b};
  source(members, {offset_in(members, "F.DAT") + 500, 1});
  printer_rec* pa = printer("Acme", "A", "A.GPD");
  printer_rec* pb = printer("Acme", "B", "B.GPD");
  write_file("dest/LIB.ZRL", "old library");
  build_filedata_list();
  ASSERT_FALSE(filedata.missing_files);
  ASSERT_EQ(volumes.mounted, 2);
  const std::string away = host("AWAY.SLB"), volume = host("PRINTERA.SLB");
  console.then('2', [&] { std::filesystem::rename(volume, away); });
  console.keys({kAnyKey});  // the swap notice
  console.then(kAnyKey, [] {
    EXPECT_TRUE(shows("DIFFERENT DISK REQUIRED"));
    EXPECT_TRUE(shows(" Please insert PRINT DISK A in drive "));
  });
  if (!put_back) {
    console.keys({kKeyEsc});
    EXPECT_EXIT(
        {
          pc::machine_start(0, nullptr);
          std::atexit(exit_cleanup);
          create_install_library();
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(read_file("dest/LIB.ZRL"), "old library");
    EXPECT_EQ(dest_entries(), std::set<std::string>{"LIB.ZRL"});
    return;
  }
  console.then(kAnyKey, [&] {
    EXPECT_TRUE(shows(" Please insert PRINT DISK A in drive "));
    std::filesystem::rename(away, volume);
  });
  console.keys({kAnyKey});  // the library is written
  create_install_library();
  EXPECT_EQ(outcome.status, ExitCode::kLibraryWritten);
  EXPECT_TRUE(console.steps.empty());
  const std::string doc = doc_line("Printer not listed", "P000000.GPD", 0) +
                          doc_line("Acme A", "A.GPD", pa->seq) +
                          doc_line("Acme B", "B.GPD", pb->seq) + "\x1A";
  EXPECT_EQ(library(), expected(doc, {a, b}));
  EXPECT_EQ(dest_entries(), std::set<std::string>{"LIB.ZRL"});
}

INSTANTIATE_TEST_SUITE_P(Builder, BuilderVanished, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return std::string(param.param ? "put_back" : "esc");
                         });

// A signal while a long control file is read, between two of its lines and not at any key
// wait, ends the run at the next look at the keyboard with 128 + its number, whether keys
// can still come (the keyboard is looked at every line) or not (every 16th).
class PollingConsole : public ScriptedConsole {
 public:
  void pump() override {
    ++pumps;
    if (left > 0 && --left == 0) std::raise(signal);
  }
  bool key_can_come() const override { return keys_can_come; }
  int left = 0;
  int signal = 0;
  int pumps = 0;
  bool keys_can_come = true;
};

// BIG.CTL: a vendor and its printer lines.
std::string bulk_control_file(int printers) {
  std::string ctl = ".VENDOR \"Bulk\"\r\n.PRINTERS\r\n";
  for (int i = 0; i < printers; ++i)
    ctl += "\"Bulk printer " + std::to_string(i) + "\" \"G.GPD\"\r\n";
  return ctl + ".ENDLIST\r\n";
}

void read_bulk_control_file() {
  catalogue_reset();
  reader_reset();
  txt_copy(progress.ctlfile, "BIG.CTL", sizeof progress.ctlfile);
  win_open(kWinTitle);
  win_open(kWinPrompt);
  read_control_file();
}

TEST_F(BuilderFaults, TheKeyboardIsLookedAtEveryLineWhileAKeyCanCome) {
  write_file("BIG.CTL", bulk_control_file(318));  // 321 lines
  struct Case {
    bool keys_can_come;
    int pumps;
  };
  for (const Case& c : {Case{true, 321}, Case{false, 21}}) {
    SCOPED_TRACE(c.keys_can_come);
    PollingConsole polling;
    polling.keys_can_come = c.keys_can_come;
    pc::console_install(&polling);
    read_bulk_control_file();
    pc::console_install(nullptr);
    EXPECT_EQ(polling.pumps, c.pumps);
    EXPECT_EQ(catalogue.vendor_index.size(), 1u);
  }
}

TEST_F(BuilderFaults, ASignalWhileTheCatalogueLoadsEndsTheRun) {
  write_file("BIG.CTL", bulk_control_file(3000));
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    for (bool keys_can_come : {true, false}) {
      SCOPED_TRACE(sig);
      SCOPED_TRACE(keys_can_come);
      PollingConsole polling;
      polling.left = keys_can_come ? 1000 : 100;
      polling.signal = sig;
      polling.keys_can_come = keys_can_come;
      EXPECT_EXIT(
          {
            pc::console_install(&polling);
            pc::machine_start(0, nullptr);
            std::atexit(exit_cleanup);
            read_bulk_control_file();
            std::_Exit(100);  // read to the end
          },
          ::testing::ExitedWithCode(128 + sig), "");
    }
}

}  // namespace
