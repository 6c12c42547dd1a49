// SPDX-License-Identifier: Apache-2.0
// Compiling the driver file list: missing and unsupported drivers, the ESC prompt, and GPD
// files whose width-table references the file cannot back.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "unit/builder_fixture.h"

namespace {

class BuilderFileList : public BuilderTest {};

std::string list_names() {
  std::string s;
  for (filedata_record* r = filedata.filedata_list; r != nullptr; r = r->next)
    s += std::string(s.empty() ? "" : " ") + r->name;
  return s;
}

// The other printers are still compiled, so that a width table missing behind a driver
// file that is there is found too: every file missing is counted and named.
TEST_F(BuilderFileList, AMissingDriverBlocksTheInstallAndTheRestIsStillChecked) {
  source({member("OK.GPD", make_gpd({"GONE.WID"}))});
  printer("Acme", "Fine", "OK.GPD");
  printer_rec* lost = printer("Acme", "Lost", "LOST.GPD");
  console.keys({kAnyKey, kAnyKey});
  build_filedata_list();
  EXPECT_TRUE(filedata.missing_files);
  EXPECT_EQ(lost->attr, kAttrBlinkBright);
  EXPECT_EQ(lost->vnumber, -1);
  // The passes ran 1, -1: the volume-1 printer was taken, its missing table found.
  EXPECT_EQ(list_names(), "OK.GPD GONE.WID");
  EXPECT_EQ(filedata.missing_in_order, (std::vector<std::string>{"GONE.WID", "LOST.GPD"}));
  ASSERT_EQ(console.screens.size(), 2u);  // the ESC prompt after the table, then the end
  const auto& s = console.screens[1];
  EXPECT_TRUE(screen_shows(s, "GONE.WID FILE NOT IN SOURCE LIBRARY (Acme Fine)")) << screen_text(s);
  EXPECT_TRUE(screen_shows(s, "LOST.GPD FILE NOT IN SOURCE LIBRARY (Acme Lost)")) << screen_text(s);
  EXPECT_TRUE(screen_shows(s, "Can't install selected drivers due to missing files:"));
  EXPECT_TRUE(screen_shows(s, "  GONE.WID")) << screen_text(s);
  EXPECT_TRUE(screen_shows(s, "  LOST.GPD")) << screen_text(s);
  EXPECT_TRUE(screen_shows(s, "Press any key to continue."));
  EXPECT_FALSE(screen_shows(s, "Total files in FLIB"));
  EXPECT_EQ(win_record(kWinWork).state, WinState::kClosed);  // closed
}

TEST_F(BuilderFileList, AnUnsupportedPrinterIsDroppedWhateverTheKey) {
  for (uint16_t key : {kAnyKey, kKeyEsc}) {
    SCOPED_TRACE(key);
    catalogue_reset();
    console.screens.clear();
    source({member("OK.GPD", make_gpd({}))});
    printer_rec* old = printer("Acme", "Old", "p999x.gpd");
    printer("Acme", "Fine", "OK.GPD");
    console.keys({key});
    build_filedata_list();
    EXPECT_FALSE(filedata.missing_files);
    EXPECT_EQ(old->attr, kAttrBright);
    EXPECT_EQ(old->vnumber, 0);
    EXPECT_EQ(list_names(), "OK.GPD");
    ASSERT_EQ(console.screens.size(), 1u);
    EXPECT_TRUE(
        screen_shows(console.screens[0], " PRINTER NOT SUPPORTED: (Acme Old) dropped by install."))
        << screen_text(console.screens[0]);
    // The prompt is blanked afterwards.
    EXPECT_TRUE(shows("Total files in FLIB = 1"));
    EXPECT_FALSE(shows("Press any key to continue."));
  }
}

TEST_F(BuilderFileList, EscAtAMissingWidthTableEndsTheCompile) {
  source({member("A.GPD", make_gpd({"GONE1.WID", "HERE.WID", "GONE2.WID"})),
          member("B.GPD", make_gpd({})), member("HERE.WID", filled(10, 1))});
  printer("Acme", "A", "A.GPD");
  printer("Acme", "B", "B.GPD");
  console.keys({kAnyKey, kKeyEsc, kAnyKey});
  build_filedata_list();
  EXPECT_TRUE(filedata.missing_files);
  EXPECT_EQ(filedata.last_key, kKeyEsc);
  // HERE.WID went in before the first missing table; B.GPD was never reached.
  EXPECT_EQ(list_names(), "A.GPD HERE.WID GONE2.WID GONE1.WID");
  EXPECT_EQ(filedata.reference_count, 2);
  ASSERT_EQ(console.screens.size(), 3u);
  EXPECT_TRUE(screen_shows(console.screens[0], "GONE1.WID FILE NOT IN SOURCE LIBRARY (Acme A)"));
  EXPECT_TRUE(
      screen_shows(console.screens[0], "Press [ESC] to cancel, any other key to continue."));
  EXPECT_TRUE(screen_shows(console.screens[1], "GONE2.WID FILE NOT IN SOURCE LIBRARY (Acme A)"));
  EXPECT_FALSE(screen_shows(console.screens[2], "Total files in FLIB"));
  EXPECT_FALSE(screen_shows(console.screens[2], "Verifying file: B.GPD"));
}

// One drive for a library of three volumes: only the disk in the drive is there, the
// others lie on the shelf. At each disk prompt the disk asked for is put in and its letter
// noted.
class BuilderOneDrive : public BuilderFileList {
 protected:
  void shelve(char letter) {
    make_dir("shelf");
    std::filesystem::rename(host(file_of(letter)), host("shelf/" + file_of(letter)));
  }
  // Answers up to n key waits; only disk prompts change the disk.
  void answer_prompts(int n) {
    for (int i = 0; i < n; ++i) console.then(kAnyKey, [this] { put_in_asked_disk(); });
  }
  std::string asked;

 private:
  static std::string file_of(char letter) { return volume_file_name("PRINTER", letter); }
  void put_in_asked_disk() {
    const std::string line = " Please insert PRINT DISK ";
    for (const std::string& row : console.screens.back()) {
      size_t at = row.find(line);
      if (at == std::string::npos) continue;
      const char letter = row[at + line.size()];
      asked += letter;
      for (char in = 'A'; in <= 'C'; ++in)
        if (exists(file_of(in))) shelve(in);
      std::filesystem::rename(host("shelf/" + file_of(letter)), host(file_of(letter)));
    }
  }
};

// Each GPD file lies wholly on its own volume, with the width table that it names running
// on onto the next. The volumes' records come first, each new one asked for and then the
// one before it again; then the passes read volume after volume. A volume whose record is
// known is passed over on the way to the next without its disk.
TEST_F(BuilderOneDrive, DisksComeAsTheRecordsAndThenThePassesNeedThem) {
  std::vector<LibraryMember> members{
      member("G1.GPD", make_gpd({"W1.WID"}, '1')), member("W1.WID", filled(20, 1)),
      member("G2.GPD", make_gpd({"W2.WID"}, '2')), member("W2.WID", filled(20, 2)),
      member("G3.GPD", make_gpd({"W3.WID"}, '3')), member("W3.WID", filled(20, 3))};
  const uint32_t a = offset_in(members, "G2.GPD") - 5;
  const uint32_t b = offset_in(members, "G3.GPD") - 5 - a;
  source(members, {a, b, 1});
  shelve('B');
  shelve('C');
  printer("Acme", "One", "G1.GPD");
  printer("Acme", "Two", "G2.GPD");
  printer("Acme", "Three", "G3.GPD");
  answer_prompts(12);  // the swap notice and the prompts, with some to spare
  build_filedata_list();
  EXPECT_EQ(asked, "BACBABC");
  EXPECT_EQ(console.steps.size(), 12u - 1 - asked.size());
  ASSERT_FALSE(filedata.missing_files);
  // Each GPD file was read from its own volume: its width table was found in it.
  EXPECT_EQ(list_names(), "G1.GPD W1.WID G2.GPD W2.WID G3.GPD W3.WID");
  std::string volumes_of;
  for (filedata_record* r = filedata.filedata_list; r != nullptr; r = r->next)
    volumes_of += std::to_string(r->vnumber) + " ";
  EXPECT_EQ(volumes_of, "1 -1 2 -2 3 3 ");
}

TEST_F(BuilderFileList, AnItemAtOffsetZeroHoldsNoFile) {
  std::vector<LibraryMember> members{member("G.GPD", make_gpd({}))};
  std::vector<uint8_t> img = library_image(members);
  put_swapped32(img.data() + kFlibHeaderSize + 12, 0);
  write_bytes("PRINTER.SLB", img);
  ASSERT_EQ(locate(settings().srcpath, "PRINTER"), 0);
  open_source();
  printer_rec* p = printer("Acme", "G", "G.GPD");
  console.keys({kAnyKey});
  build_filedata_list();  // asks for no further volume
  EXPECT_TRUE(filedata.missing_files);
  EXPECT_EQ(p->attr, kAttrBlinkBright);
  EXPECT_EQ(volumes.VDISK_COUNT, 1);
}

// References the file cannot back are reported and skipped; the sound ones still count.
TEST_F(BuilderFileList, BadWidthTableReferencesAreSkipped) {
  struct Case {
    const char* what;
    std::vector<uint8_t> gpd;
    const char* report;
    const char* files;
  };
  auto patched = [](std::vector<std::string> names, auto patch) {
    std::vector<uint8_t> g = make_gpd(names);
    patch(g);
    return g;
  };
  const size_t table = 0x110;
  auto record_of = [table](const std::vector<uint8_t>& g, int entry) {
    return get_le16(g.data() + table + 2 + 4 * entry + 2);
  };
  std::vector<Case> cases = {
      {"table outside", patched({"W.WID"}, [](auto& g) { put_le16(g.data() + 0x102, 0xFFF0); }),
       "G.GPD WIDTH TABLE REFERENCE SKIPPED: table outside the file", "G.GPD"},
      {"entries past the end",
       patched({"W.WID"}, [](auto& g) { put_le16(g.data() + table, 0x4000); }),
       "G.GPD WIDTH TABLE REFERENCE SKIPPED: table runs past the end of the file", "G.GPD W.WID"},
      {"name of 13",
       patched({"ABCDEFGH.WIDX", "W.WID"},
               [&](auto& g) { EXPECT_EQ(get_le16(g.data() + record_of(g, 1) + 3), 13); }),
       "G.GPD WIDTH TABLE REFERENCE SKIPPED: name longer than 12 characters", "G.GPD W.WID"},
      {"record outside",
       patched({"X.WID", "W.WID"},
               [&](auto& g) { put_le16(g.data() + table + 2 + 4 + 2, 0xFFFE); }),
       "G.GPD WIDTH TABLE REFERENCE SKIPPED: name record outside the file", "G.GPD W.WID"},
      {"name past the end",
       patched({"W.WID", "X.WID"},
               [&](auto& g) {
                 g.resize(record_of(g, 2) + 5 + 2);  // the name's first 2 bytes only
               }),
       "G.GPD WIDTH TABLE REFERENCE SKIPPED: name runs past the end of the file", "G.GPD W.WID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    catalogue_reset();
    source(
        {member("G.GPD", c.gpd), member("W.WID", filled(10, 1)), member("X.WID", filled(10, 2))});
    printer("Acme", "G", "G.GPD");
    build_filedata_list();
    EXPECT_FALSE(filedata.missing_files);
    EXPECT_EQ(list_names(), c.files);
    EXPECT_TRUE(shows(c.report)) << screen_text(screen());
    EXPECT_EQ(attr_of(c.report), kAttrReverse);
  }
  EXPECT_TRUE(console.screens.empty());  // reported without a key wait
}

// GPD files whose reference tables lie deep in them, beyond what the compile reads first
// of a file: it reads on as far as each table needs, and the width tables are found as if
// the file had been read whole, reports included; the library holds them all.
TEST_F(BuilderFileList, ReferenceTablesDeepInTheFileAreReadAsFarAsTheyReach) {
  // n bytes of filler with a table at `table` whose entries name the tables, each name
  // record at its offset.
  using Names = std::vector<std::pair<uint16_t, std::string>>;
  auto deep_gpd = [](size_t n, uint16_t table, const Names& names) {
    std::vector<uint8_t> g = filled(n, 5);
    put_le16(g.data() + kGpdTableWordAt, table);
    put_le16(g.data() + table, static_cast<uint16_t>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
      const auto& [at, name] = names[i];
      uint8_t* entry = g.data() + table + 2 + 4 * i;
      entry[1] = kGpdWidthTableKind;
      put_le16(entry + 2, at);
      put_le16(g.data() + at + 3, static_cast<uint16_t>(name.size()));
      std::memcpy(g.data() + at + 5, name.data(), name.size());
    }
    return g;
  };
  LibraryMember deep =
      member("DEEP.GPD", deep_gpd(60000, 0x9000, {{0xA000, "w1.wid"}, {0xC321, "W2.WID"}}));
  // The table straddles the first 4 KB; its entry count runs past the end of the file.
  std::vector<uint8_t> edge_bytes =
      deep_gpd(0x1000 + 10, 0x1000 - 6, {{0x200, "W3.WID"}, {0x300, "W1.WID"}});
  put_le16(edge_bytes.data() + 0x1000 - 6, 9);
  LibraryMember edge = member("EDGE.GPD", edge_bytes);
  LibraryMember w1 = member("W1.WID", filled(100, 1)), w2 = member("W2.WID", filled(200, 2)),
                w3 = member("W3.WID", filled(300, 3));
  source({deep, w3, edge, w2, w1});
  printer_rec* a = printer("Acme", "Deep", "DEEP.GPD");
  printer_rec* b = printer("Acme", "Edge", "EDGE.GPD");
  build_filedata_list();
  ASSERT_FALSE(filedata.missing_files);
  EXPECT_EQ(list_names(), "DEEP.GPD W1.WID W2.WID EDGE.GPD W3.WID");
  EXPECT_EQ(filedata.reference_count, 1);  // EDGE.GPD's W1.WID
  EXPECT_TRUE(shows("EDGE.GPD WIDTH TABLE REFERENCE SKIPPED: table runs past the end"))
      << screen_text(screen());
  console.keys({kAnyKey});
  create_install_library();
  const std::string doc = doc_line("Printer not listed", "P000000.GPD", 0) +
                          doc_line("Acme Deep", "DEEP.GPD", a->seq) +
                          doc_line("Acme Edge", "EDGE.GPD", b->seq) + "\x1A";
  EXPECT_EQ(library(), expected(doc, {deep, w1, w2, edge, w3}));
}

TEST_F(BuilderFileList, DebugPauseAfterACompleteCompile) {
  source({member("G.GPD", make_gpd({}))});
  printer("Acme", "G", "G.GPD");
  startup_settings().debug_level = 1;
  console.keys({kAnyKey});  // mounting volume 1 is no request: it is mounted
  build_filedata_list();
  ASSERT_EQ(console.screens.size(), 1u);
  EXPECT_TRUE(screen_shows(console.screens[0], "Total files in FLIB = 1"));
  EXPECT_TRUE(screen_shows(console.screens[0], "DEBUG PAUSE: press any key to continue..."));
}

}  // namespace
