// SPDX-License-Identifier: Apache-2.0
// Runs that are repeated, as configuration management repeats them: with DRVSET_IF_CHANGED
// a batch run whose library would be byte for byte the installed one leaves that file as it
// is, and DRVSET_DRY_RUN says what a run would do without writing anything.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scenario/demo_fixture.h"
#include "scenario/library_files.h"

using scenario::Demo;
using scenario::dir_entries;
using scenario::dir_files;

namespace {

const char kTwoPrinters[] = "Brightline\tBrightline Laser 300\nTessel\tTessel T-100\n";
const char kUpToDate[] = "drvset: already up to date: dest/DEMO.ZRL";

using Env = std::vector<std::pair<std::string, std::string>>;

// A batch run of the demo (no terminal, no response file) with the printers named (none
// for an empty selection).
scenario::Result batch(const Demo& demo, const std::string& selection, Env env = {},
                       std::vector<std::string> args = {"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/",
                                                        "dest/"}) {
  if (!selection.empty()) {
    scenario::write_file(demo.path("select.txt"), selection);
    env.emplace_back("DRVSET_SELECT", demo.path("select.txt"));
  }
  return scenario::run_drvset(args, {.no_keys_file = true, .env = env, .cwd = demo.dir});
}

// What a rewrite changes: the file, its times.
struct Stamp {
  ino_t inode = 0;
  timespec modified{}, changed{}, accessed{};
  bool operator==(const Stamp& o) const {
    auto same = [](const timespec& a, const timespec& b) {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return inode == o.inode && same(modified, o.modified) && same(changed, o.changed) &&
           same(accessed, o.accessed);
  }
};
Stamp stamp(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim, st.st_ctim, st.st_atim};
}

void flip_byte(const std::string& path, size_t at) {
  std::string bytes = scenario::read_file(path);
  ASSERT_LT(at, bytes.size());
  bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
  scenario::write_file(path, bytes);
}

TEST(ScenarioUnchanged, ARunThatWouldWriteTheSameLibraryLeavesIt) {
  Demo demo;
  const std::string lib = demo.path("dest/DEMO.ZRL");
  ASSERT_EQ(batch(demo, kTwoPrinters).status, 32);
  const std::string first = scenario::read_file(lib);
  const Stamp before = stamp(lib);

  auto r = batch(demo, kTwoPrinters, {{"DRVSET_IF_CHANGED", "1"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(kUpToDate), std::string::npos) << r.err;
  EXPECT_TRUE(stamp(lib) == before);
  EXPECT_EQ(dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});

  // Without it (or with it off) the library is written again, as it always was.
  for (const char* off : {"", "0"}) {
    const ino_t was = stamp(lib).inode;
    auto again = batch(demo, kTwoPrinters, {{"DRVSET_IF_CHANGED", off}});
    EXPECT_EQ(again.status, 32) << again.err;
    EXPECT_EQ(again.err.find("already up to date"), std::string::npos);
    EXPECT_NE(stamp(lib).inode, was);
    EXPECT_EQ(scenario::read_file(lib), first);
  }
}

// Whatever differs, however little, is installed as without the setting: the new library
// takes the name, and no .BAK is made, as the unattended answer deletes the old one.
TEST(ScenarioUnchanged, ALibraryThatDiffersIsInstalled) {
  struct Case {
    const char* what;
    std::function<void(const Demo&)> change;
    std::string selection = kTwoPrinters;
  } cases[] = {
      {"the last byte of a driver file",
       [](const Demo& d) {
         const std::string lib = d.path("dest/DEMO.ZRL");
         flip_byte(lib, scenario::read_file(lib).size() - 1);
       }},
      {"a byte of the index", [](const Demo& d) { flip_byte(d.path("dest/DEMO.ZRL"), 20); }},
      {"a byte more",
       [](const Demo& d) {
         const std::string lib = d.path("dest/DEMO.ZRL");
         scenario::write_file(lib, scenario::read_file(lib) + "x");
       }},
      {"another selection", nullptr, "Tessel\tTessel T-100\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo;
    const std::string lib = demo.path("dest/DEMO.ZRL");
    // The library this selection gives, made elsewhere.
    std::filesystem::create_directory(demo.path("want"));
    ASSERT_EQ(
        batch(demo, c.selection, {}, {"DEMO.CTL", "DEMO", "WANT.ZRL", "src/", "want/"}).status, 32);
    const std::string wanted = scenario::read_file(demo.path("want/WANT.ZRL"));
    ASSERT_EQ(batch(demo, kTwoPrinters).status, 32);
    if (c.change) c.change(demo);
    const ino_t before = stamp(lib).inode;
    auto r = batch(demo, c.selection, {{"DRVSET_IF_CHANGED", "1"}});
    EXPECT_EQ(r.status, 32) << r.err;
    EXPECT_EQ(r.err.find("already up to date"), std::string::npos);
    EXPECT_NE(stamp(lib).inode, before);
    EXPECT_EQ(scenario::read_file(lib), wanted);
    EXPECT_EQ(dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});
  }
}

// A response file that answers the existing library's question with 1 (keep it as .BAK):
// the old library is renamed only once the new one is known to differ.
TEST(ScenarioUnchanged, TheBackupIsMadeOnlyWhenTheLibraryChanges) {
  Demo demo;
  const std::string lib = demo.path("dest/DEMO.ZRL");
  ASSERT_EQ(demo.run("1 Enter F7 Esc Esc 3 Enter Esc").status, 32);
  const std::string first = scenario::read_file(lib);
  const Stamp before = stamp(lib);
  const Env opt_in = {{"DRVSET_IF_CHANGED", "1"}};

  // Its printers marked again at start-up, installed, option 1; leaving asks nothing more,
  // since the library holds what is marked.
  auto same = demo.run("2 3 1 Enter Esc", {}, opt_in);
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_NE(same.err.find(kUpToDate), std::string::npos) << same.err;
  EXPECT_TRUE(stamp(lib) == before);
  EXPECT_EQ(dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});

  // One printer more: the old library becomes the .BAK.
  auto more = demo.run("2 1 Enter Down F7 Esc Esc 3 1 Enter Esc", {}, opt_in);
  EXPECT_EQ(more.status, 32) << more.err;
  EXPECT_EQ(dir_entries(demo.path("dest")), (std::set<std::string>{"DEMO.BAK", "DEMO.ZRL"}));
  EXPECT_EQ(scenario::read_file(demo.path("dest/DEMO.BAK")), first);
  EXPECT_NE(scenario::read_file(lib), first);
  EXPECT_TRUE(scenario::library_checks(lib));
}

TEST(ScenarioDryRun, ThePlanAndItsCodeWithoutWritingAnything) {
  const Env dry = {{"DRVSET_DRY_RUN", "1"}};
  const Env dry_opt_in = {{"DRVSET_DRY_RUN", "1"}, {"DRVSET_IF_CHANGED", "1"}};
  struct Case {
    const char* what;
    std::function<void(const Demo&)> prepare;
    Env env;
    int status;
    std::vector<std::string> said;  // on standard output
    std::string selection = kTwoPrinters;
    std::vector<std::string> args = {"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"};
  } cases[] = {
      {"no library yet",
       nullptr,
       dry,
       40,
       {"Dry run: nothing was written.\nLibrary: dest/DEMO.ZRL\n",
        "Printers: 2\n  Brightline\tBrightline Laser 300\tBL300.GPD\n"
        "  Tessel\tTessel T-100\tT100.GPD\n"
        "Printers removed: 0\nPrinters added: 2\n"
        "  Brightline\tBrightline Laser 300\tBL300.GPD\n  Tessel\tTessel T-100\tT100.GPD\n",
        "Files: 5, in the order they are written\n",
        "  BL300.GPD             3,304 bytes  volume 1\n",
        "  TSTD.WID              1,523 bytes  volume 1\n",
        "Size: 11,439 bytes (header, index of 6 items, control document of 115 bytes, 5 files)\n",
        "Installed library: none; a run creates it\n", "Outcome: a run would write the library\n"}},
      {"the same library, to be left",
       [](const Demo& d) { ASSERT_EQ(batch(d, kTwoPrinters).status, 32); },
       dry_opt_in,
       0,
       {"Printers removed: 0\nPrinters added: 0\nFiles: ",
        "Installed library: 11,439 bytes, byte for byte what a run would write; a run leaves it "
        "as it is\n",
        "Outcome: already up to date\n"}},
      {"the same library, written again without the setting",
       [](const Demo& d) { ASSERT_EQ(batch(d, kTwoPrinters).status, 32); },
       dry,
       40,
       {"byte for byte what a run would write; a run writes it again all the same",
        "Outcome: a run would write the library\n"}},
      {"a library that differs in one byte",
       [](const Demo& d) {
         ASSERT_EQ(batch(d, kTwoPrinters).status, 32);
         flip_byte(d.path("dest/DEMO.ZRL"), 11000);
       },
       dry_opt_in,
       40,
       {"Installed library: 11,439 bytes, not what a run would write; a run replaces it",
        "Outcome: a run would write the library\n"}},
      {"the install-all form over two diskettes",
       nullptr,
       dry,
       40,
       {"Printers: 10\n",
        "Not supported, left out: 1\n  Ostrander\tOstrander Plotter 1\tP999PLT.GPD\n",
        "  T200.GPD              3,283 bytes  volumes 1-2\n",
        "  TSTD.WID              1,523 bytes  volume 2\n"},
       "",
       {"DEMO.CTL", "-PRNDISK", "DEMO.ZRL", "src2/", "dest/"}},
      {"a driver file missing",
       [](const Demo& d) {
         scenario::write_file(
             d.path("src/DEMO.CTL"),
             ".VENDOR \"Acme\"\r\n.PRINTERS\r\n\"A-1\" \"A1.GPD\"\r\n.ENDLIST\r\n");
       },
       dry,
       41,
       {"Files missing from the source library:\n  missing: A1.GPD (A-1)\n",
        "Outcome: a run would install nothing, as files are missing\n"},
       "Acme\tA-1\n"},
      {"nothing selected",
       nullptr,
       dry,
       41,
       {"Printers: 0\n", "Outcome: a run would install nothing, as nothing has been selected\n"},
       "# nobody yet\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo;
    if (c.prepare) c.prepare(demo);
    const auto before = dir_files(demo.path("dest"));
    auto r = batch(demo, c.selection, c.env, c.args);
    EXPECT_EQ(r.status, c.status) << r.err << r.out;
    size_t at = 0;
    for (const std::string& text : c.said) {
      const size_t found = r.out.find(text, at);
      EXPECT_NE(found, std::string::npos) << "no (in order): " << text << "\nin:\n" << r.out;
      if (found != std::string::npos) at = found + text.size();
    }
    EXPECT_EQ(dir_files(demo.path("dest")), before);
  }
}

// A dry run plans only what runs by itself; the menu form without a selection is refused
// before anything is read.
TEST(ScenarioDryRun, TheMenuFormIsRefused) {
  Demo demo;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"},
        std::vector<std::string>{"files/DEMO.CTL", "-L", "LIST.TXT"}}) {
    auto r = scenario::run_drvset(
        args, {.no_keys_file = true, .env = {{"DRVSET_DRY_RUN", "1"}}, .cwd = demo.dir});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("a dry run (DRVSET_DRY_RUN) plans the install-all form"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  EXPECT_TRUE(dir_entries(demo.path("dest")).empty());
  EXPECT_FALSE(std::filesystem::exists(demo.path("LIST.TXT")));
}

}  // namespace
