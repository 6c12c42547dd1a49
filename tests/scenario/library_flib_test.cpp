// SPDX-License-Identifier: Apache-2.0
// flib as a person or a build script uses it: making, listing, unpacking and checking
// libraries, and the installer reading back what flib wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/progress.h"
#include "base/settings.h"
#include "library/format.h"
#include "library/index.h"
#include "library/locate.h"
#include "library/volume.h"
#include "scenario/harness.h"
#include "scenario/library_files.h"
#include "screen/util.h"

namespace {

using scenario::library_bytes;

// Runs the built flib as a child process in a fresh temporary directory and compares its exit
// status, its output and the files it leaves with expected values. Files go in through put, flib
// works on them by relative name, and get, has and entries look at the result. Well-formed
// libraries mostly come from flib's own create, while images with names that create refuses are
// built in memory with library_bytes. One test instead calls the installer's reading functions
// inside the test process, so it has to reset the global state they share before and after.
const std::string kFlib = DRVSET_BUILD_DIR "/flib";

// Gives each test its own directory, removed afterwards, so libraries with the same name in
// different tests cannot meet. The helpers take names relative to that directory.
class ScenarioFlib : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scenario::make_temp_dir();
    std::filesystem::create_directories(dir + "/lib");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  scenario::Result flib(const std::vector<std::string>& args) {
    scenario::Options o;
    // Running in dir makes a relative name in args mean the same file as it does in put, get and
    // has.
    o.cwd = dir;
    o.no_keys_file = true;
    return scenario::run(kFlib, args, o);
  }
  void put(const std::string& name, const std::string& bytes) {
    // Parent directories are made on demand, so a test can put "src/a" without preparing src.
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    scenario::write_file(dir + "/" + name, bytes);
  }
  std::string get(const std::string& name) { return scenario::read_file(dir + "/" + name); }
  // exists follows symbolic links, so a dangling link counts as absent here; tests that care about
  // the link itself ask is_symlink.
  bool has(const std::string& name) { return std::filesystem::exists(dir + "/" + name); }

  std::string dir;
};

// Makes n bytes that step by 13 modulo 256: seed 1 gives 1, 14, 27 and so on. As 13 is odd, the
// sequence repeats only after 256 bytes, so data shifted by a volume of 100 or 2,000 bytes does
// not compare equal. Different small seeds keep the files apart.
std::string bytes_pattern(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 13 + static_cast<size_t>(seed)) % 256);
  return s;
}

// Follows one library through create, list, extract and check. The part after the colon in an
// argument is the item's trailer, which list prints back as its last column; files given without
// one show ten zeros.
TEST_F(ScenarioFlib, CreateListExtractRoundTrip) {
  put("src/acme.gpd", bytes_pattern(300, 1));
  put("src/Courier.pwt", "widths");
  put("src/empty.dat", "");
  auto r =
      flib({"create", "out.slb", "src/acme.gpd:0A0B0C0D0E", "src/Courier.pwt", "src/empty.dat"});
  ASSERT_EQ(r.status, 0) << r.err;

  // The library was created as out.slb, so this also shows that flib finds a library whatever the
  // case of its name.
  r = flib({"list", "OUT.SLB"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The second column is the data offset. The header takes 14 bytes and each index entry 25, so
  // three items put the first data at 14 + 75 = 89; the next follow at 89 + 300 = 389 and 389 + 6
  // = 395. The empty file keeps its entry with length 0.
  EXPECT_EQ(r.out,
            "ACME.GPD             89        300 0A0B0C0D0E\n"
            "COURIER.PWT         389          6 0000000000\n"
            "EMPTY.DAT           395          0 0000000000\n");

  r = flib({"extract", "out.slb", "all"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(get("all/ACME.GPD"), bytes_pattern(300, 1));
  EXPECT_EQ(get("all/COURIER.PWT"), "widths");
  EXPECT_TRUE(has("all/EMPTY.DAT"));

  // Naming an item limits the extraction to it, and the name matches without regard to case, but
  // the file written carries the name as the index holds it.
  r = flib({"extract", "out.slb", "some", "courier.PWT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(get("some/COURIER.PWT"), "widths");
  EXPECT_FALSE(has("some/ACME.GPD"));

  r = flib({"extract", "out.slb", "some", "NOPE.GPD"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("NOPE.GPD: not in the library"), std::string::npos) << r.err;

  r = flib({"check", "out.slb"});
  EXPECT_EQ(r.status, 1);  // the GPD file holds no width-table reference table
  EXPECT_NE(r.out.find("item 0 (ACME.GPD): the width-table reference table at"), std::string::npos)
      << r.out;
}

TEST_F(ScenarioFlib, VolumesAreNamedByLetterAndReadAsOneLibrary) {
  put("a.pwt", bytes_pattern(150, 2));
  put("b.pwt", bytes_pattern(90, 3));
  auto r = flib({"create", "--volume-size", "100", "lib/PRINTER.SLB", "a.pwt", "b.pwt"});
  ASSERT_EQ(r.status, 0) << r.err;
  // 14 + 50 + 150 + 90 = 304 bytes: four volumes, the last holding 4.
  EXPECT_EQ(get("lib/PRINTERA.SLB").size(), 100u);
  EXPECT_EQ(get("lib/PRINTERB.SLB").size(), 100u);
  EXPECT_EQ(get("lib/PRINTERC.SLB").size(), 100u);
  EXPECT_EQ(get("lib/PRINTERD.SLB").size(), 4u);
  // With a volume size given, the letter goes before the extension and nothing is written under
  // the plain name.
  EXPECT_FALSE(has("lib/PRINTER.SLB"));

  std::string expected =
      "A.PWT                64        150 0000000000\n"
      "B.PWT               214         90 0000000000\n";
  // The base name, the name of one volume in lower case and the plain name that has no file of its
  // own must all lead to the same set of volumes.
  for (const char* name : {"lib/PRINTER", "lib/printera.slb", "lib/PRINTER.SLB"}) {
    r = flib({"list", name});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, expected) << name;
  }
  r = flib({"check", "lib/PRINTER"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "lib/PRINTER: 2 items, 4 volumes, no problems found\n");
  r = flib({"extract", "lib/PRINTER", "x"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(get("x/A.PWT"), bytes_pattern(150, 2));
  EXPECT_EQ(get("x/B.PWT"), bytes_pattern(90, 3));

  // A shorter library of the same name leaves no stale volume behind.
  r = flib({"create", "--volume-size", "200", "lib/PRINTER", "a.pwt", "b.pwt"});
  // The same 304 bytes now fill 200 and 104, so volumes A and B remain and create has to remove
  // the old C and D.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has("lib/PRINTERB.SLB"));
  EXPECT_FALSE(has("lib/PRINTERC.SLB"));
  EXPECT_FALSE(has("lib/PRINTERD.SLB"));
}

// A volume after the first, or any file that is no library, has no header: every command
// says what it is instead of reading its data as an index.
TEST_F(ScenarioFlib, AFileWithoutALibraryHeaderIsNamedForWhatItIs) {
  put("a.pwt", bytes_pattern(150, 2));
  ASSERT_EQ(flib({"create", "--volume-size", "100", "lib/PRNDISK.SLB", "a.pwt"}).status, 0);
  put("note.txt", std::string(400, 'n'));
  const std::string volume =
      "lib/prndiskb.slb: no library header: this is volume 2 of the library lib/PRNDISK";
  const std::string other = "note.txt: no library header (a library begins with the bytes";
  struct Case {
    std::vector<std::string> args;
    const std::string& message;
    bool on_stdout;  // check reports on standard output, as it reports every problem
  } cases[] = {
      {{"list", "lib/prndiskb.slb"}, volume, false},
      {{"check", "lib/prndiskb.slb"}, volume, true},
      {{"extract", "lib/prndiskb.slb", "out"}, volume, false},
      {{"printers", "lib/prndiskb.slb"}, volume, false},
      {{"list", "note.txt"}, other, false},
      {{"check", "note.txt"}, other, true},
  };
  for (const Case& c : cases) {
    auto r = flib(c.args);
    const std::string shown = c.args[0] + " " + c.args[1];
    EXPECT_EQ(r.status, 1) << shown;
    const std::string& text = c.on_stdout ? r.out : r.err;
    EXPECT_NE(text.find(c.message), std::string::npos) << shown << ":\n" << r.out << r.err;
    // One line, and nothing read as items.
    EXPECT_EQ(
        std::count(r.out.begin(), r.out.end(), '\n') + std::count(r.err.begin(), r.err.end(), '\n'),
        1)
        << shown << ":\n"
        << r.out << r.err;
  }
  EXPECT_FALSE(has("out"));
  // The volume's message names what to give instead, and that works.
  auto r = flib({"list", "lib/prndiskb.slb"});
  EXPECT_NE(r.err.find("name the library (lib/PRNDISK) or its first volume (lib/PRNDISKA.SLB)"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(flib({"list", "lib/PRNDISK"}).status, 0);
  // A header whose signature alone is damaged is still read as a library, and reported.
  std::string damaged = get("lib/PRNDISKA.SLB") + get("lib/PRNDISKB.SLB");
  damaged[1] = 0;
  put("damaged.slb", damaged);
  r = flib({"check", "damaged.slb"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("damaged.slb: header: signature is AB00"), std::string::npos) << r.out;
  EXPECT_EQ(flib({"list", "damaged.slb"}).out, "A.PWT                39        150 0000000000\n");
}

// A GPD file shorter than its reference-table word names no width table: the installer
// installs it so, and check notes it without failing.
TEST_F(ScenarioFlib, CheckNotesAGpdFileTooShortToNameWidthTables) {
  put("TINY.GPD", std::string(0x103, 'g'));
  ASSERT_EQ(flib({"create", "lib.slb", "TINY.GPD"}).status, 0);
  auto r = flib({"check", "lib.slb"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out,
            "lib.slb: note: item 0 (TINY.GPD): 259 bytes, shorter than the width-table reference "
            "word at 0x102: it names no width table\n"
            "lib.slb: 1 items, 1 volume, no problems found\n");
}

// flib printers: the control document of an installed library as tab-separated lines, read
// the way the installer reads it back.
TEST_F(ScenarioFlib, PrintersListsTheControlDocumentOneLineEach) {
  std::string doc =
      "Printer not listed  P000000.GPD 0000\r\n"
      "Acme Laser 10       ACME10.GPD  0001\r\n"
      "Brightline Laser 300BL300.GPD   001A\r\n"  // a name of the whole 20
      "Tab\tin the name     T.GPD       0002\n"   // LF alone ends a line too
      "\x1A"
      "After the end mark  X.GPD       0003\r\n";
  put("!!ZRLPRT.DAT", doc);
  put("ACME10.GPD", "a");
  ASSERT_EQ(flib({"create", "KORVEN.ZRL", "!!ZRLPRT.DAT", "ACME10.GPD"}).status, 0);
  auto r = flib({"printers", "korven.zrl"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  for (size_t at = 0, lf; (lf = r.out.find('\n', at)) != std::string::npos; at = lf + 1)
    lines.push_back(r.out.substr(at, lf - at));
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], "Acme Laser 10\tACME10.GPD\t0001");
  EXPECT_EQ(lines[1], "Brightline Laser 300\tBL300.GPD\t001A");
  // A tab in a name is never a raw tab: the line keeps its three fields.
  EXPECT_EQ(std::count(lines[2].begin(), lines[2].end(), '\t'), 2) << lines[2];
  EXPECT_EQ(lines[2].substr(lines[2].find('\t')), "\tT.GPD\t0002");

  put("a.pwt", "a");
  ASSERT_EQ(flib({"create", "plain.slb", "a.pwt"}).status, 0);
  r = flib({"printers", "plain.slb"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("plain.slb: holds no control document !!ZRLPRT.DAT"), std::string::npos)
      << r.err;
  EXPECT_EQ(flib({"printers"}).status, 2);
}

// The installer's own reader takes flib's volumes: locate, index, and every file fetched
// across the volume boundaries, with no disk prompt.
TEST_F(ScenarioFlib, TheInstallerReadsWhatFlibWrote) {
  std::vector<std::string> names = {"one.gpd", "two.pwt", "three.pwt"};
  std::vector<std::string> data = {bytes_pattern(700, 4), bytes_pattern(40000, 5),
                                   bytes_pattern(10, 6)};
  std::vector<std::string> args = {"create", "--volume-size", "2000", "lib/DRV"};
  for (size_t i = 0; i < names.size(); ++i) {
    put(names[i], data[i]);
    args.push_back(names[i]);
  }
  auto r = flib(args);
  ASSERT_EQ(r.status, 0) << r.err;

  startup_settings() = RunSettings{};
  progress = RunProgress{};
  volumes_reset();
  txt_copy(startup_settings().srcpath, (dir + "/lib/").c_str(), kNameSize);
  txt_copy(startup_settings().srclib, "DRV", sizeof startup_settings().srclib);
  ASSERT_EQ(locate(settings().srcpath, "drv"), 0);
  ASSERT_TRUE(src_stream_open(progress.srclib_found));
  ASSERT_EQ(read_source_index(), IndexStatus::kOk);
  for (size_t i = 0; i < names.size(); ++i) {
    const index_item* item = find_source_item(names[i].c_str());
    ASSERT_NE(item, nullptr) << names[i];
    int v = compute_source_volume(item->data_offset, item->data_length, "get_pwt_files(1)");
    uint32_t got = fetch_file_data(item, v);
    ASSERT_EQ(got, data[i].size()) << names[i];
    EXPECT_EQ(std::string(transfer.buffer.begin(), transfer.buffer.begin() + got), data[i])
        << names[i];
  }
  EXPECT_EQ(volumes.VDISK_COUNT, 21);  // 40,799 bytes in volumes of 2,000
  src_stream_close();
  startup_settings() = RunSettings{};
  progress = RunProgress{};
  volumes_reset();
  index_table_clear(&source_index);
}

// Damages single bytes of a good two-item library, or cuts it short, and expects check to name the
// place and the numbers involved.
TEST_F(ScenarioFlib, CheckNamesEveryProblemOfADamagedLibrary) {
  put("a.pwt", "aaaa");
  put("b.pwt", "bbbb");
  ASSERT_EQ(flib({"create", "good.slb", "a.pwt", "b.pwt"}).status, 0);
  std::string good = get("good.slb");

  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  std::string lying = good;
  // The low byte of the count sits at offset 12 of the header. Nine entries need 9 x 25 = 225
  // bytes, far more than the 72-byte library holds.
  lying[12] = 9;  // item count 9
  std::string past = good;
  // Skips the header (14) and the entry of item 0 (25) to byte 12 of the entry of item 1. Its true
  // offset is 14 + 50 + 4 = 68, and a 1 in this byte adds 65,536, which gives the 65604 expected
  // below.
  past[14 + 25 + 12] = 0x01;  // item 1's offset high word: 65536 and more
  std::vector<Case> cases = {
      {"truncated header",
       good.substr(0, 10),
       {"lib.slb: header: the library holds 10 bytes, fewer than the 14 of its header"}},
      {"lying count", lying, {"lib.slb: index: item count 9 needs 225 bytes"}},
      {"offset past the end", past, {"lib.slb: item 1 (B.PWT): data at offset 65604, length 4"}},
  };
  for (const Case& c : cases) {
    put("lib.slb", c.bytes);
    auto r = flib({"check", "lib.slb"});
    EXPECT_EQ(r.status, 1) << c.what;
    for (const std::string& line : c.lines)
      EXPECT_NE(r.out.find(line), std::string::npos) << c.what << ":\n" << r.out;
    // list shows what it can and says why it stopped, never more.
    auto l = flib({"list", "lib.slb"});
    // An offset past the end leaves the index itself readable, so list still succeeds there; the
    // other two cases stop it with status 1.
    bool index_damaged = std::string(c.what) != "offset past the end";
    EXPECT_EQ(l.status, index_damaged ? 1 : 0) << c.what;
  }

  // A destination library must carry its control document.
  put("dest.zrl", good);
  // These are the same bytes as good.slb; the .zrl name is what makes check ask for the control
  // document.
  auto r = flib({"check", "dest.zrl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("dest.zrl: control document: the library holds no !!ZRLPRT.DAT"),
            std::string::npos)
      << r.out;
}

TEST_F(ScenarioFlib, BadArgumentsAreRefusedWithAReason) {
  put("a.pwt", "a");
  put("thirteen_char", "x");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;  // on standard error
  } cases[] = {
      {{}, 2, "Usage:"},
      {{"frobnicate"}, 2, "unknown command: frobnicate"},
      {{"create"}, 2, "create needs a library name and files"},
      {{"create", "x.slb", "thirteen_char"}, 2, "THIRTEEN_CHAR: an item name has at most 12"},
      {{"create", "x.slb", "a.pwt", "A.PWT"}, 2, "A.PWT: the name is given twice"},
      {{"create", "x.slb", "missing.pwt"}, 1, "missing.pwt"},
      {{"create", "--volume-size", "abc", "x.slb", "a.pwt"}, 2, "bad volume size: abc"},
      {{"create", "--volume-size", "20", "x.slb", "a.pwt"}, 2, "must fit on the first volume"},
      {{"list"}, 2, "list needs one library"},
      {{"list", "nothing.slb"}, 1, "nothing.slb: no such library"},
      {{"extract", "a.slb"}, 2, "extract needs a library and a directory"},
      {{"extract", "--bogus", "a.slb", "d"}, 2, "unknown option for extract: --bogus"},
      {{"check", "--bogus", "a.slb"}, 2, "unknown option for check: --bogus"},
  };
  for (const Case& c : cases) {
    auto r = flib(c.args);
    std::string shown = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.status, c.status) << shown << " " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << ": " << r.err;
  }
  EXPECT_FALSE(has("x.slb"));

  for (const char* option : {"--version", "--help"}) {
    auto v = flib({option});
    EXPECT_EQ(v.status, 0) << option;
    EXPECT_TRUE(v.err.empty()) << option << ": " << v.err;
  }
  EXPECT_EQ(flib({"--version"}).out, "flib 2.41\n");
  auto h = flib({"--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("FILE[:TRAILER]"), std::string::npos);
  EXPECT_NE(h.out.find("--volume-size BYTES"), std::string::npos);
  EXPECT_NE(h.out.find("extract [--force] LIB DIR"), std::string::npos);
}

// Lists links and directories as well as files. The order of directory_iterator is unspecified, so
// the names are sorted; in byte order upper case comes before lower case.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Extracting into a directory that someone else can write: what is there already, a link
// or a file, is never written through nor over, unless --force replaces it; and a name is
// taken exactly, never matched to one that differs in case.
TEST_F(ScenarioFlib, ExtractNeverWritesThroughALinkNorOverAFile) {
  put("lib.slb",
      library_bytes({{"ACME.GPD", "driver"}, {"COURIER.PWT", "widths"}, {"NOTE.TXT", "note"}}));
  put("victim", "victim's own");
  put("out/courier.pwt", "mine");
  // A relative link target is resolved from the directory of the link, so ../victim is the file
  // beside out.
  std::filesystem::create_symlink("../victim", dir + "/out/ACME.GPD");
  // A test for existence that follows links would call this name free, and writing through it
  // would create the file absent, which is looked for below.
  std::filesystem::create_symlink("../absent", dir + "/out/NOTE.TXT");  // dangling

  auto r = flib({"extract", "lib.slb", "out"});
  // The status is 1 because two items were held back, yet COURIER.PWT is still unpacked, beside
  // the courier.pwt that differs in case.
  EXPECT_EQ(r.status, 1);
  for (const char* name : {"ACME.GPD", "NOTE.TXT"})
    EXPECT_NE(
        r.err.find(std::string("out/") + name + ": exists; not replaced (--force replaces it)"),
        std::string::npos)
        << r.err;
  EXPECT_EQ(get("victim"), "victim's own");
  EXPECT_FALSE(has("absent"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/out/ACME.GPD"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir + "/out/NOTE.TXT"));
  EXPECT_EQ(get("out/courier.pwt"), "mine");
  EXPECT_EQ(get("out/COURIER.PWT"), "widths");

  r = flib({"extract", "--force", "lib.slb", "out"});
  EXPECT_EQ(r.status, 0) << r.err;
  // With --force the link itself is replaced by a plain file, so the file it pointed to keeps its
  // bytes.
  EXPECT_EQ(get("victim"), "victim's own");
  EXPECT_FALSE(has("absent"));
  for (const char* name : {"ACME.GPD", "NOTE.TXT"})
    EXPECT_FALSE(std::filesystem::is_symlink(dir + "/out/" + name)) << name;
  EXPECT_EQ(get("out/ACME.GPD"), "driver");
  EXPECT_EQ(get("out/NOTE.TXT"), "note");
  EXPECT_EQ(get("out/courier.pwt"), "mine");
  // Every replacement went through a temporary file, and none is left.
  EXPECT_EQ(entries(dir + "/out"),
            (std::vector<std::string>{"ACME.GPD", "COURIER.PWT", "NOTE.TXT", "courier.pwt"}));

  // A directory in an item's place is no file to replace.
  put("lib2.slb", library_bytes({{"SUB", "data"}}));
  std::filesystem::create_directories(dir + "/out/SUB");
  r = flib({"extract", "--force", "lib2.slb", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("out/SUB: cannot be replaced"), std::string::npos) << r.err;
  // The four files from before and the directory SUB, with no temporary file left from the failed
  // replacement.
  EXPECT_EQ(entries(dir + "/out").size(), 5u);
}

// Names that would leave the directory, name it, or hide control bytes are refused by both
// extract and create. Of two names that differ only in case, only the first is unpacked:
// the installer's lookups never reach the second.
TEST_F(ScenarioFlib, NamesThatAreNoPlainFileNameAreRefused) {
  // Pairs each name with the reason expected for it. "../EVIL" breaks two rules, and the separator
  // is the one reported.
  const std::vector<std::pair<std::string, const char*>> bad = {
      {"../EVIL", "holds a directory separator"},
      {"..", "holds \"..\""},
      {".", "names no file"},
      {"", "names no file"},
      {"A/B", "holds a directory separator"},
      {"A\\B", "holds a directory separator"},
      {"C:EVIL", "holds a drive letter"},
      {"X\x01Y", "holds a control byte"},
      {"DEL\x7F", "holds a control byte"},
      {"A..B", "holds \"..\""},
  };
  // GOOD.GPD takes item 0, so bad[i] becomes item i + 1, and the lower-case twin added last is
  // item 11.
  std::vector<std::pair<std::string, std::string>> files = {{"GOOD.GPD", "good"}};
  for (const auto& [name, problem] : bad) files.emplace_back(name, "bad");
  files.emplace_back("good.gpd", "the same name in lower case");
  // The image is built directly because create would refuse these names.
  put("bad.slb", library_bytes(files));
  // The target is nested so that "../EVIL", if it were written, would land in box, where the
  // listing below would show it.
  std::filesystem::create_directories(dir + "/box/out");
  auto r = flib({"extract", "bad.slb", "box/out"});
  EXPECT_EQ(r.status, 1);
  for (size_t i = 0; i < bad.size(); ++i) {
    std::string shown;
    for (char c : bad[i].first) {
      // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
      // the test for less than 0x20 for the wrong reason. The byte 0x01 is shown as the four
      // characters \x01.
      unsigned char u = static_cast<unsigned char>(c);
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      shown += u < 0x20 || u >= 0x7F ? std::string(hex) : std::string(1, c);
    }
    std::string line = "item " + std::to_string(i + 1) + " (" + shown +
                       "): not a name a file in box/out can have: it " + bad[i].second +
                       "; skipped";
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  }
  EXPECT_NE(r.err.find("(good.gpd) has the name of an earlier item; skipped"), std::string::npos)
      << r.err;
  EXPECT_EQ(entries(dir + "/box/out"), std::vector<std::string>{"GOOD.GPD"});
  EXPECT_EQ(get("box/out/GOOD.GPD"), "good");
  EXPECT_EQ(entries(dir + "/box"), std::vector<std::string>{"out"});

  // create takes each file's base name: the same names are refused before anything is
  // written.
  put("src/C:EVIL", "x");
  put("src/a..b", "x");
  put("src/x\x01y", "x");
  put("src/del\x7f", "x");
  // The name in a message is already in upper case, but the x of an escaped byte stays small, as
  // in X\x01Y. The arguments "src/.." and "src/." name directories, and are turned down for their
  // name with status 2.
  const std::pair<const char*, const char*> refused[] = {
      {"src/C:EVIL", "C:EVIL: not a name an item can have: it holds a drive letter"},
      {"src/a..b", "A..B: not a name an item can have: it holds \"..\""},
      {"src/..", "..: not a name an item can have: it holds \"..\""},
      {"src/.", ".: not a name an item can have: it names no file"},
      {"src/x\x01y", "X\\x01Y: not a name an item can have: it holds a control byte"},
      {"src/del\x7f", "DEL\\x7F: not a name an item can have: it holds a control byte"},
  };
  for (const auto& [file, message] : refused) {
    auto c = flib({"create", "x.slb", file});
    EXPECT_EQ(c.status, 2) << file;
    EXPECT_NE(c.err.find(message), std::string::npos) << file << ": " << c.err;
    // Checked after each run, so a library written by one refused name cannot be hidden by a later
    // one.
    EXPECT_FALSE(has("x.slb")) << file;
  }
}

}  // namespace
