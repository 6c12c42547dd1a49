// SPDX-License-Identifier: Apache-2.0
// Starting again with a library installed: its printers recognised and marked again, and
// an update run that takes what the update library lacks from the installed library.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "scenario/demo_fixture.h"
#include "scenario/library_files.h"

using scenario::Demo;

namespace {

using scenario::dir_entries;
using Env = std::vector<std::pair<std::string, std::string>>;

const std::string kFlib = std::string(DRVSET_BUILD_DIR) + "/flib";

// Option 1: Brightline Laser 300, then Quillmark QM-9 (two vendors down); install.
const char kFirstInstall[] = "1 Enter F7 Esc Down Down Enter F7 Esc Esc 3 Enter Esc";

// Every item's bytes, by name.
std::map<std::string, std::string> contents(const std::string& lib, const std::string& dir) {
  std::filesystem::remove_all(dir);
  auto r = scenario::run(kFlib, {"extract", lib, dir});
  EXPECT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    files[e.path().filename().string()] = scenario::read_file(e.path().string());
  return files;
}

TEST(ScenarioExisting, TheInstalledPrintersShowInThePickLists) {
  Demo demo;
  ASSERT_EQ(demo.run(kFirstInstall).status, 32);
  struct Case {
    const char* choice;
    bool marked;
  } cases[] = {{"1", false}, {"2", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    // The choice, option 1, ESC back to the menu, ESC (and Q when something is marked).
    auto r = demo.run(std::string(c.choice) + " 1 Esc Esc q");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.screens.size(), 3u);
    const auto& choice = r.screens[0];
    EXPECT_GE(choice.find("Existing Library File").first, 0);
    EXPECT_GE(choice.find(" Current library: dest/DEMO.ZRL").first, 0);
    EXPECT_GE(choice.find("   2 - Auto-select: Mark all drivers in current library.").first, 0);

    const auto& lists = r.screens[2];
    // Stars on both vendors of the library, none on the others.
    for (const char* v : {" - Brightline *", " - Quillmark *"}) {
      auto [row, col] = lists.find(v);
      ASSERT_GE(row, 0) << v;
      int star = col + static_cast<int>(std::string(v).size()) - 1;
      EXPECT_EQ(lists.attr(row, star), 143) << v;
    }
    EXPECT_GE(lists.find(" - Ostrander ").first, 0);
    EXPECT_EQ(lists.find(" - Ostrander *").first, -1);
    // Brightline's printers show: the installed one starred, marked only by choice 2.
    auto [row, col] = lists.find("Brightline Laser 300 *");
    ASSERT_GE(row, 0);
    EXPECT_EQ(lists.attr(row, col), c.marked ? 112 : 7);
    EXPECT_EQ(lists.find("Brightline Laser 600 *").first, -1);
    auto [qrow, qcol] = lists.find("Quillmark *");
    EXPECT_EQ(lists.attr(qrow, qcol), c.marked ? 112 : 7);
  }
}

class ScenarioUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(demo.run(kFirstInstall).status, 32);
    first = contents(demo.path("dest/DEMO.ZRL"), demo.path("first"));
    first_library = scenario::read_file(demo.path("dest/DEMO.ZRL"));
    // The update: a new Brightline Laser 300 driver and one of its two width tables, with
    // its control file inside the update library. The main control file must now be a file
    // of its own, since the update library takes the source library's place.
    std::string gpd = scenario::read_file(demo.path("files/BL300.GPD"));
    gpd.replace(gpd.size() - 100, 100, std::string(100, 'U'));
    updated["BL300.GPD"] = gpd;
    updated["BLPORT.WID"] = "Width table BLPORT.WID, updated\r\n\x1a";
    std::filesystem::create_directories(demo.path("upd"));
    for (const auto& [name, bytes] : updated) scenario::write_file(demo.path("upd/" + name), bytes);
    // The update's control file chains another, read after it and so not as part of the
    // update: its printer is pruned. The main control file chains one too, read before the
    // update, whose driver file the update then replaces.
    scenario::write_file(demo.path("upd/UPD.CTL"),
                         ".CONTROL_FILE \"MORE\"\r\n"
                         ".VENDOR \"Brightline\"\r\n.PRINTERS\r\n"
                         "\"Brightline Laser 300\"  \"BL300.GPD\"  .PROFMSG \"BL300 laser\"\r\n"
                         ".ENDLIST\r\n");
    scenario::write_file(demo.path("upd/MORE.CTL"),
                         ".VENDOR \"Tessel\"\r\n.PRINTERS\r\n"
                         "\"Tessel T-300\"  \"T300.GPD\"\r\n.ENDLIST\r\n");
    auto made = scenario::run(
        kFlib,
        {"create", demo.path("src/UPD.SLB"), "UPD.CTL", "MORE.CTL", "BL300.GPD", "BLPORT.WID"},
        {.cwd = demo.path("upd")});
    ASSERT_EQ(made.status, 0) << made.err;
    scenario::write_file(
        demo.path("src/DEMO.CTL"),
        ".CONTROL_FILE \"EXTRA\"\r\n" + scenario::read_file(demo.path("files/DEMO.CTL")));
    scenario::write_file(demo.path("src/EXTRA.CTL"),
                         ".ESC_MSG \"Leave the update\"\r\n"
                         ".VENDOR \"Brightline\"\r\n.PRINTERS\r\n"
                         "\"Brightline Laser 300\"  \"OLD300.GPD\"\r\n.ENDLIST\r\n");
    std::filesystem::create_directories(demo.path("tmp"));
  }

  scenario::Result update(const std::string& keys) const {
    return demo.run(keys, {"NULL", "UPD", "UPD"}, {{"TMP", demo.path("tmp")}});
  }

  Demo demo;
  std::map<std::string, std::string> first, updated;
  std::string first_library;
};

TEST_F(ScenarioUpdate, FilesTheUpdateLacksComeFromTheInstalledLibrary) {
  // Auto-select, a look at the pick lists, install replacing the library, a key after it.
  auto r = update("2 1 Esc 3 2 Enter Esc");
  ASSERT_EQ(r.status, 32) << r.err;

  // The file chained from the main control file was read.
  EXPECT_GE(r.screens[1].find(" ESC - Leave the update").first, 0);
  // Only what the update or the installed library concerns is left.
  const auto& lists = r.screens[2];
  EXPECT_EQ(lists.find(" - Brightline *  (UPDATE)"), std::make_pair(4, 1));
  EXPECT_EQ(lists.find(" - Quillmark *"), std::make_pair(5, 1));
  EXPECT_EQ(lists.find(" - Ostrander").first, -1);
  EXPECT_EQ(lists.find(" - Tessel").first, -1);
  EXPECT_GE(lists.find("Brightline Laser 300 *  (UPDATE)").first, 0);
  EXPECT_EQ(lists.find("Brightline Laser 600").first, -1);

  const std::string lib = demo.path("dest/DEMO.ZRL");
  EXPECT_EQ(scenario::library_items(lib),
            (std::vector<std::string>{"!!ZRLPRT.DAT", "QM9.GPD", "QMSTD.WID", "BL300.GPD",
                                      "BLPORT.WID", "BLLAND.WID"}));
  auto now = contents(lib, demo.path("now"));
  EXPECT_TRUE(now["BL300.GPD"] == updated["BL300.GPD"]);
  EXPECT_TRUE(now["BLPORT.WID"] == updated["BLPORT.WID"]);
  for (const char* old : {"QM9.GPD", "QMSTD.WID", "BLLAND.WID"}) {
    ASSERT_FALSE(first[old].empty()) << old;
    EXPECT_TRUE(now[old] == first[old]) << old;
  }
  const std::string doc = now["!!ZRLPRT.DAT"];
  EXPECT_EQ(doc.substr(0, 38), "Generic printer     P000000.GPD 0000\r\n");
  EXPECT_EQ(doc.substr(38, 32), "BL300 laser         BL300.GPD   ");
  EXPECT_EQ(doc.substr(76, 32), "QM-9 draft          QM9.GPD     ");
  EXPECT_EQ(scenario::run(kFlib, {"check", lib}).status, 0);

  // The image was made, read from, and deleted at the end.
  EXPECT_GE(r.last().find("Deleting temporary file: ").first, 0);
  EXPECT_TRUE(dir_entries(demo.path("tmp")).empty());
  EXPECT_EQ(dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});
}

// In a batch update by name the library holds the printers named: the installed one the
// file leaves out goes, and the plan, the log and the outcome line each name it.
TEST_F(ScenarioUpdate, ABatchUpdateByNameNamesTheInstalledPrinterItRemoves) {
  scenario::write_file(demo.path("select.txt"), "Brightline\tBrightline Laser 300\n");
  auto by_name = [&](bool dry) {
    scenario::Options o{
        .no_keys_file = true,
        .env = {{"TMP", demo.path("tmp")}, {"DRVSET_SELECT", demo.path("select.txt")}},
        .cwd = demo.dir};
    if (dry) o.env.emplace_back("DRVSET_DRY_RUN", "1");
    return scenario::run_drvset(
        {"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/", "NULL", "UPD", "UPD"}, o);
  };
  auto plan = by_name(true);
  EXPECT_EQ(plan.status, 40) << plan.err;
  EXPECT_NE(plan.out.find("Printers: 1\n  Brightline\tBrightline Laser 300\tBL300.GPD\n"
                          "Printers removed: 1\n  Quillmark\tQuillmark QM-9\tQM9.GPD\n"
                          "Printers added: 0\n"),
            std::string::npos)
      << plan.out;
  EXPECT_EQ(scenario::read_file(demo.path("dest/DEMO.ZRL")), first_library);

  auto r = by_name(false);
  ASSERT_EQ(r.status, 32) << r.err;
  EXPECT_NE(r.err.find("Installed printer left out: \"Quillmark\" \"Quillmark QM-9\"\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("; 1 printer removed: \"Quillmark\" \"Quillmark QM-9\"\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(scenario::library_items(demo.path("dest/DEMO.ZRL")),
            (std::vector<std::string>{"!!ZRLPRT.DAT", "BL300.GPD", "BLPORT.WID", "BLLAND.WID"}));
}

// With DRVSET_IF_CHANGED a batch update makes no image: it touches the installed library
// only once the new one is complete, so it reads the files it takes from the installed
// library itself (a TMP that is no directory stops nothing), and a second run finds the
// library up to date without writing anything.
TEST_F(ScenarioUpdate, AnUpdateThatMayFindItsLibraryUpToDateMakesNoImage) {
  // The library the update gives, made the usual way (through the image) elsewhere.
  std::filesystem::create_directories(demo.path("want"));
  std::filesystem::copy_file(demo.path("dest/DEMO.ZRL"), demo.path("want/DEMO.ZRL"));
  auto batch_update = [&](const std::string& dest, Env env) {
    return scenario::run_drvset(
        {"DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", dest, "NULL", "UPD", "UPD"},
        {.no_keys_file = true, .env = std::move(env), .cwd = demo.dir});
  };
  auto usual = batch_update("want/", {{"TMP", demo.path("tmp")}});
  ASSERT_EQ(usual.status, 32) << usual.err;
  ASSERT_NE(usual.err.find("Creating temporary library image file"), std::string::npos);
  const std::string want = scenario::read_file(demo.path("want/DEMO.ZRL"));

  const Env opt_in = {{"TMP", demo.path("no such directory/")}, {"DRVSET_IF_CHANGED", "1"}};
  for (int status : {32, 0}) {
    SCOPED_TRACE(status);
    auto r = batch_update("dest/", opt_in);
    EXPECT_EQ(r.status, status) << r.err;
    EXPECT_EQ(r.err.find("temporary"), std::string::npos) << r.err;
    EXPECT_EQ(scenario::read_file(demo.path("dest/DEMO.ZRL")), want);
    EXPECT_EQ(dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});
  }
  auto plan = batch_update("dest/", {{"TMP", demo.path("no such directory/")},
                                     {"DRVSET_IF_CHANGED", "1"},
                                     {"DRVSET_DRY_RUN", "1"}});
  EXPECT_EQ(plan.status, 0) << plan.err;
}

// A TMP where no image can be made is no lack of room: the batch update ends with the code
// of an image not made and the host's reason, and the installed library stays as it was.
TEST_F(ScenarioUpdate, AnImageThatCannotBeMadeIsNotToldAsNoRoom) {
  auto r = scenario::run_drvset(
      {"DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/", "NULL", "UPD", "UPD"},
      {.no_keys_file = true, .env = {{"TMP", demo.path("no such directory/")}}, .cwd = demo.dir});
  EXPECT_EQ(r.status, 17) << r.err;
  std::string outcome = r.err.substr(0, r.err.find_last_not_of('\n') + 1);
  outcome = outcome.substr(outcome.rfind('\n') + 1);
  EXPECT_NE(outcome.find("No such file or directory"), std::string::npos) << outcome;
  EXPECT_EQ(outcome.find("no room"), std::string::npos) << outcome;
  EXPECT_EQ(scenario::read_file(demo.path("dest/DEMO.ZRL")), first_library);
  EXPECT_EQ(dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});
}

// TMP as a shared directory (/tmp, /var/tmp) is: anyone may have put something at the
// image's name first. The update goes on all the same, and neither what is there nor what
// a link there leads to is touched. Before, the run said "TEMPORARY IMAGE NOT MADE" and
// changed nothing, however often it was tried.
TEST_F(ScenarioUpdate, WhatAnotherPutAtTheImagesNameInASharedTmpStopsNothing) {
  std::filesystem::permissions(demo.path("tmp"),
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  const std::string at = demo.path("tmp/ZRLTEMP@.$$$");
  scenario::write_file(demo.path("theirs"), "another user's file");
  struct Case {
    const char* what;
    bool link;
  } cases[] = {{"a file", false}, {"a link", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scenario::write_file(demo.path("dest/DEMO.ZRL"), first_library);
    std::filesystem::remove(at);
    if (c.link) {
      std::filesystem::create_symlink(demo.path("theirs"), at);
    } else {
      scenario::write_file(at, "another user's image");
    }
    auto r = update("2 3 2 Enter Esc");
    ASSERT_EQ(r.status, 32) << r.err;
    auto now = contents(demo.path("dest/DEMO.ZRL"), demo.path("now"));
    EXPECT_TRUE(now["BL300.GPD"] == updated["BL300.GPD"]);
    // Taken from the image of the installed library.
    for (const char* old : {"QM9.GPD", "QMSTD.WID", "BLLAND.WID"})
      EXPECT_TRUE(now[old] == first[old]) << old;
    EXPECT_GE(r.last().find("Deleting temporary file: ").first, 0);
    EXPECT_EQ(dir_entries(demo.path("tmp")), std::set<std::string>{"ZRLTEMP@.$$$"});
    if (c.link) {
      EXPECT_EQ(std::filesystem::read_symlink(at), demo.path("theirs"));
    } else {
      EXPECT_EQ(scenario::read_file(at), "another user's image");
    }
    EXPECT_EQ(scenario::read_file(demo.path("theirs")), "another user's file");
    EXPECT_EQ(dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});
  }
}

TEST_F(ScenarioUpdate, TheImageIsGoneAfterEveryExit) {
  struct Case {
    const char* what;
    std::string keys;
    int status;
    bool blocked = false;  // something stands where the new library is written
  } cases[] = {
      {"a library written", "2 3 2 Enter Esc", 32},
      {"ESC at the existing library, then leaving", "2 3 Esc Esc q", 0},
      {"no key left at the existing library", "2 3", 99},
      {"the destination cannot be created", "2 3 2", 6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scenario::write_file(demo.path("dest/DEMO.ZRL"), first_library);
    std::filesystem::remove_all(demo.path("dest/ZRLNEW@.$$$"));
    if (c.blocked) std::filesystem::create_directories(demo.path("dest/ZRLNEW@.$$$/x"));
    auto r = update(c.keys);
    EXPECT_EQ(r.status, c.status) << r.err;
    // Named only once the image has been made.
    EXPECT_GE(r.last().find("Deleting temporary file: ").first, 0);
    EXPECT_TRUE(dir_entries(demo.path("tmp")).empty());
    if (c.status != 32) {
      EXPECT_TRUE(scenario::read_file(demo.path("dest/DEMO.ZRL")) == first_library);
    }
  }
}

// An UPDATE control file without an update library is read from the source library like
// any other member, so one that lies on the second volume of a split library is found
// through the volumes: its lines are not an update run's, whose library is one file.
TEST(ScenarioUpdateControl, AMemberOnTheSecondVolumeIsReadThroughTheVolumes) {
  Demo demo;
  // A printer of its own with a driver file of its own, both after everything else.
  std::string gpd = scenario::read_file(demo.path("files/T100.GPD"));
  gpd.replace(gpd.size() - 100, 100, std::string(100, 'N'));
  scenario::write_file(demo.path("files/T150.GPD"), gpd);
  scenario::write_file(demo.path("files/UPD.CTL"),
                       ".VENDOR \"Tessel\"\r\n.PRINTERS\r\n"
                       "\"Tessel T-150\"  \"T150.GPD\"  .PROFMSG \"T-150 from the update\"\r\n"
                       ".ENDLIST\r\n");
  std::filesystem::create_directories(demo.path("split"));
  std::vector<std::string> args = {"create", "--volume-size", "40000",
                                   demo.path("split/PRNDISK.SLB")};
  for (const char* f :
       {"DEMO.CTL",   "MARK.HLP",   "LIST.HLP",   "INSTALL.HLP", "QM9.GPD",     "QM24.GPD",
        "QM24W.GPD",  "QMSTD.WID",  "QMWIDE.WID", "BL300.GPD",   "BL600.GPD",   "BLINK2.GPD",
        "BLPORT.WID", "BLLAND.WID", "OSD15.GPD",  "OSPICA.WID",  "OSELITE.WID", "T100.GPD",
        "T200.GPD",   "TSTD.WID",   "T150.GPD",   "UPD.CTL"})
    args.emplace_back(f);
  auto made = scenario::run(kFlib, args, {.cwd = demo.path("files")});
  ASSERT_EQ(made.status, 0) << made.err;
  // The UPDATE control file lies wholly on the second volume, so its offset in the library
  // is past the end of the first volume's file.
  const std::string first = scenario::read_file(demo.path("split/PRNDISKA.SLB"));
  const std::string second = scenario::read_file(demo.path("split/PRNDISKB.SLB"));
  ASSERT_EQ(first.size(), 40000u);
  ASSERT_EQ(first.find("Tessel T-150"), std::string::npos);
  ASSERT_NE(second.find("\"Tessel T-150\"  \"T150.GPD\""), std::string::npos);

  // Install-all with the UPDATE control file (parameter 7) and no update library.
  auto r =
      scenario::run_drvset({"DEMO.CTL", "-PRNDISK", "DEMO.ZRL", "split/", "dest/", "NULL", "UPD"},
                           {.no_keys_file = true, .cwd = demo.dir});
  ASSERT_EQ(r.status, 32) << r.err;
  EXPECT_EQ(r.err.find("CONTROL FILE NOT"), std::string::npos) << r.err;
  // Not an update run: nothing is pruned, and the update's printer comes with the rest.
  EXPECT_NE(r.err.find("drvset: library written: dest/DEMO.ZRL (11 printers, 17 files, "),
            std::string::npos)
      << r.err;
  auto now = contents(demo.path("dest/DEMO.ZRL"), demo.path("now"));
  EXPECT_EQ(now.size(), 18u);
  EXPECT_TRUE(now["T150.GPD"] == gpd);
  EXPECT_NE(now["!!ZRLPRT.DAT"].find("T-150 from the updat"), std::string::npos);
  EXPECT_NE(now["!!ZRLPRT.DAT"].find("Daisy 15"), std::string::npos);
  EXPECT_TRUE(scenario::library_checks(demo.path("dest/DEMO.ZRL")));
}

}  // namespace
