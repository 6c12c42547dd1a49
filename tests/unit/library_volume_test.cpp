// SPDX-License-Identifier: Apache-2.0
// Locating the source library, its volumes, the disk prompt, and fetching files across
// volume boundaries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/progress.h"
#include "library/locate.h"
#include "unit/library_fixture.h"

namespace {

class LibraryLocate : public LibraryDisk {};
class LibraryVolumes : public LibraryDisk {
 protected:
  // 100,000 and 80,000 byte volumes, with files placed around the boundary.
  void SetUp() override {
    LibraryDisk::SetUp();
    stream = pattern_library(180000, {
                                         make_item("SPAN.GPD", 99990, 20),
                                         make_item("EDGE.GPD", 100000, 20),
                                         make_item("ONE.GPD", 50000, 100),
                                         make_item("TWO.GPD", 150000, 100),
                                         make_item("LAST.GPD", 179990, 10),
                                         make_item("BIG.GPD", 1000, 60000),
                                     });
    write_volumes(stream, {100000, 80000});
    ASSERT_EQ(locate(settings().srcpath, "printer"), 0);
    open_source();
  }

  std::vector<uint8_t> stream;
};

std::string prompt_line(const std::string& volume, const std::string& srcpath) {
  return " Please insert PRINT DISK " + volume + " in drive " + srcpath;
}

const char kNotice[] = "The installation procedure may require a number of disk swaps.";

TEST_F(LibraryLocate, FindsTheSingleFileOrTheFirstLetteredVolume) {
  struct Case {
    const char* file;
    const char* name;  // as given on the command line
    const char* label;
  } cases[] = {
      {"PRINTER.SLB", "printer", "PRINTER"},
      {"PRINTERA.SLB", "printer", "PRINTERA"},
      {"DRV.X", "drv.x", "DRV.X"},    // a name with an extension gets no .SLB
      {"DRV.XA", "drv.x", "DRV.XA"},  // and its volume letter after the extension
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove_all(root_);
    make_dir("");
    write_file(c.file, std::string(123, 'x'));
    volumes_reset();
    ASSERT_EQ(locate(settings().srcpath, c.name), 0);
    EXPECT_EQ(volumes.VDISK_COUNT, 1);
    EXPECT_EQ(volumes.mounted, 1);
    EXPECT_STREQ(volumes.volume1.label, c.label);
    EXPECT_EQ(std::string(volumes.volume1.path), srcpath + c.file);
    EXPECT_EQ(std::string(progress.srclib_found), srcpath + c.file);
    EXPECT_EQ(volumes.volume1.osetlow, 0);
    EXPECT_EQ(volumes.volume1.osethigh, 123);
  }
  EXPECT_TRUE(console.screens.empty());
}

TEST_F(LibraryLocate, TracesTheSearchAtFixedPlacesWhenDebugging) {
  auto row = [](int r) {
    std::string text;
    for (int c = 0; c < 80; ++c) text += static_cast<char>(scr_char_at(r, c));
    return text.substr(0, text.find_last_not_of(' ') + 1);
  };
  struct Case {
    const char* file;
    std::vector<std::pair<int, std::string>> rows;
  } cases[] = {
      {"PRINTER.SLB",
       {{8, "     STACK SIZE: "},
        {10, "     LIB_MOUNTED_CHECK: " + srcpath + "PRINTER.SLB"},
        {11, "     LIBRARY LOCATED:"}}},
      {"PRINTERA.SLB",
       {{10, "     LIB_MOUNTED_CHECK: " + srcpath + "PRINTER.SLB"},
        {11, "     SEARCHING FOR VDISK: " + srcpath + "PRINTERA.SLB"},
        {12, "     LIBRARY LOCATED:"}}},
  };
  startup_settings().debug_level = 78;  // any level but 0
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    pc::video_reset();
    std::filesystem::remove_all(root_);
    make_dir("");
    write_file(c.file, "lib");
    ASSERT_EQ(locate(settings().srcpath, "printer"), 0);
    for (const auto& [r, text] : c.rows) EXPECT_EQ(row(r).substr(0, text.size()), text) << r;
  }
}

TEST_F(LibraryLocate, AsksForTheDiskUntilTheFileIsThere) {
  console.keys({kAnyKey, kAnyKey});  // the notice, then a key with no disk in the drive
  console.then(kAnyKey, [this] { write_file("PRINTERA.SLB", "lib"); });
  ASSERT_EQ(locate(settings().srcpath, "printer"), 0);
  ASSERT_EQ(console.screens.size(), 3u);
  const auto& notice = console.screens[0];
  EXPECT_TRUE(screen_shows(notice, kNotice)) << screen_text(notice);
  EXPECT_TRUE(screen_shows(notice, "Press any key when ready to proceed."));
  for (int i : {1, 2}) {
    const auto& prompt = console.screens[i];
    EXPECT_FALSE(screen_shows(prompt, kNotice)) << i;
    EXPECT_EQ(prompt[6].find("DIFFERENT DISK REQUIRED") != std::string::npos, true)
        << screen_text(prompt);
    EXPECT_TRUE(screen_shows(prompt, " SOURCE LIBRARY FILE NEEDED:"));
    EXPECT_TRUE(screen_shows(prompt, prompt_line("A", srcpath))) << screen_text(prompt);
    EXPECT_TRUE(screen_shows(prompt, " Press ESC to abort, any other key when ready."));
    EXPECT_TRUE(screen_shows(prompt, " DO NOT REMOVE THE DISK UNTIL PROMPTED TO DO SO."));
  }
  EXPECT_EQ(std::string(progress.srclib_found), srcpath + "PRINTERA.SLB");
  EXPECT_STREQ(volumes.volume1.label, "PRINTERA");
  // The dialog has gone; nothing of it stays on the screen.
  for (int r = 6; r <= 18; ++r) EXPECT_EQ(scr_char_at(r, 30), ' ') << r;
}

TEST_F(LibraryLocate, TheControlFilesSwapMessageReplacesTheNotice) {
  char message[] =
      "\n  Have the \xf8\x0f"
      "blue\xf8\x07 disks at hand.";
  catalogue_settings.dswap_message = std::make_unique<char[]>(sizeof message);
  std::memcpy(catalogue_settings.dswap_message.get(), message, sizeof message);
  console.keys({kAnyKey});
  // While asking, the lettered first volume is what is looked for.
  console.then(kAnyKey, [this] { write_file("PRINTERA.SLB", "lib"); });
  ASSERT_EQ(locate(settings().srcpath, "printer"), 0);
  ASSERT_EQ(console.screens.size(), 2u);
  EXPECT_TRUE(screen_shows(console.screens[0], "  Have the blue disks at hand."))
      << screen_text(console.screens[0]);
  EXPECT_FALSE(screen_shows(console.screens[0], kNotice));
}

TEST_F(LibraryLocate, EscAtTheDiskPromptEndsWithThree) {
  console.keys({kAnyKey, kKeyEsc});
  EXPECT_EXIT(locate(settings().srcpath, "printer"), ::testing::ExitedWithCode(3), "");
}

TEST_F(LibraryLocate, ASecondLocateKeepsTheVolumesKnown) {
  std::vector<uint8_t> lib = pattern_library(300, {make_item("B.GPD", 250, 10)});
  write_volumes(lib, {200, 100});
  ASSERT_EQ(locate(settings().srcpath, "PRINTER"), 0);
  open_source();
  EXPECT_EQ(compute_source_volume(250, 10, "get_pwt_files(1)"), 2);
  ASSERT_EQ(volumes.VDISK_COUNT, 2);
  vdisk_record* second = volumes.volume1.next;
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(locate(settings().srcpath, "PRINTER"), 0);
  EXPECT_EQ(volumes.VDISK_COUNT, 2);
  EXPECT_EQ(volumes.volume1.next, second);
  EXPECT_STREQ(volumes.volume1.label, "PRINTERA");
  EXPECT_EQ(volumes.volume1.osethigh, 200);
}

TEST_F(LibraryVolumes, ComputesTheVolumeOfEachRange) {
  struct Case {
    // A range runs from rba to rba + size, and a volume's bounds are inclusive, so 99980 + 20 =
    // 100000 still fits volume 1. A start of 100000 also counts as volume 1, whose end 100020 then
    // passes, and the answer is -1 for a range over more than one volume. Offset 0 gives 0, which
    // is no volume's number.
    uint32_t rba, size;
    int volume;
  } cases[] = {
      {0, 20, 0},      {50000, 100, 1},  {99980, 20, 1},  // ends at the boundary
      {99990, 20, -1}, {100000, 20, -1},                  // both ends of a range count
      {100010, 20, 2}, {179990, 10, 2},  {180000, 0, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compute_source_volume(c.rba, c.size, "update_printer_vnumbers()"), c.volume)
        << c.rba << " + " << c.size;
  // Volume 2 was discovered on the way, and volume 1 is mounted again afterwards.
  EXPECT_EQ(volumes.VDISK_COUNT, 2);
  EXPECT_EQ(volumes.mounted, 1);
  EXPECT_EQ(volumes.current, &volumes.volume1);
  const vdisk_record* v2 = volumes.volume1.next;
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(v2->number, 2);
  EXPECT_STREQ(v2->label, "PRINTERB");
  EXPECT_EQ(std::string(v2->path), srcpath + "PRINTERB.SLB");
  EXPECT_EQ(v2->osetlow, 100000);
  EXPECT_EQ(v2->osethigh, 180000);
  EXPECT_EQ(v2->prev, &volumes.volume1);
  EXPECT_TRUE(console.screens.empty());
}

TEST_F(LibraryVolumes, FetchesEachFileWholeFromWhereverItLies) {
  // The order goes back and forth between the volumes, so each read has to mount the right one
  // whatever the one before left mounted.
  const char* order[] = {"TWO.GPD", "SPAN.GPD", "ONE.GPD", "EDGE.GPD", "BIG.GPD", "LAST.GPD"};
  for (const char* name : order) {
    SCOPED_TRACE(name);
    const index_item* item = find_source_item(name);
    ASSERT_NE(item, nullptr);
    // Passes volume 1 for each file, though TWO.GPD and LAST.GPD lie on volume 2, so the place
    // must come from the item's offset.
    uint32_t got = fetch_file_data(item, 1);
    ASSERT_EQ(got, item->data_length);
    EXPECT_EQ(transfer.length, item->data_length);
    ASSERT_GE(transfer.buffer.size(), item->data_length);
    for (uint32_t i = 0; i < item->data_length; ++i)
      ASSERT_EQ(transfer.buffer[i], pattern_at(item->data_offset + i)) << "byte " << i;
  }
  EXPECT_EQ(volumes.VDISK_COUNT, 2);
  EXPECT_TRUE(console.screens.empty());
}

// A control or help file inside the library is read from the volume that holds it, not
// from the first volume's file at the second's offset.
TEST_F(LibraryVolumes, AMemberIsReadFromTheVolumeThatHoldsIt) {
  for (const char* name : {"TWO.GPD", "ONE.GPD", "LAST.GPD"}) {
    SCOPED_TRACE(name);
    const index_item* item = find_source_item(name);
    ASSERT_NE(item, nullptr);
    // The stream comes positioned at the member's first byte, and the caller closes it.
    FILE* f = open_member(item, "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> got(item->data_length);
    ASSERT_EQ(std::fread(got.data(), 1, got.size(), f), got.size());
    pc::dos_close(f);
    for (uint32_t i = 0; i < item->data_length; ++i)
      ASSERT_EQ(got[i], pattern_at(item->data_offset + i)) << "byte " << i;
  }
  EXPECT_TRUE(console.screens.empty());
}

TEST_F(LibraryVolumes, TracesASpannedReadAtDebugLevelOne) {
  startup_settings().debug_level = 1;
  console.keys({kAnyKey, kAnyKey});
  fetch_file_data(find_source_item("SPAN.GPD"), -1);
  ASSERT_EQ(console.screens.size(), 2u);
  EXPECT_TRUE(screen_shows(console.screens[0],
                           "VDISK MOUNT NEXT VOL REQUEST: disk # 2, from read_spanned_volumes()"))
      << screen_text(console.screens[0]);
  const auto& trace = console.screens[1];
  EXPECT_TRUE(screen_shows(trace, "FSEEK to 0001:8696 - SPAN.GPD Request = 20"))
      << screen_text(trace);
  EXPECT_TRUE(screen_shows(trace, "First   read returns 10"));
  EXPECT_TRUE(screen_shows(trace, "Spanned read returns 10  - total 20"));
  // Each debug pause says what it waits for.
  EXPECT_TRUE(screen_shows(console.screens[0], "Press any key to continue."));
  EXPECT_TRUE(screen_shows(trace, "Press any key to continue."));
  EXPECT_EQ(transfer.length, 20u);
}

TEST_F(LibraryVolumes, AtBoundaryTheFirstReadIsEmptyAndTheSpannedReadTakesAll) {
  startup_settings().debug_level = 1;
  console.keys({kAnyKey, kAnyKey});
  fetch_file_data(find_source_item("EDGE.GPD"), -1);
  ASSERT_EQ(console.screens.size(), 2u);
  EXPECT_TRUE(screen_shows(console.screens[1], "First   read returns 0"));
  EXPECT_TRUE(screen_shows(console.screens[1], "Spanned read returns 20  - total 20"));
  for (uint32_t i = 0; i < 20; ++i) ASSERT_EQ(transfer.buffer[i], pattern_at(100000 + i));
}

TEST_F(LibraryVolumes, MountingTheMountedVolumeKeepsItsFile) {
  startup_settings().debug_level = 1;
  FILE* before = src_stream();
  mount_volume(1, "build_filedata_list()");
  EXPECT_EQ(src_stream(), before);
  EXPECT_TRUE(console.screens.empty());  // no trace, no key wait
}

TEST_F(LibraryVolumes, AVolumeWithoutARecordEndsWithFive) {
  console.keys({kAnyKey, kAnyKey});
  console.echo = true;
  // The pattern is matched against the child's stderr rather than console.screens, and (.|\n)*
  // lets it run over several lines. Only volume 1 has a record, so 7 cannot be found.
  EXPECT_EXIT(mount_volume(7, "create_install_library(2)"), ::testing::ExitedWithCode(5),
              "DISK NUMBER 7 not found... called by: create_install_library\\(2\\)(.|\n)*"
              "current vdisk: 1 - PRINTERA(.|\n)*volsize: 100000, osetlow: 0, osethigh 100000");
}

TEST_F(LibraryVolumes, SwapNoticeOnceThenOnlyTheDiskWindow) {
  std::filesystem::remove(host("PRINTERB.SLB"));
  console.keys({kAnyKey});  // the notice
  console.then(kAnyKey, [this] { write_volumes(stream, {100000, 80000}); });
  mount_next_volume("get_pwt_files(2)");
  EXPECT_EQ(volumes.mounted, 2);
  mount_volume(1, "get_pwt_files(2)");
  std::filesystem::remove(host("PRINTERB.SLB"));
  console.then(kAnyKey, [this] { write_volumes(stream, {100000, 80000}); });
  mount_volume(2, "get_pwt_files(2)");

  ASSERT_EQ(console.screens.size(), 3u);
  EXPECT_TRUE(screen_shows(console.screens[0], kNotice));
  for (int i : {1, 2}) {
    EXPECT_FALSE(screen_shows(console.screens[i], kNotice)) << i;
    EXPECT_TRUE(screen_shows(console.screens[i], "DIFFERENT DISK REQUIRED")) << i;
    EXPECT_TRUE(screen_shows(console.screens[i], prompt_line("B", srcpath)))
        << screen_text(console.screens[i]);
  }
  EXPECT_EQ(std::string(progress.srclib_found), srcpath + "PRINTERB.SLB");
  EXPECT_EQ(volumes.VDISK_COUNT, 2);
}

// Stepping on to a volume already known does not ask for its disk, since nothing may be
// read from it; its disk is asked for, until it is in, when something is read from it.
TEST_F(LibraryVolumes, AKnownVolumeIsAskedForWhenItIsRead) {
  ASSERT_EQ(compute_source_volume(150000, 100, "update_printer_vnumbers()"), 2);
  ASSERT_EQ(volumes.mounted, 1);
  std::filesystem::rename(host("PRINTERB.SLB"), host("AWAY.SLB"));
  bool reading = false;
  console.keys({kAnyKey});  // the swap notice
  console.then(kAnyKey, [&] {
    EXPECT_TRUE(reading) << "asked for volume 2 before anything was read from it";
    EXPECT_TRUE(screen_shows(console.screens.back(), prompt_line("B", srcpath)))
        << screen_text(console.screens.back());
  });
  console.then(kAnyKey, [&] { std::filesystem::rename(host("AWAY.SLB"), host("PRINTERB.SLB")); });
  mount_next_volume("compute_source_volume()");
  EXPECT_EQ(volumes.mounted, 2);
  EXPECT_EQ(std::string(progress.srclib_found), srcpath + "PRINTERB.SLB");
  EXPECT_TRUE(console.screens.empty());

  reading = true;
  const index_item* item = find_source_item("TWO.GPD");
  ASSERT_EQ(fetch_file_data(item, 2), 100u);
  for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(transfer.buffer[i], pattern_at(150000 + i)) << i;
  // The notice, then the prompt twice: the disk was still out at the first key.
  EXPECT_EQ(console.screens.size(), 3u);
  EXPECT_TRUE(console.steps.empty());
}

TEST_F(LibraryVolumes, EscWhileAskingForTheNextVolumeEndsWithThree) {
  std::filesystem::remove(host("PRINTERB.SLB"));
  console.keys({kAnyKey, kAnyKey, kKeyEsc});
  EXPECT_EXIT(fetch_file_data(find_source_item("TWO.GPD"), 2), ::testing::ExitedWithCode(3), "");
}

TEST_F(LibraryVolumes, FseekVolumePositionsWithinTheVolumeFile) {
  struct Case {
    uint32_t rba;
    int volume;
    long position;
  } cases[] = {{150000, 2, 50000}, {10, 1, 10}, {100000, 1, 100000}, {100001, 2, 1}};
  for (const Case& c : cases) {
    ASSERT_EQ(fseek_volume(src_stream(), c.rba, SEEK_SET), 0) << c.rba;
    EXPECT_EQ(volumes.mounted, c.volume) << c.rba;
    EXPECT_EQ(std::ftell(src_stream()), c.position) << c.rba;
  }
}

// A file that runs over more than one boundary is read from every volume it touches.
TEST_F(LibraryLocate, AFileOverSeveralBoundariesIsReadWhole) {
  std::vector<uint8_t> lib = pattern_library(300, {make_item("LONG.GPD", 60, 200)});
  write_volumes(lib, {100, 50, 50, 100});
  ASSERT_EQ(locate(settings().srcpath, "PRINTER"), 0);
  open_source();
  const index_item* item = find_source_item("LONG.GPD");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(compute_source_volume(item->data_offset, item->data_length, "get_pwt_files(1)"), -1);
  ASSERT_EQ(fetch_file_data(item, -1), 200u);
  for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(transfer.buffer[i], pattern_at(60 + i)) << i;
  EXPECT_EQ(volumes.VDISK_COUNT, 4);
  EXPECT_EQ(volumes.mounted, 4);
}

class LibraryUpdateMode : public LibraryDisk {
 protected:
  void SetUp() override {
    LibraryDisk::SetUp();
    lib = pattern_library(500, {make_item("IN.GPD", 100, 50), make_item("PAST.GPD", 450, 5000),
                                make_item("HUGE.GPD", 400, 0x7FFFFFF0)});
    write_bytes("PRINTER.SLB", lib);
    ASSERT_EQ(locate(settings().srcpath, "PRINTER"), 0);
    open_source();
    startup_settings().update_run = true;
  }
  std::vector<uint8_t> lib;
};

TEST_F(LibraryUpdateMode, SeeksTheStreamToTheRbaItself) {
  ASSERT_EQ(fseek_volume(src_stream(), 300, SEEK_SET), 0);
  EXPECT_EQ(std::ftell(src_stream()), 300);
  EXPECT_EQ(volumes.VDISK_COUNT, 1);
}

TEST_F(LibraryUpdateMode, AShortReadIsNotContinuedAndIsReported) {
  struct Case {
    const char* name;
    uint32_t got;
  } cases[] = {{"IN.GPD", 50}, {"PAST.GPD", 50}, {"HUGE.GPD", 100}};
  console.keys({kAnyKey, kAnyKey});  // one for each incomplete file
  for (const Case& c : cases) {
    const index_item* item = find_source_item(c.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(fetch_file_data(item, 1), c.got) << c.name;
    for (uint32_t i = 0; i < c.got; ++i)
      ASSERT_EQ(transfer.buffer[i], pattern_at(item->data_offset + i)) << c.name;
  }
  // A length the library cannot back never makes the buffer take it on trust.
  EXPECT_LT(transfer.buffer.size(), 4u << 20);
  ASSERT_EQ(console.screens.size(), 2u);
  EXPECT_TRUE(screen_shows(console.screens[0], "FILE DATA INCOMPLETE: PAST.GPD - 50 of 5000"))
      << screen_text(console.screens[0]);
  EXPECT_TRUE(screen_shows(console.screens[0], "Press any key to continue."));
  EXPECT_EQ(volumes.VDISK_COUNT, 1);  // no further volume was asked for
}

TEST_F(LibraryUpdateMode, OldLibraryFilesComeFromTheOldLibraryStream) {
  std::vector<uint8_t> old = library_image({LibraryMember{"OLD.PWT", {'o', 'l', 'd'}, {}}});
  write_bytes("OLD.ZRL", old);
  txt_copy(startup_settings().dstlib_path, (srcpath + "OLD.ZRL").c_str(), kNameSize);
  ASSERT_EQ(read_old_library_index(), 0);
  ASSERT_NE(old_library_stream(), nullptr);
  const index_item* item = find_old_item("old.pwt");
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(fetch_file_data(item, kOldLibraryVolume), 3u);
  EXPECT_EQ(std::string(transfer.buffer.begin(), transfer.buffer.begin() + 3), "old");
}

TEST_F(LibraryUpdateMode, AStreamThatIsNotOpenFailsLikeASeek) {
  transfer.buffer[0] = 'k';
  transfer.length = 1;
  console.keys({kAnyKey});
  index_item item = make_item("GONE.PWT", 64, 10);
  EXPECT_EQ(fetch_file_data(&item, kOldLibraryVolume), 0u);  // no old library stream
  ASSERT_EQ(console.screens.size(), 1u);
  EXPECT_TRUE(screen_shows(console.screens[0], "FSEEK FAILED: 0000:0040"))
      << screen_text(console.screens[0]);
  EXPECT_EQ(transfer.buffer[0], 'k');
  EXPECT_EQ(transfer.length, 1u);
}

}  // namespace
