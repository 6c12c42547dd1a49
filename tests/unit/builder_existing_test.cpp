// SPDX-License-Identifier: Apache-2.0
// An existing destination library: the dialogue's keys, the free-space check for the
// temporary image, and an update that takes files from the image.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/exit.h"
#include "base/outcome.h"
#include "base/progress.h"
#include "builder/plan.h"
#include "pc/locale.h"
#include "pc/machine.h"
#include "pc/test_hooks.h"
#include "unit/builder_fixture.h"

namespace {

class BuilderExisting : public BuilderTest {};

TEST_F(BuilderExisting, NoLibraryNoDialogue) {
  EXPECT_EQ(existing_library_dialogue(), ExistingStep::kGoOn);
  EXPECT_TRUE(console.screens.empty());
  EXPECT_TRUE(console.tones.empty());
}

TEST_F(BuilderExisting, TheDialoguesKeys) {
  struct Case {
    const char* what;
    bool backup;
    std::vector<uint16_t> keys;
    ExistingStep result;
    const char* lib_after;  // null: gone
    const char* bak_after;
  } cases[] = {
      {"esc", false, {kKeyEsc}, ExistingStep::kStop, "current", nullptr},
      {"3 only beeps without a backup",
       false,
       {'3', 'x', kKeyEsc},
       ExistingStep::kStop,
       "current",
       nullptr},
      {"1 renames", false, {'1'}, ExistingStep::kGoOn, "new", "current"},
      {"2 replaces", false, {'2'}, ExistingStep::kGoOn, "new", nullptr},
      {"1 replaces the backup", true, {'1'}, ExistingStep::kGoOn, "new", "current"},
      {"2 keeps the backup", true, {'2'}, ExistingStep::kGoOn, "new", "older"},
      {"3 deletes both", true, {'3'}, ExistingStep::kGoOn, "new", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(host("dest/LIB.BAK"));
    write_file("dest/LIB.ZRL", "current");
    if (c.backup) write_file("dest/LIB.BAK", "older");
    console.screens.clear();
    console.tones.clear();
    for (uint16_t k : c.keys) console.keys({k});
    win_open(kWinWork);
    EXPECT_EQ(existing_library_dialogue(), c.result);
    EXPECT_EQ(windows.current_fixed, kWinWork);
    EXPECT_EQ(win_record(kWinDialog).state, WinState::kClosed);
    // The dialogue only takes the option: until a new library is written, nothing changes.
    EXPECT_EQ(read_file("dest/LIB.ZRL"), "current");
    EXPECT_EQ(exists("dest/LIB.BAK"), c.backup);
    if (c.result == ExistingStep::kGoOn) {
      write_file("dest/ZRLNEW@.$$$", "new");
      const Replacement r = replace_installed_library((dstpath + "ZRLNEW@.$$$").c_str());
      EXPECT_TRUE(r.done) << r.step;
      EXPECT_TRUE(r.warning.empty()) << r.warning;
      EXPECT_FALSE(exists("dest/ZRLNEW@.$$$"));
      EXPECT_FALSE(exists("dest/" + std::string(kOldLibraryName)));
    }
    EXPECT_EQ(exists("dest/LIB.ZRL"), c.lib_after != nullptr);
    if (c.lib_after) {
      EXPECT_EQ(read_file("dest/LIB.ZRL"), c.lib_after);
    }
    EXPECT_EQ(exists("dest/LIB.BAK"), c.bak_after != nullptr);
    if (c.bak_after) {
      EXPECT_EQ(read_file("dest/LIB.BAK"), c.bak_after);
    }

    ASSERT_EQ(console.screens.size(), c.keys.size());
    const auto& s = console.screens[0];
    EXPECT_TRUE(screen_shows(s, "Existing Library File"));
    EXPECT_TRUE(screen_shows(s, " Current library: " + dstpath + "LIB.ZRL"));
    EXPECT_EQ(screen_shows(s, "Previous library: " + dstpath + "LIB.BAK"), c.backup);
    EXPECT_TRUE(screen_shows(s, "   1 - Rename existing library to .BAK and create a new library"));
    EXPECT_EQ(screen_shows(s, "   3 - Delete the current and .BAK libraries, create a new library"),
              c.backup);
    EXPECT_TRUE(screen_shows(s, " ESC - Cancel the request to create this library"));
    EXPECT_TRUE(
        screen_shows(s, " Option 1, which renames an existing library and gives it a \".BAK\""));
    EXPECT_TRUE(screen_shows(s, " KORVEN can use."));
    ASSERT_FALSE(console.tones.empty());
    EXPECT_EQ(console.tones[0], 1000);
    EXPECT_EQ(console.tones.size(), c.keys.size());  // a beep for each key refused
  }
  // The note in window 4 is cleared with the dialogue.
  EXPECT_FALSE(shows("Option 1, which renames"));
}

TEST_F(BuilderExisting, AFailedRenameCancels) {
  write_file("dest/LIB.ZRL", "current");
  make_dir("dest/LIB.BAK");  // not a file: no backup, and nothing may take its name
  console.keys({'1', kAnyKey});
  EXPECT_EQ(existing_library_dialogue(), ExistingStep::kStop);
  ASSERT_EQ(console.screens.size(), 2u);
  EXPECT_TRUE(screen_shows(console.screens[1], "Rename failed: any key to exit."));
  EXPECT_EQ(read_file("dest/LIB.ZRL"), "current");
}

// The finished library takes the installed one's place when a step fails on the way: up to
// the .BAK's rename the installed library is put back, byte for byte, and its .BAK stays;
// after it, the new library stays and the step is a warning. Nothing is left at the
// temporary or the second name either way. A directory at the .BAK's name makes its rename
// or removal fail; a finished file that is not there, the rename of the new library; a
// file system without second names takes the other way for option 1.
TEST_F(BuilderExisting, AStepThatFailsWhileTheNewLibraryTakesItsPlace) {
  struct Case {
    const char* what;
    int option;
    const char* backup;  // "dir": a directory with a file in it; null: none
    bool finished;       // the new library is at its temporary name
    bool hard_links;
    bool done;
    int error;
    bool warning;
    const char* lib_after;
    const char* bak_after;  // "dir": the directory, as it was
  } cases[] = {
      {"1, the .BAK's name taken", 1, "dir", true, true, false, EISDIR, false, "current", "dir"},
      {"1, the new library lost", 1, "older", false, true, false, ENOENT, false, "current",
       "older"},
      {"3, the .BAK cannot be deleted", 3, "dir", true, true, true, 0, true, "new", "dir"},
      {"2, the new library lost", 2, nullptr, false, true, false, ENOENT, false, "current",
       nullptr},
      {"1 without second names", 1, "older", true, false, true, 0, false, "new", "current"},
      // The old library is back under its name; the older .BAK it replaced is gone.
      {"1 without second names, the new library lost", 1, "older", false, false, false, ENOENT,
       false, "current", nullptr},
      {"2 without second names", 2, "older", true, false, true, 0, false, "new", "older"},
      {"3 without second names", 3, "older", true, false, true, 0, false, "new", nullptr},
  };
  const std::string finished = dstpath + kTempLibraryName;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(host("dest"));
    make_dir("dest");
    write_file("dest/LIB.ZRL", "current");
    if (c.backup != nullptr && std::string(c.backup) == "dir") {
      make_dir("dest/LIB.BAK");
      write_file("dest/LIB.BAK/KEPT", "kept");
    } else if (c.backup != nullptr) {
      write_file("dest/LIB.BAK", c.backup);
    }
    if (c.finished) write_file("dest/" + std::string(kTempLibraryName), "new");
    pc::dos_fake_no_hard_links(!c.hard_links);
    existing.deferred_option = c.option;
    existing.had_library = true;
    existing.had_backup = c.backup != nullptr;
    const Replacement r = replace_installed_library(finished.c_str());
    pc::dos_fake_no_hard_links(false);
    EXPECT_EQ(r.done, c.done) << r.step;
    if (!c.done) {
      EXPECT_EQ(r.error, c.error) << r.step;
    }
    EXPECT_EQ(!r.warning.empty(), c.warning) << r.warning;
    EXPECT_EQ(read_file("dest/LIB.ZRL"), c.lib_after);
    if (c.bak_after == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(host("dest/LIB.BAK")));
    } else if (std::string(c.bak_after) == "dir") {
      EXPECT_EQ(read_file("dest/LIB.BAK/KEPT"), "kept");
    } else {
      EXPECT_EQ(read_file("dest/LIB.BAK"), c.bak_after);
    }
    EXPECT_FALSE(exists("dest/" + std::string(kOldLibraryName)));
    if (c.done) {
      EXPECT_FALSE(exists("dest/" + std::string(kTempLibraryName)));
    }
  }
}

// A name at the destination that cannot be looked at (here a link that leads to itself) is
// never taken for one that is not there: the run ends before anything is touched.
TEST_F(BuilderExisting, ANameThatCannotBeLookedAtEndsTheRun) {
  for (const char* name : {"dest/LIB.ZRL", "dest/LIB.BAK"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(host("dest"));
    make_dir("dest");
    if (std::string(name) != "dest/LIB.ZRL") write_file("dest/LIB.ZRL", "current");
    std::filesystem::create_symlink(host(name), host(name));
    console.keys({'1'});
    EXPECT_EXIT(
        {
          pc::machine_start(0, nullptr);
          existing_library_dialogue();
        },
        ::testing::ExitedWithCode(6),
        std::string("DESTINATION NOT READ: .*") + (name + 5) +
            "\nToo many levels of symbolic links");
  }
}

// A dry run says what a run would do: one that cannot look at the installed library
// would end with 17, and so does the plan, rather than promise to create it.
TEST_F(BuilderExisting, ADryRunThatCannotLookAtTheInstalledLibraryEnds) {
  source({member("G.GPD", make_gpd({}))});
  printer("Acme", "Jet", "G.GPD");
  startup_settings().dry_run = true;
  std::filesystem::create_symlink(host("dest/LIB.ZRL"), host("dest/LIB.ZRL"));
  EXPECT_EXIT(
      {
        pc::machine_start(0, nullptr);
        plan_install();
      },
      ::testing::ExitedWithCode(17),
      "INSTALLED LIBRARY NOT READ: .*LIB.ZRL *\nToo many levels of symbolic links");
}

TEST_F(BuilderExisting, InstallAllTakesOptionTwoWithoutAKey) {
  write_file("dest/LIB.ZRL", "current");
  startup_settings().install_all = 1;
  EXPECT_EQ(existing_library_dialogue(), ExistingStep::kGoOn);
  EXPECT_TRUE(console.screens.empty());
  EXPECT_TRUE(console.tones.empty());
  EXPECT_EQ(read_file("dest/LIB.ZRL"), "current");
}

// ---- update mode ---------------------------------------------------------------------

class BuilderUpdate : public BuilderTest {
 protected:
  void SetUp() override {
    BuilderTest::SetUp();
    old_gpd = member("OLD.GPD", make_gpd({"W2.WID"}, 'o'), 0x70);
    old_w2 = member("W2.WID", filled(2000, 7), 0x78);
    old_lib = library_image({member(kControlDocumentName, bytes_of("doc\x1A")), old_gpd, old_w2});
    write_bytes("dest/LIB.ZRL", old_lib);
    make_dir("tmp");
    setenv("TMP", (root_ + "/tmp").c_str(), 1);
  }
  void open_old() {
    startup_settings().update_run = true;
    ASSERT_EQ(read_old_library_index(), 0);
    ASSERT_NE(old_library_stream(), nullptr);
  }
  std::string image_host() const { return host("tmp/" + std::string(kTempImageName)); }
  // An update with option 2 that adds printer New (NEW.GPD, from the update library) to
  // Old, installed: the new library holds both, Old's files taken from the image.
  void update_with_one_new_printer() {
    open_old();
    LibraryMember new_gpd = member("NEW.GPD", make_gpd({}, 'n'));
    source({new_gpd});
    printer_rec* pn = printer("Acme", "New", "NEW.GPD");
    printer_rec* po = printer("Acme", "Old", "OLD.GPD");
    console.keys({'2', kAnyKey});
    install();
    ASSERT_EQ(outcome.status, ExitCode::kLibraryWritten);
    const std::string doc = doc_line("Printer not listed", "P000000.GPD", 0) +
                            doc_line("Acme New", "NEW.GPD", pn->seq) +
                            doc_line("Acme Old", "OLD.GPD", po->seq) + "\x1A";
    EXPECT_EQ(library(), expected(doc, {new_gpd, old_gpd, old_w2}));
  }

  LibraryMember old_gpd, old_w2;
  std::vector<uint8_t> old_lib;
};

TEST_F(BuilderUpdate, FreeSpaceEqualToTheLibraryIsNotEnough) {
  // Short names, so that every line of the window fits it.
  map_drives("C=" + root_);
  txt_copy(startup_settings().dstlib_path, "C:\\DEST\\LIB.ZRL", kNameSize);
  setenv("TMP", "C:\\TMP", 1);
  open_old();
  const int64_t size = static_cast<int64_t>(old_lib.size());
  pc::dos_fake_free_space(size);
  console.keys({kAnyKey});
  EXPECT_EQ(temp_file_preparation(), ExistingStep::kStop);
  ASSERT_EQ(console.screens.size(), 1u);
  const auto& s = console.screens[0];
  EXPECT_TRUE(screen_shows(s, "No free space for required temporary file"));
  EXPECT_TRUE(
      screen_shows(s, " Existing library: C:\\DEST\\LIB.ZRL - file size = " + std::to_string(size)))
      << screen_text(s);
  EXPECT_TRUE(screen_shows(
      s, "   Temporary file: C:\\TMP\\ZRLTEMP@.$$$ - free space = " + std::to_string(size)));
  EXPECT_TRUE(screen_shows(s, " by issuing the DOS command \"SET TMP=pathspec\""));
  EXPECT_EQ(existing.temp_path[0], 0);
  EXPECT_FALSE(existing.free_space_checked);

  pc::dos_fake_free_space(size + 1);
  EXPECT_EQ(temp_file_preparation(), ExistingStep::kGoOn);
  EXPECT_TRUE(existing.free_space_checked);
  // Once passed, never checked again in the run.
  pc::dos_fake_free_space(0);
  EXPECT_EQ(temp_file_preparation(), ExistingStep::kGoOn);
  EXPECT_EQ(console.screens.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(image_host()));  // the probe is gone
  EXPECT_EQ(progress.tmp_image[0], 0);                  // nothing made, nothing to delete
}

// An installed library that has lost its end: the update stops at the file it cannot give
// whole, told as a read of the installed library (a write failed nowhere), and the library
// stays as it is.
TEST_F(BuilderUpdate, AnInstalledLibraryCutShortIsToldAsAShortRead) {
  old_lib.resize(old_lib.size() - 1000);  // half of W2.WID
  write_bytes("dest/LIB.ZRL", old_lib);
  open_old();
  source({member("NEW.GPD", make_gpd({}))});
  printer("Acme", "New", "NEW.GPD");
  printer("Acme", "Old", "OLD.GPD");
  EXPECT_EXIT(
      {
        pc::machine_start(0, nullptr);
        console.keys({'2', kAnyKey, kAnyKey, kAnyKey, kAnyKey});
        build_filedata_list();
        create_install_library();
      },
      ::testing::ExitedWithCode(11),
      "INSTALLED LIBRARY NOT READ WHOLE \\(W2.WID, 1000 of 2000 bytes\\): library not "
      "created: The library ends before the file does");
  EXPECT_EQ(read_file("dest/LIB.ZRL"), std::string(old_lib.begin(), old_lib.end()));
  EXPECT_FALSE(exists("dest/" + std::string(kTempLibraryName)));
}

// TMP is the host's: the free-space line shows it as typed, e acute as the PC's e acute
// rather than the PC's two characters of its UTF-8.
TEST_F(BuilderUpdate, TheFreeSpaceLineShowsTmpAsTyped) {
  map_drives("C=" + root_);
  txt_copy(startup_settings().dstlib_path, "C:\\DEST\\LIB.ZRL", kNameSize);
  std::filesystem::create_directories(root_ + "/korv\xc3\xa9n");
  setenv("TMP", "C:\\korv\xc3\xa9n", 1);
  struct Utf8 {
    Utf8() {
      setenv("LC_ALL", "C.UTF-8", 1);
      pc::user_locale_reload();
    }
    ~Utf8() {
      unsetenv("LC_ALL");
      pc::user_locale_reload();
    }
  } utf8;
  open_old();
  const int64_t size = static_cast<int64_t>(old_lib.size());
  pc::dos_fake_free_space(size);
  console.keys({kAnyKey});
  EXPECT_EQ(temp_file_preparation(), ExistingStep::kStop);
  ASSERT_EQ(console.screens.size(), 1u);
  EXPECT_TRUE(screen_shows(console.screens[0],
                           "   Temporary file: C:\\KORV\x82N\\ZRLTEMP@.$$$ - "
                           "free space = " +
                               std::to_string(size)))
      << screen_text(console.screens[0]);
}

TEST_F(BuilderUpdate, TooLittleRoomStopsTheCompile) {
  open_old();
  source({member("NEW.GPD", make_gpd({}))});
  printer("Acme", "New", "NEW.GPD");
  pc::dos_fake_free_space(10);
  console.keys({kAnyKey});
  build_filedata_list();
  EXPECT_TRUE(filedata.no_image_room);
  EXPECT_FALSE(filedata.missing_files);  // no file is missing: the image has no room
  EXPECT_EQ(win_record(kWinWork).state, WinState::kClosed);
  EXPECT_EQ(read_file("dest/LIB.ZRL"), std::string(old_lib.begin(), old_lib.end()));
}

TEST_F(BuilderUpdate, NoOldLibraryOpenFailsTheCheck) {
  startup_settings().update_run = true;
  console.keys({kAnyKey});
  EXPECT_EQ(temp_file_preparation(), ExistingStep::kStop);
  // Said at every debug level, not only in the trace of level 1.
  ASSERT_EQ(console.screens.size(), 1u);
  EXPECT_TRUE(screen_shows(console.screens[0], "INSTALLED LIBRARY NOT READ:"));
  EXPECT_TRUE(screen_shows(console.screens[0], "Press any key to continue."));
}

TEST_F(BuilderUpdate, WhereTheImageGoes) {
  map_drives("C=" + root_);
  make_dir("TEMP");
  open_old();
  struct Case {
    const char* tmp;  // null: TMP not set
    std::string path;
  } cases[] = {
      {"C:\\TEMP", "C:\\TEMP\\ZRLTEMP@.$$$"},
      {"c:\\temp\\", "C:\\TEMP\\ZRLTEMP@.$$$"},
      {"C:", "C:ZRLTEMP@.$$$"},
      // A host path is used as given; only the image's own name is upper case.
      {nullptr, root_ + "/dest/ZRLTEMP@.$$$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmp ? c.tmp : "unset");
    if (c.tmp) {
      setenv("TMP", c.tmp, 1);
    } else {
      unsetenv("TMP");
    }
    existing = ExistingLibrary{};
    EXPECT_EQ(temp_file_preparation(), ExistingStep::kGoOn);
    EXPECT_EQ(std::string(existing.temp_path), c.path);
  }
}

// TMP names a host directory that has an upper-case twin, which anyone may have made in a
// shared directory: the image goes where TMP says, and is read from there.
TEST_F(BuilderUpdate, AHostPathInTmpIsUsedAsGiven) {
  make_dir("x/scratch");
  make_dir("x/SCRATCH");
  setenv("TMP", host("x/scratch").c_str(), 1);
  ASSERT_NO_FATAL_FAILURE(update_with_one_new_printer());
  EXPECT_EQ(std::string(existing.temp_path), host("x/scratch/") + kTempImageName);
  // Without a name there: read through this run's own descriptor.
  EXPECT_TRUE(std::filesystem::is_empty(host("x/scratch")));
  const auto images = unnamed_in("x/scratch");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(testing_files::file_bytes(images[0]), std::string(old_lib.begin(), old_lib.end()));
  EXPECT_TRUE(std::filesystem::is_empty(host("x/SCRATCH")));
}

// NEW.GPD and W1.WID come from the update library; OLD.GPD and W2.WID only the installed
// library holds, so they are read from its image.
TEST_F(BuilderUpdate, FilesOnlyInTheOldLibraryComeFromTheImage) {
  open_old();
  LibraryMember new_gpd = member("NEW.GPD", make_gpd({"W1.WID", "W2.WID"}, 'n'), 0x10);
  LibraryMember w1 = member("W1.WID", filled(500, 1), 0x18);
  source({new_gpd, w1});
  printer_rec* pn = printer("Acme", "New", "NEW.GPD");
  printer_rec* po = printer("Acme", "Old", "OLD.GPD");
  console.keys({'2', kAnyKey});
  install();
  EXPECT_EQ(po->vnumber, kOldLibraryVolume);
  // Taken in both passes: the second only verifies it.
  EXPECT_EQ(filedata.reference_count, 2);
  const std::string doc = doc_line("Printer not listed", "P000000.GPD", 0) +
                          doc_line("Acme New", "NEW.GPD", pn->seq) +
                          doc_line("Acme Old", "OLD.GPD", po->seq) + "\x1A";
  EXPECT_EQ(library(), expected(doc, {new_gpd, w1, old_w2, old_gpd}));

  ASSERT_EQ(console.screens.size(), 2u);
  // Under the dialogue while it is open; there once it has gone.
  EXPECT_TRUE(screen_shows(console.screens[1], "Creating temporary library image file"));
  EXPECT_TRUE(
      screen_shows(console.screens[1], "Verifying temporary file against installed library file"));
  EXPECT_TRUE(existing.image_made);
  EXPECT_EQ(std::string(progress.tmp_image), existing.temp_path);
  EXPECT_TRUE(std::filesystem::is_empty(host("tmp")));
  const auto images = unnamed_in("tmp");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(std::filesystem::status(images[0]).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(testing_files::file_bytes(images[0]), std::string(old_lib.begin(), old_lib.end()));

  // A second install neither checks nor copies again, and still reads the image.
  console.screens.clear();
  console.keys({'2', kAnyKey});
  install();
  ASSERT_EQ(console.screens.size(), 2u);
  EXPECT_FALSE(screen_shows(console.screens[1], "Creating temporary library image file"));
  EXPECT_EQ(library(), expected(doc, {new_gpd, w1, old_w2, old_gpd}));

  exit_cleanup();
  EXPECT_TRUE(unnamed_in("tmp").empty());
  EXPECT_TRUE(std::filesystem::is_empty(host("tmp")));
}

// An image of many pieces, copied on threads of their own: byte for byte the installed
// library whatever its length against the pieces; a write that fails in a later piece
// gives its reason, and nothing is left. Piece lengths are 512 KB.
struct LargeImage {
  size_t table;  // the width table's length, which makes most of the library
  rlim_t limit;  // the file-size limit while the image is made; 0: none
};

class BuilderLargeImage : public BuilderUpdate, public ::testing::WithParamInterface<LargeImage> {};

TEST_P(BuilderLargeImage, TheImageIsTheLibraryOrTheReasonIsShown) {
  const LargeImage& c = GetParam();
  old_w2 = member("W2.WID", filled(c.table, 7), 0x78);
  old_lib = library_image({member(kControlDocumentName, bytes_of("doc\x1A")), old_gpd, old_w2});
  write_bytes("dest/LIB.ZRL", old_lib);
  open_old();
  console.keys({kAnyKey});
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  if (c.limit != 0) limit_file_size(c.limit);
  const ExistingStep step = temporary_image();
  setrlimit(RLIMIT_FSIZE, &saved);
  if (c.limit == 0) {
    ASSERT_EQ(step, ExistingStep::kGoOn);
    const auto images = unnamed_in("tmp");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(testing_files::file_bytes(images[0]) ==
                std::string(old_lib.begin(), old_lib.end()));
  } else {
    EXPECT_EQ(step, ExistingStep::kStop);
    ASSERT_FALSE(console.screens.empty());
    EXPECT_TRUE(screen_shows(console.screens.back(),
                             "Copying the installed library failed: File too large."))
        << screen_text(console.screens.back());
    EXPECT_TRUE(unnamed_in("tmp").empty());
  }
  exit_cleanup();
  EXPECT_TRUE(unnamed_in("tmp").empty());
  EXPECT_EQ(read_file("dest/LIB.ZRL"), std::string(old_lib.begin(), old_lib.end()));
}

INSTANTIATE_TEST_SUITE_P(Builder, BuilderLargeImage,
                         ::testing::Values(LargeImage{(size_t{1} << 19) - 300, 0},
                                           LargeImage{size_t{1} << 19, 0},
                                           LargeImage{3 * (size_t{1} << 19) + 17, 0},
                                           LargeImage{3 * (size_t{1} << 19) + 17, 1200000}),
                         [](const ::testing::TestParamInfo<LargeImage>& p) {
                           return std::to_string(p.param.table) +
                                  (p.param.limit != 0 ? "_limited" : "");
                         });

// The bytes this process has read so far, by any thread and from any file.
uint64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

// A write that fails on the image's first piece stops the copy there: the reason is the
// same as when it fails later, and the rest of a large installed library is not read.
TEST_F(BuilderUpdate, AWriteThatFailsAtOnceStopsTheCopyAtOnce) {
  constexpr size_t kLarge = size_t{48} << 20;
  old_w2 = member("W2.WID", filled(kLarge, 7), 0x78);
  old_lib = library_image({member(kControlDocumentName, bytes_of("doc\x1A")), old_gpd, old_w2});
  write_bytes("dest/LIB.ZRL", old_lib);
  open_old();
  console.keys({kAnyKey});
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  limit_file_size(1000);
  const uint64_t before = bytes_read_so_far();
  const ExistingStep step = temporary_image();
  const uint64_t read = bytes_read_so_far() - before;
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(step, ExistingStep::kStop);
  ASSERT_FALSE(console.screens.empty());
  EXPECT_TRUE(
      screen_shows(console.screens.back(), "Copying the installed library failed: File too large."))
      << screen_text(console.screens.back());
  // The pieces in hand when the failure shows (three of 512 KB), not the 48 MB.
  EXPECT_LT(read, uint64_t{8} << 20) << read << " bytes read";
  exit_cleanup();
  EXPECT_TRUE(unnamed_in("tmp").empty());
  EXPECT_EQ(read_file("dest/LIB.ZRL"), std::string(old_lib.begin(), old_lib.end()));
}

// In the install-all form the image is copied by the host and checked behind the install:
// the same bytes, files read from it only once checked, and a copy that fails in a later
// piece said when the install waits for it, with nothing left and the installed library as
// it was.
class BuilderImageBehind : public BuilderUpdate,
                           public ::testing::WithParamInterface<LargeImage> {};

TEST_P(BuilderImageBehind, TheImageIsTheLibraryOrTheReasonIsShown) {
  const LargeImage& c = GetParam();
  old_w2 = member("W2.WID", filled(c.table, 7), 0x78);
  old_lib = library_image({member(kControlDocumentName, bytes_of("doc\x1A")), old_gpd, old_w2});
  write_bytes("dest/LIB.ZRL", old_lib);
  startup_settings().install_all = 1;
  open_old();
  if (c.limit == 0) {
    EXPECT_EQ(temporary_image(), ExistingStep::kGoOn);
    EXPECT_EQ(image_checked(-1), ExistingStep::kGoOn);
    EXPECT_TRUE(existing.image_made);
    const auto images = unnamed_in("tmp");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(testing_files::file_bytes(images[0]) ==
                std::string(old_lib.begin(), old_lib.end()));
  } else {
    console.keys({kAnyKey});
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    limit_file_size(c.limit);
    EXPECT_EQ(temporary_image(), ExistingStep::kGoOn);  // under way
    EXPECT_EQ(image_checked(-1), ExistingStep::kStop);
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_FALSE(console.screens.empty());
    EXPECT_TRUE(screen_shows(console.screens.back(),
                             "Copying the installed library failed: File too large."))
        << screen_text(console.screens.back());
    EXPECT_FALSE(existing.image_made);
    EXPECT_EQ(old_library_stream(), nullptr);  // the image is read no more
    EXPECT_EQ(read_file("dest/LIB.ZRL"), std::string(old_lib.begin(), old_lib.end()));
  }
  exit_cleanup();
  EXPECT_TRUE(unnamed_in("tmp").empty());
}

// The install that reads it: the new library holds the files taken from the image, which
// goes once they are written, while the library is put on the disk.
TEST_F(BuilderUpdate, TheInstallAllFormReadsTheImageCheckedBehind) {
  startup_settings().install_all = 1;
  ASSERT_NO_FATAL_FAILURE(update_with_one_new_printer());
  EXPECT_EQ(old_library_stream(), nullptr);
  exit_cleanup();
  EXPECT_TRUE(unnamed_in("tmp").empty());
  EXPECT_TRUE(std::filesystem::is_empty(host("tmp")));
}

INSTANTIATE_TEST_SUITE_P(Builder, BuilderImageBehind,
                         ::testing::Values(LargeImage{(size_t{1} << 19) - 300, 0},
                                           LargeImage{9 * (size_t{1} << 20) + 17, 0},
                                           LargeImage{9 * (size_t{1} << 20) + 17, 5000000}),
                         [](const ::testing::TestParamInfo<LargeImage>& p) {
                           return std::to_string(p.param.table) +
                                  (p.param.limit != 0 ? "_limited" : "");
                         });

// A copy behind that fails in a later step is told once the install waits for that step
// (here, at the end), not while it waits for an earlier one that was checked, however far
// the copy had got by then.
TEST_F(BuilderUpdate, ACopyBehindThatFailsLaterIsToldAtItsStep) {
  old_w2 = member("W2.WID", filled(9 * (size_t{1} << 20) + 17, 7), 0x78);
  old_lib = library_image({member(kControlDocumentName, bytes_of("doc\x1A")), old_gpd, old_w2});
  write_bytes("dest/LIB.ZRL", old_lib);
  startup_settings().install_all = 1;
  open_old();
  console.keys({kAnyKey});
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  limit_file_size(5000000);  // in the second step of 4 MB
  ASSERT_EQ(temporary_image(), ExistingStep::kGoOn);
  const size_t shown = console.screens.size();
  // Long enough for the copy to have failed by now on any host.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(image_checked(int64_t{4} << 20), ExistingStep::kGoOn);
  EXPECT_EQ(console.screens.size(), shown);
  EXPECT_TRUE(existing.image_made);
  EXPECT_EQ(image_checked(-1), ExistingStep::kStop);
  setrlimit(RLIMIT_FSIZE, &saved);
  ASSERT_FALSE(console.screens.empty());
  EXPECT_TRUE(
      screen_shows(console.screens.back(), "Copying the installed library failed: File too large."))
      << screen_text(console.screens.back());
  EXPECT_FALSE(existing.image_made);
  exit_cleanup();
  EXPECT_TRUE(unnamed_in("tmp").empty());
  EXPECT_EQ(read_file("dest/LIB.ZRL"), std::string(old_lib.begin(), old_lib.end()));
}

// TMP is shared: whatever anyone put at the image's name first neither stops the update
// nor is written through, followed or removed; the image is made beside it, unnamed or,
// where files cannot be, under a name of the run's own that goes at once.
class BuilderImageName : public BuilderUpdate,
                         public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

TEST_P(BuilderImageName, WhatIsAtTheImagesNameStaysAndTheUpdateGoesOn) {
  const auto& [planted, unnamed] = GetParam();
  const std::string what = planted;
  pc::dos_fake_no_unnamed_files(!unnamed);
  const std::string at = "tmp/" + std::string(kTempImageName);
  write_file("victim", "someone else's");
  if (what == "a file") write_file(at, "another user's file");
  if (what == "a link") std::filesystem::create_symlink(host("victim"), host(at));
  if (what == "a dangling link") std::filesystem::create_symlink(host("nowhere"), host(at));
  if (what == "a directory") make_dir(at + "/x");
  ASSERT_NO_FATAL_FAILURE(update_with_one_new_printer());
  EXPECT_EQ(unnamed_in("tmp").size(), 1u);

  exit_cleanup();
  EXPECT_TRUE(unnamed_in("tmp").empty());
  EXPECT_EQ(dir_entries("tmp"), std::vector<std::string>{kTempImageName});
  if (what == "a file") {
    EXPECT_EQ(read_file(at), "another user's file");
  } else if (what == "a link") {
    EXPECT_EQ(std::filesystem::read_symlink(host(at)), host("victim"));
  } else if (what == "a dangling link") {
    EXPECT_FALSE(exists("nowhere"));
  } else {
    EXPECT_TRUE(exists(at + "/x"));
  }
  EXPECT_EQ(read_file("victim"), "someone else's");
}

INSTANTIATE_TEST_SUITE_P(Builder, BuilderImageName,
                         ::testing::Combine(::testing::Values("a file", "a link", "a dangling link",
                                                              "a directory"),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, bool>>& p) {
                           std::string name = std::get<0>(p.param);
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name +
                                  (std::get<1>(p.param) ? "_unnamed" : "_named_at_once_removed");
                         });

// Option 3 when no image of the installed library can be had: the reason, at every debug
// level, and a key wait that says what it is for. Nothing is written, and nothing is left.
// The same in the install-all form, whose image is made behind the install.
struct ImageFault {
  const char* name;
  const char* reason;    // as the screen shows it
  bool after_the_check;  // found after the free-space check, once the probe file was made
};

class BuilderImageFault : public BuilderUpdate,
                          public ::testing::WithParamInterface<std::tuple<ImageFault, int, bool>> {
};

TEST_P(BuilderImageFault, TheReasonIsShownAndNothingIsWritten) {
  const auto& [fault, level, install_all] = GetParam();
  if (install_all) startup_settings().install_all = 1;
  const std::string name = fault.name;
  const std::string at = "tmp/" + std::string(kTempImageName);
  if (name == "no such directory") setenv("TMP", host("missing").c_str(), 1);
  open_old();
  std::string installed(old_lib.begin(), old_lib.end());
  if (name == "the library replaced since it was read") {
    // Another run's library now has the name; this run's index is of the one before.
    installed.back() = static_cast<char>(installed.back() ^ 0x55);
    write_file("dest/NEW.ZRL", installed);
    std::filesystem::rename(host("dest/NEW.ZRL"), host("dest/LIB.ZRL"));
  }
  source({member("NEW.GPD", make_gpd({}))});
  printer("Acme", "New", "NEW.GPD");
  printer("Acme", "Old", "OLD.GPD");
  startup_settings().debug_level = static_cast<int16_t>(level);
  // Debug levels have waits of their own (the free-space check, the document dump); the
  // keys left over are never asked for.
  console.keys({kAnyKey, kAnyKey, kAnyKey, kAnyKey, kAnyKey});
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  if (name == "the copy fails") limit_file_size(1000);
  build_filedata_list();
  if (!filedata.missing_files && !filedata.no_image_room) create_install_library();
  setrlimit(RLIMIT_FSIZE, &saved);

  // The last wait is the reason's.
  ASSERT_FALSE(console.screens.empty());
  const auto& s = console.screens.back();
  EXPECT_TRUE(screen_shows(s, "TEMPORARY IMAGE NOT MADE:")) << screen_text(s);
  EXPECT_TRUE(screen_shows(s, fault.reason)) << screen_text(s);
  EXPECT_TRUE(screen_shows(s, "The installed library was not changed."));
  EXPECT_TRUE(screen_shows(s, "Press any key to continue."));
  EXPECT_EQ(screen_shows(s, "fstat() fails on tempfile path check for free space info..."),
            level == 1 && !fault.after_the_check);
  EXPECT_NE(outcome.status, ExitCode::kLibraryWritten);
  EXPECT_EQ(read_file("dest/LIB.ZRL"), installed);
  EXPECT_FALSE(exists("dest/LIB.BAK"));
  EXPECT_FALSE(exists("dest/" + std::string(kTempLibraryName)));

  exit_cleanup();
  EXPECT_FALSE(exists(at));
  EXPECT_TRUE(unnamed_in("tmp").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Builder, BuilderImageFault,
    ::testing::Combine(
        ::testing::Values(ImageFault{"no such directory", "There is no such directory", false},
                          ImageFault{"the copy fails",
                                     "Copying the installed library failed: File too large.", true},
                          ImageFault{"the library replaced since it was read",
                                     "It differs from the installed library", true}),
        ::testing::Values(0, 1, 50), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ImageFault, int, bool>>& p) {
      std::string name = std::get<0>(p.param).name;
      for (char& c : name)
        if (c == ' ' || c == '\'') c = '_';
      return name + "_debug_" + std::to_string(std::get<1>(p.param)) +
             (std::get<2>(p.param) ? "_install_all" : "");
    });

TEST_F(BuilderUpdate, OutsideUpdateModeTheOldLibraryIsNoSource) {
  ASSERT_EQ(read_old_library_index(), 0);
  source({member("NEW.GPD", make_gpd({}))});
  printer_rec* po = printer("Acme", "Old", "OLD.GPD");
  console.keys({kAnyKey});
  build_filedata_list();
  EXPECT_TRUE(filedata.missing_files);
  EXPECT_EQ(po->attr, kAttrBlinkBright);
}

}  // namespace
