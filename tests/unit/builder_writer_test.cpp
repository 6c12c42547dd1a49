// SPDX-License-Identifier: Apache-2.0
// Writing the destination library: its bytes against a layout built here from the format,
// the install order across volumes, the progress screen, and every way a write can fail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/exit.h"
#include "base/outcome.h"
#include "base/progress.h"
#include "library/check.h"
#include "pc/machine.h"
#include "pc/test_hooks.h"
#include "unit/builder_fixture.h"

namespace {

class BuilderWriter : public BuilderTest {};

std::string names_in(filedata_record* head, bool install_order) {
  std::string s;
  for (filedata_record* r = head; r != nullptr; r = install_order ? r->install_next : r->next)
    s += std::string(s.empty() ? "" : " ") + r->name;
  return s;
}

TEST_F(BuilderWriter, OneDriverWithTwoWidthTablesMakesFourItems) {
  LibraryMember gpd = member("LJ4.GPD", make_gpd({"w1.wid", "W2.WID"}), 0x40);
  LibraryMember w1 = member("W1.WID", filled(300, 1), 0x50);
  // Longer than 16 bits can count: written whole all the same.
  LibraryMember w2 = member("W2.WID", filled(70000, 2), 0x60);
  source({member("OTHER.GPD", filled(50, 3)), w2, gpd, w1});
  printer_rec* p = printer("Acme", "Laser 4", "LJ4.GPD");
  printer("Acme", "Inkjet", "OTHER.GPD", false);
  pc::dos_fake_free_space(1234567);
  console.keys({kAnyKey});
  install();

  std::vector<uint8_t> lib = library();
  const std::string doc = doc_line("Printer not listed", "P000000.GPD", 0) +
                          doc_line("Acme Laser 4", "LJ4.GPD", p->seq) + "\x1A";
  EXPECT_EQ(lib, expected(doc, {gpd, w1, w2}));
  ASSERT_GT(lib.size(), 140u);
  EXPECT_EQ(get_le16(&lib[12]), 4);   // item count
  EXPECT_EQ(get_le16(&lib[9]), 100);  // index length
  EXPECT_EQ(get_swapped32(&lib[14 + 12]), 114u);
  EXPECT_EQ(get_swapped32(&lib[14 + 25 + 12]), 114u + doc.size());  // right after it
  EXPECT_TRUE(library_check(lib.data(), lib.size(), CheckOptions{true, {}}).empty());
  EXPECT_EQ(outcome.status, ExitCode::kLibraryWritten);
  EXPECT_FALSE(exists("dest/" + std::string(kTempLibraryName)));
  EXPECT_EQ(progress.tmp_library[0], 0);

  ASSERT_EQ(console.screens.size(), 1u);
  const auto& last = console.screens[0];
  EXPECT_EQ(last[3].substr(40, 22), " Freespace: 1,234,567 ");
  for (const char* line :
       {"Creating library control document.", "Drivers: 1",
        "Opening output file:", "Writing FLIB header:", "Writing file to library: LJ4.GPD",
        "Writing file to library: W2.WID", "Closing output file:", "Press any key to continue..."})
    EXPECT_TRUE(screen_shows(last, line)) << line << "\n" << screen_text(last);
  EXPECT_EQ(console.tones.back(), 2000);
}

TEST_F(BuilderWriter, SharedDriverAndWidthTablesAreStoredOnce) {
  LibraryMember g1 = member("G1.GPD", make_gpd({"W1.WID", "W2.WID"}), 1);
  LibraryMember g2 = member("G2.GPD", make_gpd({"W2.WID", "W3.WID", "W2.WID"}), 2);
  LibraryMember w1 = member("W1.WID", filled(100, 1)), w2 = member("W2.WID", filled(200, 2)),
                w3 = member("W3.WID", filled(300, 3));
  source({w3, w2, w1, g2, g1});
  printer_rec* a = printer("Acme", "A", "G1.GPD");
  printer_rec* b = printer("Acme", "B", "G1.GPD");
  printer_rec* c = printer("Zeta", "C", "G2.GPD");
  console.keys({kAnyKey});
  build_filedata_list();
  EXPECT_EQ(names_in(filedata.filedata_list, false), "G1.GPD W1.WID W2.WID G2.GPD W3.WID");
  EXPECT_EQ(filedata.file_count, 5);
  EXPECT_EQ(filedata.reference_count, 3);  // B's driver, and G2's W2.WID twice
  EXPECT_EQ(filedata.reference_total, 8);
  EXPECT_TRUE(shows("Total files in FLIB = 5"));
  EXPECT_EQ(attr_of("Verifying file: G1.GPD         Acme B"), kAttrBright);
  EXPECT_TRUE(shows("Verifying file: W2.WID         Zeta C"));
  create_install_library();

  const std::string doc =
      doc_line("Printer not listed", "P000000.GPD", 0) + doc_line("Acme A", "G1.GPD", a->seq) +
      doc_line("Acme B", "G1.GPD", b->seq) + doc_line("Zeta C", "G2.GPD", c->seq) + "\x1A";
  EXPECT_EQ(library(), expected(doc, {g1, w1, w2, g2, w3}));
}

// A's width table lies on volume 2 and S.GPD runs from volume 1 onto 2: compiled in the
// order met, written volume by volume with the spanning file between the two.
TEST_F(BuilderWriter, FilesAreWrittenVolumeByVolume) {
  LibraryMember a = member("A1.GPD", make_gpd({"WB.WID"}), 1);
  LibraryMember s = member("S.GPD", make_gpd({}, 's'), 2);
  LibraryMember wb = member("WB.WID", filled(500, 3), 3);
  LibraryMember b = member("B1.GPD", make_gpd({}, 'b'), 4);
  std::vector<LibraryMember> members{a, s, wb, b};
  const size_t first_volume = offset_in(members, "S.GPD") + 100;
  source(members, {first_volume, 1});
  printer_rec* pb = printer("Acme", "Beta", "B1.GPD");
  printer_rec* ps = printer("Acme", "Span", "S.GPD");
  printer_rec* pa = printer("Acme", "Alpha", "A1.GPD");
  console.keys({kAnyKey});
  install();

  EXPECT_EQ(pb->vnumber, 2);
  EXPECT_EQ(ps->vnumber, -1);
  EXPECT_EQ(pa->vnumber, 1);
  EXPECT_EQ(names_in(filedata.filedata_list, false), "A1.GPD WB.WID S.GPD B1.GPD");
  EXPECT_EQ(names_in(filedata.install_head, true), "A1.GPD S.GPD WB.WID B1.GPD");
  for (filedata_record* r = filedata.filedata_list; r != nullptr; r = r->next)
    EXPECT_EQ(r->state, FileState::kWritten) << r->name;  // all written
  const std::string doc =
      doc_line("Printer not listed", "P000000.GPD", 0) + doc_line("Acme Beta", "B1.GPD", pb->seq) +
      doc_line("Acme Span", "S.GPD", ps->seq) + doc_line("Acme Alpha", "A1.GPD", pa->seq) + "\x1A";
  EXPECT_EQ(library(), expected(doc, {a, s, wb, b}));
}

// Files of hundreds of kilobytes to megabytes over three volumes, two of them running on
// from one volume to the next: each is read where it lies or, spanning, across the two,
// and the library holds every byte in install order whatever the pieces it went in.
TEST_F(BuilderWriter, LongFilesOverThreeVolumesAreCopiedWhole) {
  auto gpd = [](const std::vector<std::string>& tables, size_t size, uint8_t fill) {
    std::vector<uint8_t> g = make_gpd(tables, fill);
    g.resize(size, fill);
    return g;
  };
  LibraryMember a = member("A.GPD", gpd({"BIG.WID"}, 300000, 'a'), 1);
  LibraryMember big = member("BIG.WID", filled(2500000, 2), 2);
  LibraryMember s = member("S.GPD", gpd({"T.WID"}, 1300000, 's'), 3);
  LibraryMember b = member("B.GPD", gpd({"C.WID"}, 5000, 'b'), 4);
  LibraryMember t = member("T.WID", filled(900000, 5), 5);
  LibraryMember c = member("C.WID", filled(1100000, 6), 6);
  std::vector<LibraryMember> members{a, big, s, b, t, c};
  const size_t first = offset_in(members, "S.GPD") + 500000;
  const size_t second = offset_in(members, "T.WID") + 100 - first;
  source(members, {first, second, 1});
  printer_rec* pa = printer("Acme", "A", "A.GPD");
  printer_rec* ps = printer("Acme", "S", "S.GPD");
  printer_rec* pb = printer("Acme", "B", "B.GPD");
  console.keys({kAnyKey});
  install();

  EXPECT_EQ(volumes.VDISK_COUNT, 3);
  EXPECT_EQ(ps->vnumber, -1);
  EXPECT_EQ(names_in(filedata.install_head, true), "A.GPD BIG.WID S.GPD B.GPD T.WID C.WID");
  const std::string doc =
      doc_line("Printer not listed", "P000000.GPD", 0) + doc_line("Acme A", "A.GPD", pa->seq) +
      doc_line("Acme S", "S.GPD", ps->seq) + doc_line("Acme B", "B.GPD", pb->seq) + "\x1A";
  EXPECT_TRUE(library() == expected(doc, {a, big, s, b, t, c}));
}

// The library file as a sink for pieces of every size, written in place or copied in, with
// flushes between: the file holds them in order, however they meet the staging buffer's
// bounds.
TEST_F(BuilderWriter, TheLibraryFileKeepsEveryPieceInOrder) {
  LibraryFile file;
  ASSERT_EQ(file.create(settings().dstpath, settings().dstlib), LibraryFile::Created::kYes);
  std::vector<uint8_t> want;
  uint8_t next = 0;
  auto piece = [&](size_t n) {
    std::vector<uint8_t> p(n);
    for (uint8_t& x : p) x = next++ % 251;
    want.insert(want.end(), p.begin(), p.end());
    return p;
  };
  const size_t mb = 1 << 20;
  for (size_t n : {size_t{14}, size_t{25}, mb - 39 - 1, size_t{2}, 3 * mb + 17, size_t{1}}) {
    std::vector<uint8_t> p = piece(n);
    ASSERT_EQ(file.write(p.data(), p.size()), LibraryFile::Written::kYes) << n;
    ASSERT_TRUE(file.flush()) << n;
  }
  for (size_t n : {size_t{100}, mb, 5 * mb + 3, size_t{7}}) {
    std::vector<uint8_t> p = piece(n);
    for (size_t done = 0; done < n;) {
      uint8_t* at = nullptr;
      size_t fit = 0;
      ASSERT_EQ(file.room(n - done, &at, &fit), LibraryFile::Room::kYes);
      ASSERT_GE(fit, 1u);
      ASSERT_LE(fit, n - done);
      const size_t used = fit > 1 ? fit - 1 : fit;  // room for more than is put there
      std::memcpy(at, p.data() + done, used);
      ASSERT_TRUE(file.filled(used));
      done += used;
    }
  }
  ASSERT_TRUE(file.sync());
  ASSERT_TRUE(file.commit(settings().dstlib_path));
  EXPECT_TRUE(library() == want);
}

// The comparison with the installed library knows its size first: a planned size that is
// not the installed library's is a difference before a byte is read, and the bytes are the
// same only once every planned one has come; no library there is a difference.
TEST_F(BuilderWriter, TheComparisonWithTheInstalledLibraryTakesItsSizeFirst) {
  std::vector<uint8_t> installed((1 << 20) + 123);
  for (size_t i = 0; i < installed.size(); ++i) installed[i] = static_cast<uint8_t>(i * 7 % 253);
  write_bytes("dest/LIB.ZRL", installed);
  // The size planned is not the installed library's: a difference before a byte is read.
  LibraryComparison compare;
  compare.start(settings().dstlib_path, installed.size() + 1);
  EXPECT_TRUE(compare.differs());
  compare.start(settings().dstlib_path, installed.size());
  EXPECT_TRUE(compare.take(installed.size() - 1));
  EXPECT_FALSE(compare.same());  // one byte has not come
  EXPECT_TRUE(compare.take(1));
  EXPECT_TRUE(compare.same());
  EXPECT_FALSE(compare.take(1));  // past the planned size
  EXPECT_TRUE(compare.differs());
  compare.start(std::string(dstpath + "NONE.ZRL").c_str(), 0);
  EXPECT_TRUE(compare.differs());
}

// Comparing first: nothing is created while the bytes match, and a library that differs
// anywhere (a byte, a byte fewer or more, before or after a stretch passed over as the
// installed file's own or taken as it lies in another file, or in that stretch) is made once
// it does, holding every byte handed on, those that matched before the difference copied
// from the installed library.
TEST_F(BuilderWriter, ComparingFirstMakesTheFileOnlyOnceAByteDiffers) {
  const size_t mb = 1 << 20;
  std::vector<uint8_t> installed(3 * mb + 123);
  for (size_t i = 0; i < installed.size(); ++i) installed[i] = static_cast<uint8_t>(i * 7 % 253);
  const size_t stretch_from = mb + 1000, stretch_n = mb + 300;
  constexpr size_t kShift = 77;  // where the stretch lies in the other file
  enum Stretch { kWritten, kPassed, kTaken };
  struct Case {
    const char* what;
    size_t flip;  // the byte of the new library that differs; npos: none
    long extra;   // bytes more (or fewer) in the new library
    Stretch stretch;
  } cases[] = {
      {"the same bytes", std::string::npos, 0, kWritten},
      {"the same, a stretch passed over", std::string::npos, 0, kPassed},
      {"the same, a stretch taken", std::string::npos, 0, kTaken},
      {"the first byte", 0, 0, kWritten},
      {"a byte in the second piece", 600 * 1024, 0, kTaken},
      {"a byte of the stretch taken", stretch_from + 400 * 1024, 0, kTaken},
      {"a byte after the stretch passed over", stretch_from + stretch_n + 5, 0, kPassed},
      {"a byte after the stretch taken", stretch_from + stretch_n + 5, 0, kTaken},
      {"the last byte", installed.size() - 1, 0, kPassed},
      {"a byte fewer", std::string::npos, -1, kWritten},
      {"a byte more", std::string::npos, 1, kTaken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes("dest/LIB.ZRL", installed);
    std::vector<uint8_t> bytes = installed;
    if (c.flip != std::string::npos) bytes[c.flip] ^= 1;
    if (c.extra > 0) bytes.push_back(9);
    if (c.extra < 0) bytes.pop_back();
    // The other file holds the new library's stretch kShift bytes on.
    std::vector<uint8_t> other(kShift + stretch_n, 0xEE);
    for (size_t i = 0; i < stretch_n; ++i) other[kShift + i] = bytes[stretch_from + i];
    write_bytes("other.bin", other);
    pc::DosFile other_file(pc::dos_open_unseen((root_ + "/other.bin").c_str()));
    ASSERT_TRUE(other_file);
    const bool same = c.flip == std::string::npos && c.extra == 0;
    pc::DosFile own(pc::dos_open_unseen(settings().dstlib_path));
    for (bool dry : {false, true}) {
      SCOPED_TRACE(dry ? "dry" : "made");
      int opened = 0;
      LibraryFile file;
      std::function<void()> open;
      if (!dry)
        open = [&] {
          ++opened;
          ASSERT_EQ(file.open_file(settings().dstpath, settings().dstlib),
                    LibraryFile::Created::kYes);
        };
      ASSERT_EQ(file.compare_first(settings().dstlib_path, bytes.size(), open),
                LibraryFile::Room::kYes);
      for (size_t done = 0, n = 14; done < bytes.size(); done += n, n = n * 3 + 1) {
        if (c.stretch != kWritten && done <= stretch_from && done + n > stretch_from) {
          ASSERT_EQ(file.write(bytes.data() + done, stretch_from - done),
                    LibraryFile::Written::kYes);
          const auto at = static_cast<int64_t>(stretch_from);
          bool skipped = false;
          if (c.stretch == kPassed) {
            // Not from the installed file, or not at its place: handed on.
            EXPECT_FALSE(file.pass_over(nullptr, at, stretch_n));
            EXPECT_FALSE(file.pass_over(own.get(), at + 1, stretch_n));
            skipped =
                file.comparing() && !file.differs() && file.pass_over(own.get(), at, stretch_n);
            EXPECT_EQ(skipped, file.comparing() && !file.differs());
          } else {
            skipped = file.take_range(other_file.get(), kShift, stretch_n);
            EXPECT_EQ(skipped, file.comparing() && !file.differs());
          }
          done = skipped ? stretch_from + stretch_n : stretch_from;
          n = std::min(n, bytes.size() - done);
        }
        if (n > bytes.size() - done) n = bytes.size() - done;
        ASSERT_EQ(file.write(bytes.data() + done, n), LibraryFile::Written::kYes);
      }
      EXPECT_EQ(file.same_as_installed(), same);
      EXPECT_EQ(opened, !dry && !same ? 1 : 0);
      EXPECT_EQ(file.differs(), dry && !same);
      EXPECT_EQ(std::filesystem::exists(dstpath + kTempLibraryName), false);
      if (opened == 1) {
        ASSERT_TRUE(file.sync());
        ASSERT_TRUE(file.commit(settings().dstlib_path));
        EXPECT_TRUE(library() == bytes);
        write_bytes("dest/LIB.ZRL", installed);
        own.reset(pc::dos_open_unseen(settings().dstlib_path));
      } else {
        file.discard();
        EXPECT_TRUE(library() == installed);
      }
    }
  }
}

TEST_F(BuilderWriter, InstallOrderTakesEachVolumeInTurn) {
  struct Case {
    std::vector<int> vnumbers;  // in compile order
    int volumes;
    const char* order;
  } cases[] = {
      {{2, 1, -1, kOldLibraryVolume, 1}, 2, "F1 F3 F4 F2 F0"},
      // Nothing on volume 1 alone: the file spanning 1 and 2 still goes first.
      {{2, -1}, 2, "F1 F0"},
      {{-2, 3, 2}, 3, "F2 F0 F1"},
  };
  std::vector<vdisk_record*> extra;
  for (const Case& c : cases) {
    volumes.VDISK_COUNT = static_cast<int16_t>(c.volumes);
    filedata_list_free();
    filedata_record** link = &filedata.filedata_list;
    for (size_t i = 0; i < c.vnumbers.size(); ++i) {
      filedata_record* r = &filedata.records.emplace_back();
      txt_copy(r->name, ("F" + std::to_string(i)).c_str(), sizeof r->name);
      r->vnumber = static_cast<int16_t>(c.vnumbers[i]);
      r->state = FileState::kVerified;
      *link = r;
      link = &r->next;
    }
    install_ordering();
    EXPECT_EQ(names_in(filedata.install_head, true), c.order) << c.order;
  }
  EXPECT_TRUE(console.screens.empty());
  volumes.VDISK_COUNT = 0;
}

TEST_F(BuilderWriter, ASecondInstallInOneRunWritesTheSameWay) {
  LibraryMember g = member("G.GPD", make_gpd({"W.WID"}), 7);
  LibraryMember h = member("H.GPD", make_gpd({"W.WID"}), 8);
  LibraryMember w = member("W.WID", filled(1000, 9), 9);
  source({g, h, w});
  printer_rec* pg = printer("Acme", "G", "G.GPD");
  console.keys({kAnyKey});
  install();
  const std::vector<uint8_t> first = library();
  const std::string doc1 = doc_line("Printer not listed", "P000000.GPD", 0) +
                           doc_line("Acme G", "G.GPD", pg->seq) + "\x1A";
  EXPECT_EQ(first, expected(doc1, {g, w}));

  printer_rec* ph = printer("Acme", "H", "H.GPD");
  console.keys({'1', kAnyKey});  // keep the first library as .BAK
  install();
  const std::string doc2 = doc_line("Printer not listed", "P000000.GPD", 0) +
                           doc_line("Acme G", "G.GPD", pg->seq) +
                           doc_line("Acme H", "H.GPD", ph->seq) + "\x1A";
  EXPECT_EQ(library(), expected(doc2, {g, w, h}));
  EXPECT_EQ(library("dest/LIB.BAK"), first);
}

TEST_F(BuilderWriter, InstallAllNeitherAsksNorWaits) {
  LibraryMember g = member("G.GPD", make_gpd({}));
  source({g});
  write_file("dest/LIB.ZRL", "the library installed before");
  printer_rec* p = printer("Acme", "G", "G.GPD");
  startup_settings().install_all = 1;
  install();  // the console fails the test at any key wait
  EXPECT_TRUE(console.screens.empty());
  EXPECT_TRUE(console.tones.empty());
  const std::string doc = doc_line("Printer not listed", "P000000.GPD", 0) +
                          doc_line("Acme G", "G.GPD", p->seq) + "\x1A";
  EXPECT_EQ(library(), expected(doc, {g}));
  EXPECT_FALSE(exists("dest/LIB.BAK"));
  EXPECT_EQ(outcome.status, ExitCode::kLibraryWritten);
}

TEST_F(BuilderWriter, NothingSelectedWritesNothing) {
  source({member("G.GPD", make_gpd({}))});
  printer("Acme", "G", "G.GPD", false);
  console.keys({kAnyKey});
  install();
  ASSERT_EQ(console.screens.size(), 1u);
  EXPECT_TRUE(screen_shows(console.screens[0], "Nothing has been selected:"));
  EXPECT_TRUE(screen_shows(console.screens[0], "Press any key..."));
  EXPECT_FALSE(exists("dest/LIB.ZRL"));
  EXPECT_EQ(outcome.status, ExitCode::kNothingWritten);
}

// The free space falls from five digits to one while the second volume is asked for: the
// frame comes back where the longer figure stood, so no stale digits read on after the 0.
TEST_F(BuilderWriter, AShorterFreeSpaceFigureLeavesNoDigitsBehind) {
  LibraryMember a = member("A.GPD", make_gpd({}, 'a'));
  LibraryMember s = member("S.GPD", make_gpd({}, 's'));
  std::vector<LibraryMember> members{a, s};
  source(members, {offset_in(members, "S.GPD") + 50, 1});
  printer("Acme", "A", "A.GPD");
  printer("Acme", "S", "S.GPD");
  build_filedata_list();
  ASSERT_FALSE(filedata.missing_files);
  std::filesystem::rename(host("PRINTERB.SLB"), host("AWAY.SLB"));
  pc::dos_fake_free_space(16384);
  console.keys({kAnyKey});  // the swap notice
  console.then(kAnyKey, [this] {
    EXPECT_TRUE(shows(" Freespace: 16,384 "));
    std::filesystem::rename(host("AWAY.SLB"), host("PRINTERB.SLB"));
    pc::dos_fake_free_space(0);
    // Past the pause between two questions to the drive.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  });
  console.keys({kAnyKey});  // the library is written
  create_install_library();
  ASSERT_EQ(outcome.status, ExitCode::kLibraryWritten);
  const std::string frame(78 - 54, static_cast<char>(0xCD));
  EXPECT_EQ(console.screens.back()[3].substr(40, 38), " Freespace: 0 " + frame);
  for (int col = 54; col < 78; ++col) EXPECT_EQ(scr_attr_at(3, col), scr_attr_at(3, 78)) << col;
}

// ---- failures ------------------------------------------------------------------------

// Header 0-14, item 0 14-39, three items 39-114, the document 114-191, then the GPD file
// (1,000 bytes) and its two width tables. A big first table overflows the stream buffer
// while it is written; with small ones every driver file is still buffered at the final
// flush.
struct WriteFault {
  const char* label;
  rlim_t limit;        // bytes the destination may grow to
  bool big_table;      // 1.5 MB, else 100 bytes
  int64_t free_bytes;  // what the drive reports after the failure
  int status;
};

class BuilderWriteFault : public BuilderTest, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(BuilderWriteFault, EndsWithThePartsStatusAndLeavesNoLibrary) {
  const WriteFault& f = GetParam();
  std::vector<uint8_t> g = make_gpd({"W1.WID", "W2.WID"});
  g.resize(1000, 'g');
  source({member("G.GPD", g), member("W1.WID", filled(f.big_table ? 1500000 : 100, 1)),
          member("W2.WID", filled(100, 2))});
  printer("Acme", "Jet", "G.GPD");
  write_file("dest/LIB.ZRL", "the library installed before");
  build_filedata_list();
  ASSERT_FALSE(filedata.missing_files);
  const std::string message = std::string("DOS ERROR on ") + f.label + " write";
  console.keys({'2'});
  // Exits 100 instead when the failure's key wait does not name the part.
  console.then(kAnyKey, [message] {
    if (!screen_shows(BuilderTest::screen(), message)) std::_Exit(100);
  });
  EXPECT_EXIT(
      {
        limit_file_size(f.limit);
        pc::dos_fake_free_space(f.free_bytes);
        create_install_library();
      },
      ::testing::ExitedWithCode(f.status), "");
  EXPECT_FALSE(exists("dest/" + std::string(kTempLibraryName)));
  // Option 2 deletes the old library only once the new one is complete.
  EXPECT_EQ(read_file("dest/LIB.ZRL"), "the library installed before");
}

INSTANTIATE_TEST_SUITE_P(
    Builder, BuilderWriteFault,
    ::testing::Values(WriteFault{"FLIB header", 5, false, 1 << 30, 7},
                      WriteFault{"zrldoc index item", 20, false, 1 << 30, 8},
                      WriteFault{"index item", 100, false, 1 << 30, 9},
                      WriteFault{"profile control file", 150, false, 1 << 30, 10},
                      WriteFault{"driver file", 1000, true, 1 << 30, 11},
                      WriteFault{"driver file", 1000, true, 20479, 16},
                      WriteFault{"driver file", 1000, true, 20480, 11},
                      WriteFault{"last driver file", 1200, false, 1 << 30, 16}),
    [](const ::testing::TestParamInfo<WriteFault>& param) {
      std::string name = param.param.label;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name + "_" + std::to_string(param.param.status) + "_" +
             std::to_string(param.param.free_bytes);
    });

// The disk fills in the middle of a driver file. Option 1 touches neither the library nor its .BAK
// until the new library is written: a full disk leaves both as they were.
TEST_F(BuilderWriter, ADiskFullLeavesTheLibraryAndItsBackupAsTheyWere) {
  source({member("G.GPD", make_gpd({"W.WID"})), member("W.WID", filled(3000000, 1))});
  printer("Acme", "Jet", "G.GPD");
  write_file("dest/LIB.ZRL", "old library");
  write_file("dest/LIB.BAK", "older library");
  build_filedata_list();
  console.keys({'1', kAnyKey});
  EXPECT_EXIT(
      {
        limit_file_size(2000000);
        pc::dos_fake_free_space(0);
        create_install_library();
      },
      ::testing::ExitedWithCode(16), "");
  EXPECT_EQ(read_file("dest/LIB.ZRL"), "old library");
  EXPECT_EQ(read_file("dest/LIB.BAK"), "older library");
  EXPECT_FALSE(exists("dest/" + std::string(kTempLibraryName)));
  EXPECT_FALSE(exists("dest/" + std::string(kOldLibraryName)));
}

TEST_F(BuilderWriter, ADestinationThatCannotBeCreatedEndsWithSix) {
  source({member("G.GPD", make_gpd({}))});
  printer("Acme", "Jet", "G.GPD");
  build_filedata_list();
  txt_copy(startup_settings().dstpath, (root_ + "/nowhere/").c_str(), kNameSize);
  txt_copy(startup_settings().dstlib_path, (root_ + "/nowhere/LIB.ZRL").c_str(), kNameSize);
  EXPECT_EXIT(
      {
        pc::machine_start(0, nullptr);
        create_install_library();
      },
      ::testing::ExitedWithCode(6), "ERROR OPENING DESTINATION FILE: .*/nowhere/LIB.ZRL");
}

// A directory or a pipe at the temporary name is no leftover that could be removed
// safely: it stays as it is, and the run ends with 6 naming it, not the library; the
// library stays too. So where files cannot be unnamed as well.
TEST_F(BuilderWriter, WhatIsNoPlainFileAtTheTemporaryNameIsLeftAndNamed) {
  source({member("G.GPD", make_gpd({}))});
  printer("Acme", "Jet", "G.GPD");
  write_file("dest/LIB.ZRL", "the library installed before");
  build_filedata_list();
  const std::string temp = "dest/" + std::string(kTempLibraryName);
  struct Case {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a directory", [&] { make_dir(temp + "/x"); }},
      {"a pipe", [&] { ASSERT_EQ(mkfifo(host(temp).c_str(), 0600), 0); }},
  };
  console.keys({'2'});
  for (bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (unnamed ? "" : ", no unnamed files"));
      std::filesystem::remove_all(host(temp));
      c.plant();
      const auto before = std::filesystem::symlink_status(host(temp)).type();
      EXPECT_EXIT(
          {
            pc::dos_fake_no_unnamed_files(!unnamed);
            pc::machine_start(0, nullptr);
            create_install_library();
          },
          ::testing::ExitedWithCode(6),
          "ERROR OPENING DESTINATION FILE: .*/dest/ZRLNEW@\\.\\$\\$\\$\nSomething of that name is "
          "in the way");
      EXPECT_EQ(std::filesystem::symlink_status(host(temp)).type(), before);
      EXPECT_EQ(read_file("dest/LIB.ZRL"), "the library installed before");
      EXPECT_FALSE(exists("dest/" + std::string(kWriterLockName)));
    }
  }
}

// A plain file or a link at the temporary name, found while this run holds the
// destination's lock, is what a run that was stopped left there: it is removed (a link,
// not what it leads to), the work window says so, and the install goes on.
class BuilderLeftover : public BuilderWriter,
                        public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

TEST_P(BuilderLeftover, IsRemovedAndTheInstallGoesOn) {
  const auto& [planted, unnamed] = GetParam();
  const std::string what = planted;
  pc::dos_fake_no_unnamed_files(!unnamed);
  LibraryMember g = member("G.GPD", make_gpd({}));
  source({g});
  printer_rec* p = printer("Acme", "Jet", "G.GPD");
  write_file("dest/LIB.ZRL", "the library installed before");
  write_file("victim", "someone else's");
  const std::string temp = "dest/" + std::string(kTempLibraryName);
  if (what == "a half-written library") write_file(temp, std::string(5000, 'h'));
  if (what == "a link") std::filesystem::create_symlink(host("victim"), host(temp));
  if (what == "a dangling link") std::filesystem::create_symlink(host("nowhere"), host(temp));
  build_filedata_list();
  console.keys({'2', kAnyKey});
  create_install_library();

  ASSERT_EQ(outcome.status, ExitCode::kLibraryWritten);
  const std::string doc = doc_line("Printer not listed", "P000000.GPD", 0) +
                          doc_line("Acme Jet", "G.GPD", p->seq) + "\x1A";
  EXPECT_EQ(library(), expected(doc, {g}));
  EXPECT_EQ(dir_entries("dest"), std::vector<std::string>{"LIB.ZRL"});
  EXPECT_TRUE(unnamed_in("dest").empty());
  EXPECT_EQ(progress.tmp_library[0], 0);
  EXPECT_EQ(read_file("victim"), "someone else's");
  EXPECT_FALSE(std::filesystem::exists(host("nowhere")));
  ASSERT_FALSE(console.screens.empty());
  EXPECT_TRUE(screen_shows(console.screens.back(),
                           "Removed what a stopped run left: " + host(temp).substr(0, 30)))
      << screen_text(console.screens.back());
}

INSTANTIATE_TEST_SUITE_P(Builder, BuilderLeftover,
                         ::testing::Combine(::testing::Values("a half-written library", "a link",
                                                              "a dangling link"),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, bool>>& p) {
                           std::string name = std::get<0>(p.param);
                           for (char& c : name)
                             if (c == ' ' || c == '-') c = '_';
                           return name + (std::get<1>(p.param) ? "_unnamed" : "_no_unnamed_files");
                         });

// SIGTERM while the second volume is asked for, half-way through the library: the run
// ends through the exit routine, which removes the unfinished file; the library that was
// there stays. The unfinished file has no name, or, where files cannot be unnamed, it has
// the temporary name and is in the record that a fatal signal's handler reads.
TEST_F(BuilderWriter, ASignalWhileWritingLeavesTheOldLibrary) {
  LibraryMember a = member("A.GPD", make_gpd({}, 'a'));
  LibraryMember s = member("S.GPD", make_gpd({}, 's'));
  std::vector<LibraryMember> members{a, s};
  source(members, {offset_in(members, "S.GPD") + 50, 1});
  printer("Acme", "A", "A.GPD");
  printer("Acme", "S", "S.GPD");
  write_file("dest/LIB.ZRL", "old library");
  build_filedata_list();
  ASSERT_FALSE(filedata.missing_files);
  std::filesystem::rename(host("PRINTERB.SLB"), host("AWAY.SLB"));
  const std::string partial = host("dest/" + std::string(kTempLibraryName));
  console.keys({'2'});
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "no unnamed files");
    console.then(kAnyKey, [this, partial, unnamed] {
      const std::string recorded = pc::temp_file_recorded(pc::TempFile::kLibrary);
      const auto open = unnamed_in("dest");
      if (std::filesystem::exists(partial) == unnamed || open.size() != (unnamed ? 1u : 0u) ||
          recorded != (unnamed ? "" : partial))
        std::_Exit(100);
      // Header, index, document and A.GPD are written by now.
      if (std::filesystem::file_size(unnamed ? open[0] : partial) < 14 + 3 * 25 + 3 * 38 + 1)
        std::_Exit(101);
      std::raise(SIGTERM);
    });
    EXPECT_EXIT(
        {
          pc::dos_fake_no_unnamed_files(!unnamed);
          pc::machine_start(0, nullptr);
          std::atexit(exit_cleanup);
          create_install_library();
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
    console.steps.pop_back();
    EXPECT_EQ(read_file("dest/LIB.ZRL"), "old library");
    EXPECT_FALSE(exists("dest/" + std::string(kTempLibraryName)));
  }
}

}  // namespace
