// SPDX-License-Identifier: Apache-2.0
// String, file-name, copy, compare and free-space utilities.
#include "screen/util.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "unit/dos_fixture.h"

namespace {

// The field size counts the terminator, so max - 1 characters are kept and the one after them is
// skipped, be it the closing quote or text. With max 3, 'ab' and 'abc' both give "ab" and go on at
// offset 4: the opening quote, two characters kept, one skipped. A text that does not open with a
// quote, after blanks or not, returns its own start, blanks included.
TEST(UtilText, TakeQuoted) {
  struct Case {
    const char* text;
    int max;
    const char* out;  // nullptr: out left untouched
    int next;         // offset of the returned position
  };
  const Case cases[] = {
      {"  abc", 10, nullptr, 0},
      {"", 10, nullptr, 0},
      {"'abc' rest", 10, "abc", 5},
      {"   \"x y\"z", 10, "x y", 8},
      {"'it\"s'", 10, "it\"s", 6},
      {"\"it's\"", 10, "it's", 6},
      {"''", 10, "", 2},
      {"'abc'", 3, "ab", 4},  // stops before c and goes on after it
      {"'ab'", 3, "ab", 4},
      {"'abc'", 1, "", 2},
      {"'abc'", 0, nullptr, 2},  // no room even for the terminator: out is not written
      {"'abc", 10, "abc", 4},    // unterminated: up to the end, not past it
      {"'", 10, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The filler tells a field that was not written from one that was set to empty: '' must give
    // "" while a text without a quote must leave the filler.
    char out[16] = "untouched";
    const char* next = txt_take_quoted(out, c.text, c.max);
    EXPECT_STREQ(out, c.out != nullptr ? c.out : "untouched");
    EXPECT_EQ(next - c.text, c.next);
  }
}

// The padded scan takes what the byte-wise one takes, for values that end before, at and
// after each sixteen-byte step, closed, unterminated and cut by a NUL, and fields of every
// size around a step. Text and field lie in buffers of exactly the size allowed (the text's
// with kTxtReadPadding bytes after its NUL), so that the sanitizer build sees a byte read or
// written beyond them.
TEST(UtilText, TakeQuotedPaddedTakesWhatTakeQuotedTakes) {
  std::vector<std::string> texts = {"  abc",   "",   "'abc' rest", "   \"x y\"z",
                                    "'it\"s'", "''", "'abc",       "'"};
  for (int n : {0, 1, 14, 15, 16, 17, 31, 32, 33, 47, 48, 99, 100, 120}) {
    const std::string value(static_cast<size_t>(n), 'v');
    texts.push_back("\"" + value + "\" \"next\"");
    texts.push_back(" '" + value);
    // The NUL is added as a string of one character because a literal holding it would end there
    // when appended. What follows it gives a scan that misses the NUL something to take, and a
    // later closing quote to stop at.
    texts.push_back("\"" + value + std::string(1, '\0') + "tail\"");
  }
  for (const std::string& text : texts) {
    for (int max : {0, 1, 2, 15, 16, 17, 18, 31, 32, 33, 100}) {
      SCOPED_TRACE(std::to_string(max) + " <" + text + ">");
      // The bytes after the terminator are neither NUL nor a quote. A scan that looks at the
      // padding and wrongly counts it as text ends up with q's in the field or a position too far
      // on.
      std::vector<char> in(text.size() + 1 + kTxtReadPadding, 'q');
      std::memcpy(in.data(), text.data(), text.size());
      in[text.size()] = 0;
      // One byte more than max, so there is a buffer to point to even when max is 0. This result
      // of the plain scan is the reference; the padded one gets no such spare byte.
      std::string expected_out(static_cast<size_t>(max) + 1, '#');
      const char* expected_next = txt_take_quoted(expected_out.data(), in.data(), max);
      // At max 0 one byte is still allocated, to hold the mark that shows whether anything was
      // stored there.
      auto out = std::make_unique<char[]>(static_cast<size_t>(max > 0 ? max : 1));
      out[0] = '#';
      size_t length = 12345;
      const char* next = txt_take_quoted_padded(out.get(), in.data(), max, &length);
      EXPECT_EQ(next - in.data(), expected_next - in.data());
      // A returned position equal to the start means no opening quote was found. An empty quoted
      // value moves on by two and so goes to the other branch, where its empty string and a length
      // of 0 are checked. When nothing is taken the length is left unchecked.
      if (max == 0 || expected_next == in.data()) {
        EXPECT_EQ(out[0], '#');  // nothing written
      } else {
        EXPECT_STREQ(out.get(), expected_out.c_str());
        EXPECT_EQ(length, std::strlen(expected_out.c_str()));
      }
    }
  }
}

// Numbers as strtol reads them, kept in 16 bits: the value, and where reading goes on. Each
// case is also checked against strtol itself, so the table cannot drift from it.
TEST(UtilText, TakeNumberAsStrtolReadsIt) {
  struct Case {
    const char* text;
    int16_t value;
    int next;  // offset of the returned position; 0 when no digits were found
  };
  const Case cases[] = {
      {"0", 0, 1},
      {"42 rest", 42, 2},
      {"007", 7, 3},
      {"+7", 7, 2},
      {"-7x", -7, 2},
      {"  12", 12, 4},
      {" \t\n\v\f\r5", 5, 7},  // every white space of the C locale
      {"12abc", 12, 2},
      {"0x10", 0, 1},  // decimal only: the x ends the number
      {"3.5", 3, 1},
      // No digits: the value is 0 and nothing is taken, not even blanks or a sign.
      {"", 0, 0},
      {"   ", 0, 0},
      {"x1", 0, 0},
      {"-", 0, 0},
      {"+", 0, 0},
      {"- 5", 0, 0},
      {"+-5", 0, 0},
      {"  \n", 0, 0},
      {"\x85"
       "5",
       0, 0},  // a byte above 127 is no blank
      // Kept in 16 bits, as the value wraps.
      {"32767", 32767, 5},
      {"32768", -32768, 5},
      {"-32768", -32768, 6},
      {"-32769", 32767, 6},
      {"65535", -1, 5},
      {"65536", 0, 5},
      {"70000", 4464, 5},
      {"-70000", -4464, 6},
      {"9223372036854775806", -2, 19},  // the largest long but one, still exact
      // Beyond a long, strtol gives LONG_MAX (0x7FFF...FFFF, so -1 in 16 bits) or LONG_MIN
      // (0x8000...0000, so 0), whatever the digits; a value that merely wrapped would not.
      {"9223372036854775807", -1, 19},
      {"9223372036854775808", -1, 19},
      {"18446744073709551617", -1, 20},  // 2^64 + 1: 1 had it wrapped
      {"99999999999999999999999999999999999999 x", -1, 38},
      {"-9223372036854775807", 1, 20},
      {"-9223372036854775808", 0, 20},
      {"-9223372036854775809", 0, 20},
      {"-18446744073709551615", 0, 21},  // 1 had it wrapped
      {"-99999999999999999999999999999999999999", 0, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects this value, so the rows without digits show that 0 is really stored, and not
    // that the variable was left alone.
    int16_t value = 12345;
    const char* next = txt_take_number(c.text, &value);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(next - c.text, c.next);
    char* end = nullptr;
    // When strtol finds no digits it sets end to the start of the text, past no blanks or sign,
    // which is what the 0 offsets in the table ask for. The cast keeps the low 16 bits: 70000 -
    // 65536 is 4464. The rows near the limits count on a long of 64 bits.
    const long expected = std::strtol(c.text, &end, 10);
    EXPECT_EQ(value, static_cast<int16_t>(expected)) << "strtol reads " << expected;
    EXPECT_EQ(next, end);
  }
}

// Blanks here are spaces only: skipping stops at a tab, and trimming "a\t " takes the space and
// leaves the tab. The functions that edit text do so in place, and trimming and upper-casing also
// return the pointer they were given.
TEST(UtilText, SkipTrimDetabAndLineEnds) {
  EXPECT_STREQ(txt_skip_blanks("   \tx"), "\tx");
  EXPECT_STREQ(txt_skip_digits("0129a5"), "a5");
  EXPECT_STREQ(txt_skip_digits("-1"), "-1");

  struct Trim {
    const char* text;
    const char* trimmed;
  };
  const Trim trims[] = {{"abc  ", "abc"}, {"a b", "a b"}, {"    ", ""}, {"", ""}, {"a\t ", "a\t"}};
  for (const Trim& t : trims) {
    SCOPED_TRACE(t.text);
    // The text starts at the second byte so that trimming an empty or all-blank one, which walks
    // back to its start, would be caught if it went one byte further.
    char buf[16] = "X";  // the byte before the text must survive
    std::strcpy(buf + 1, t.text);
    EXPECT_EQ(txt_trim_right(buf + 1), buf + 1);
    EXPECT_STREQ(buf + 1, t.trimmed);
    EXPECT_EQ(buf[0], 'X');
  }

  // Each tab becomes one space, with no tab stops, so the text keeps its length.
  char tabs[] = "\ta\t\tb";
  txt_detab(tabs);
  EXPECT_STREQ(tabs, " a  b");

  char lines[] = "ab\r\ncd\nef";
  txt_end_at_eol(lines);
  // Every CR and LF turns into a NUL, not just the first, leaving the lines as strings one after
  // another in the same buffer. The comparison is by length, 10 bytes with the final terminator,
  // since a string compare would stop after "ab".
  EXPECT_EQ(std::string(lines, sizeof lines), std::string("ab\0\0cd\0ef\0", 10));

  char word[] = "Korven-lib.zrl";
  EXPECT_STREQ(txt_upper(word), "KORVEN-LIB.ZRL");

  char small[4];
  EXPECT_TRUE(txt_copy(small, "abc", sizeof small));
  EXPECT_STREQ(small, "abc");
  // A text that does not fit is refused whole, not cut: "abcd" needs five bytes with its
  // terminator, so the field keeps the earlier "abc".
  EXPECT_FALSE(txt_copy(small, "abcd", sizeof small));
  EXPECT_STREQ(small, "abc");
  EXPECT_FALSE(txt_copy(small, "x", 0));
}

// The rows sit on each side of a group boundary. -999 checks that no comma follows the sign, and
// INT64_MIN is the value whose positive counterpart an int64_t cannot hold.
TEST(UtilText, Commas) {
  struct Case {
    int64_t value;
    const char* text;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {99999, "99,999"},
      {1234567, "1,234,567"},
      {4294967296, "4,294,967,296"},
      {INT64_MAX, "9,223,372,036,854,775,807"},
      {-1, "-1"},
      {-999, "-999"},
      {-1000, "-1,000"},
      {-123456, "-123,456"},
      {INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : cases) {
    char out[40];
    EXPECT_EQ(txt_commas(out, sizeof out, c.value), out);
    EXPECT_STREQ(out, c.text);
  }
}

// Six bytes hold five characters and the terminator, so the leading part of "1,234,567" is kept. A
// cut number still reads as a whole one, so callers must give enough room: 27 bytes take the
// longest value.
TEST(UtilText, CommasAreCutToTheBuffer) {
  char out[6] = "";
  txt_commas(out, sizeof out, 1234567);
  EXPECT_STREQ(out, "1,234");
}

// The name ends at the first dot and the extension starts at the last, so A.B.C loses its middle.
// Only the first 12 characters of the file name count: ABCDEFGHIJK.GPD has its dot as the twelfth
// and keeps just ".", while one letter more pushes the dot out and leaves no extension.
TEST(UtilName, SplitExtension) {
  struct Case {
    const char* file;
    const char* name;
    const char* ext;
  };
  const Case cases[] = {
      {"README", "README", ""},
      {"PRN.GPD", "PRN", ".GPD"},
      {"A.B.C", "A", ".C"},
      {".CTL", "", ".CTL"},
      {"FILE.", "FILE", "."},
      {"ABCDEFGHIJKLMN", "ABCDEFGHIJKL", ""},
      {"ABCDEFGHIJK.GPD", "ABCDEFGHIJK", "."},
      {"ABCDEFGHIJKL.GPD", "ABCDEFGHIJKL", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    char name[13] = "junk", ext[13] = "junk";
    name_split_ext(name, ext, c.file);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(ext, c.ext);
  }
}

// A dot anywhere counts as an extension, even one in a leading "..\\", so such a name is left as
// it is. An empty name gets the extension alone.
TEST(UtilName, DefaultExtension) {
  struct Case {
    const char* file;
    const char* result;
  };
  const Case cases[] = {
      {"KORVEN", "KORVEN.CTL"},
      {"KORVEN.X", "KORVEN.X"},
      {"..\\FILE", "..\\FILE"},
      {"FILE.", "FILE."},
      {"", ".CTL"},
  };
  for (const Case& c : cases) {
    char buf[32];
    std::strcpy(buf, c.file);
    EXPECT_EQ(name_default_ext(buf, sizeof buf, ".CTL"), buf);
    EXPECT_STREQ(buf, c.result);
  }
}

TEST(UtilName, DefaultExtensionThatDoesNotFitLeavesTheName) {
  char buf[9] = "ABCDEFG";  // room for one more character only
  EXPECT_EQ(name_default_ext(buf, sizeof buf, ".CTL"), nullptr);
  EXPECT_STREQ(buf, "ABCDEFG");
  char exact[12] = "ABCDEFG";  // seven, four and the terminator
  EXPECT_EQ(name_default_ext(exact, sizeof exact, ".CTL"), exact);
  EXPECT_STREQ(exact, "ABCDEFG.CTL");
}

// The rows show how the flags add up: 0x10 for a drive, 0x08 a directory, 0x04 a name, 0x02 an
// extension, 0x01 a wildcard, 0x80 an invalid path. A full path gives 0x10 + 0x08 + 0x04 + 0x02 =
// 0x1E. A last component without a dot is a directory when a separator comes before it, else a
// name: A:\FOO gives 0x18, A:FOO 0x14. Invalid paths still have their parts filled in.
TEST(UtilPath, ParseComponentsAndFlags) {
  struct Case {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
    uint16_t flags;
  };
  const Case cases[] = {
      {"C:\\DRIVERS\\PRN.GPD", "C:", "\\DRIVERS\\", "PRN", ".GPD", 0x1E},
      {"*.GPD", "", "", "*", ".GPD", 0x07},
      {"PRN?.GPD", "", "", "PRN?", ".GPD", 0x07},
      {"C:\\A VERY\\X.Y", "C:", "\\A VERY\\", "X", ".Y", 0x9E},
      {"C:\\A+B\\X.Y", "C:", "\\A+B\\", "X", ".Y", 0x9E},
      {"FOO", "", "", "FOO", "", 0x04},
      {"A:FOO", "A:", "", "FOO", "", 0x14},
      {"A:\\FOO", "A:", "\\FOO\\", "", "", 0x18},
      {"A:FOO.BAR", "A:", "", "FOO", ".BAR", 0x16},
      {"A:", "A:", "", "", "", 0x10},
      {"\\", "", "\\", "", "", 0x08},
      {"C:\\DRIVERS\\", "C:", "\\DRIVERS\\", "", "", 0x18},
      {"LIB\\NEW.ZRL", "", "LIB\\", "NEW", ".ZRL", 0x0E},
      {"C:\\LONGDIRNAME\\X.GPD", "C:", "\\LONGDIRNAME\\", "X", ".GPD", 0x9E},
      {"C:\\X\\LONGNAMEXY.GPD", "C:", "\\X\\", "LONGNAMEXY", ".G", 0x9E},
      {"X.GPDX", "", "", "X", ".GPDX", 0x86},
      {"A B.TXT", "", "", "A B", ".TXT", 0x86},
      {"/srv/korven/LIB.ZRL", "", "/srv/korven/", "LIB", ".ZRL", 0x0E},
      {"/tmp", "", "/tmp/", "", "", 0x08},
      {"", "", "", "", "", 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts p;
    // With the last argument 0, parts the path lacks must be emptied, so each starts out with
    // something in it.
    std::strcpy(p.drive, "?");
    std::strcpy(p.dir, "?");
    std::strcpy(p.name, "?");
    std::strcpy(p.ext, "?");
    EXPECT_EQ(path_parse(c.path, &p, 0), c.flags);
    EXPECT_STREQ(p.drive, c.drive);
    EXPECT_STREQ(p.dir, c.dir);
    EXPECT_STREQ(p.name, c.name);
    EXPECT_STREQ(p.ext, c.ext);
    // The parts are optional; the flags must not depend on them.
    EXPECT_EQ(path_parse(c.path, nullptr, 0), c.flags);
  }
}

TEST(UtilPath, LongPathIsCutAndFlagged) {
  const std::string dir_only = "\\" + std::string(200, 'D');
  const std::string with_file = "C:" + std::string(120, '\\') + "X.GPD";
  // One path is cut inside a single long component, the other in a run of separators before its
  // file name begins.
  for (const std::string& p : {dir_only, with_file}) {
    PathParts parts;
    EXPECT_TRUE(path_parse(p.c_str(), &parts, 0) & kPathInvalid);
    EXPECT_LT(std::strlen(parts.dir), sizeof parts.dir);
    EXPECT_STREQ(parts.name, "");  // the name lay beyond the 79 bytes kept
  }
}

// The calls build on each other: each one replaces the parts its path names and leaves most others
// from the call before. The returned flags describe the path just given, not the merged result, so
// NEW.X gives 0x04 + 0x02 = 0x06 although drive and directory are filled too.
TEST(UtilPath, KeepCompletesEarlierParts) {
  PathParts parts;
  std::strcpy(parts.drive, "C:");
  std::strcpy(parts.dir, "\\OLD\\");
  std::strcpy(parts.name, "OLD");
  std::strcpy(parts.ext, ".OLD");
  char* drive = parts.drive;
  char* dir = parts.dir;
  char* name = parts.name;
  char* ext = parts.ext;
  EXPECT_EQ(path_parse("NEW.X", &parts, 1), 0x06);
  EXPECT_STREQ(drive, "C:");
  EXPECT_STREQ(dir, "\\OLD\\");
  EXPECT_STREQ(name, "NEW");
  EXPECT_STREQ(ext, ".X");

  EXPECT_EQ(path_parse("A:", &parts, 1), 0x10);
  EXPECT_STREQ(drive, "A:");
  EXPECT_STREQ(dir, "");  // a drive alone means its root here
  EXPECT_STREQ(name, "NEW");

  EXPECT_EQ(path_parse("\\LIB", &parts, 1), 0x08);
  EXPECT_STREQ(drive, "A:");
  EXPECT_STREQ(dir, "\\LIB\\");

  // With 0 as the last argument nothing is carried over, and the name and extension kept so far
  // are cleared.
  path_parse("B:", &parts, 0);
  EXPECT_STREQ(drive, "B:");
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(ext, "");
}

class UtilDisk : public DosTree {};

// Numbers count from A as 0, so 2 is C and 16 is Q, and letters work in either case. Only C is
// mapped, hence 0 and 'a' fail as well; 26 and '[' lie just past Z. Of the negative numbers tried,
// -1 gets an answer and -2 does not.
TEST_F(UtilDisk, FreeSpaceByLetterOrNumber) {
  map_drives("C=" + root_);
  const int known[] = {'C', 'c', 2, -1};
  for (int drive : known) {
    SCOPED_TRACE(drive);
    EXPECT_GT(disk_free(drive), 0);
  }
  const int unknown[] = {'q', 'Q', 16, 'a', 0, 26, '[', 200, -2};
  for (int drive : unknown) {
    SCOPED_TRACE(drive);
    EXPECT_EQ(disk_free(drive), -1);
  }
}

class UtilCopy : public DosTree {
 protected:
  // Long past, so a copied time cannot be mistaken for that of a file written during the test.
  static constexpr int64_t kSourceTime = 946684800;
  const std::string source_bytes = "hello world";

  void SetUp() override {
    DosTree::SetUp();
    write_file("c/SRC/PRN.GPD", source_bytes);
    set_time("c/SRC/PRN.GPD", kSourceTime);
    make_dir("d/LIB");
    map_drives("C=" + host("c") + ";D=" + host("d"));
  }

  void set_time(const std::string& rel, int64_t when) const {
    // Access and modification time are both set, with no nanoseconds, so comparing whole seconds
    // loses nothing.
    struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, host(rel).c_str(), times, 0);
  }

  int64_t mtime(const std::string& rel) const {
    struct stat st;
    return stat(host(rel).c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
  }
};

// By the rows, -3 is an unusable name, -4 a source that cannot be found, -5 a missing destination
// directory, -1 an unmapped destination drive and -6 a destination that is the source itself. The
// last must be noticed before the destination is opened for writing, which would empty the source,
// so it is tried by other case, by directory alone, by bare name and by host path.
TEST_F(UtilCopy, ErrorCodesLeaveTheSourceAlone) {
  const std::string same_host = host("c/SRC/PRN.GPD");
  struct Case {
    const char* source;
    const char* dest;
    int64_t result;
  };
  const Case cases[] = {
      {"C:\\SRC\\*.GPD", "D:\\", -3},
      {"C:\\SRC\\PRN?.GPD", "D:\\", -3},
      {"C:\\SRC\\PRN.GPD", "D:\\A B.GPD", -3},
      {"C:\\SRC\\PRN+.GPD", "D:\\", -3},
      {"C:\\SRC\\PRN.GPD", "D:\\X|Y.GPD", -3},
      {"C:\\SRC\\", "D:\\", -3},
      {"C:\\SRC\\NONE.GPD", "D:\\", -4},
      {"Q:\\PRN.GPD", "D:\\", -4},
      {"C:\\SRC\\PRN.GPD", "D:\\NODIR\\PRN.GPD", -5},
      {"C:\\SRC\\PRN.GPD", "Q:\\PRN.GPD", -1},
      {"C:\\SRC\\PRN.GPD", "c:\\src\\prn.gpd", -6},
      {"C:\\SRC\\PRN.GPD", "C:\\SRC\\", -6},
      {"C:\\SRC\\PRN.GPD", "PRN.GPD", -6},
      {"C:\\SRC\\PRN.GPD", same_host.c_str(), -6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.dest);
    EXPECT_EQ(file_copy(c.source, c.dest, 0), c.result);
    EXPECT_EQ(read_file("c/SRC/PRN.GPD"), source_bytes);
    EXPECT_EQ(mtime("c/SRC/PRN.GPD"), kSourceTime);
  }
  EXPECT_EQ(file_copy(nullptr, "D:\\", 0), -3);
}

TEST_F(UtilCopy, ModesWriteOrAppendAndCopyTheTime) {
  std::string big;
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    // Unsigned arithmetic wraps, so the sequence is the same on each run. The top byte is taken
    // because the low bits of such a generator repeat after a short cycle.
    x = x * 1103515245 + 12345;
    big += static_cast<char>(x >> 24);
  }
  write_file("c/SRC/BIG.GPD", big);
  struct Case {
    const char* source;
    std::string bytes;
    int mode;
    bool appends;
  };
  const Case cases[] = {
      {"C:\\SRC\\PRN.GPD", source_bytes, 0, false}, {"C:\\SRC\\PRN.GPD", source_bytes, 1, true},
      {"C:\\SRC\\PRN.GPD", source_bytes, 2, false}, {"C:\\SRC\\PRN.GPD", source_bytes, 3, true},
      {"C:\\SRC\\PRN.GPD", source_bytes, 4, true},  {"C:\\SRC\\BIG.GPD", big, 0, false},
      {"C:\\SRC\\BIG.GPD", big, 2, false},          {"C:\\SRC\\BIG.GPD", big, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " mode " + std::to_string(c.mode));
    // Being longer than the 11-byte source, the old text would leave a tail if overwriting did not
    // truncate. Appending gives a file of 42 + 11 = 53 bytes, yet the result still counts only the
    // 11 copied.
    const std::string old = "OLD CONTENT THAT IS LONGER THAN THE SOURCE";
    write_file("d/LIB/COPY.GPD", old);
    // Writing the big file gave it the current time; the small one had its time set in SetUp.
    set_time("c/SRC/BIG.GPD", kSourceTime);
    EXPECT_EQ(file_copy(c.source, "d:\\lib\\copy.gpd", c.mode),
              static_cast<int64_t>(c.bytes.size()));
    EXPECT_EQ(read_file("d/LIB/COPY.GPD"), c.appends ? old + c.bytes : c.bytes);
    EXPECT_EQ(mtime("d/LIB/COPY.GPD"), kSourceTime);
  }
}

// A missing file name comes from the source, a missing extension too (D:NEW becomes NEW.GPD), and
// a bare file name lands in the source's directory, not the current one. A relative destination
// with directories in it starts from the current directory.
TEST_F(UtilCopy, DestinationCompletedFromSourceAndCurrentDirectory) {
  struct Case {
    const char* source;
    std::string dest;
    const char* enter_dir;
    const char* created;
  };
  const Case cases[] = {
      {"C:\\SRC\\PRN.GPD", "D:", "", "d/PRN.GPD"},
      {"C:\\SRC\\PRN.GPD", "D:\\LIB", "", "d/LIB/PRN.GPD"},
      {"C:\\SRC\\PRN.GPD", "D:\\LIB\\OTHER", "", "d/LIB/OTHER/PRN.GPD"},
      {"C:\\SRC\\PRN.GPD", "D:NEW", "", "d/NEW.GPD"},
      {"C:\\SRC\\PRN.GPD", "COPY.X", "", "c/SRC/COPY.X"},
      {"PRN.GPD", "D:\\LIB\\", "c/SRC", "d/LIB/PRN.GPD"},
      {"prn.gpd", "..\\..\\d\\LIB\\HERE.GPD", "c/SRC", "d/LIB/HERE.GPD"},
      {"c/SRC/PRN.GPD", "d/LIB/HOST.GPD", "", "d/LIB/HOST.GPD"},
      {"C:\\SRC\\PRN.GPD", host("d") + "/", "", "d/PRN.GPD"},
  };
  make_dir("d/LIB/OTHER");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " -> " + c.dest);
    enter(c.enter_dir);
    EXPECT_EQ(file_copy(c.source, c.dest.c_str(), 0), static_cast<int64_t>(source_bytes.size()));
    EXPECT_EQ(read_file(c.created), source_bytes);
    // Several rows create the same file, so a leftover could let a later copy that wrote nothing
    // pass.
    std::filesystem::remove(host(c.created));
  }
}

TEST_F(UtilCopy, ShortWriteIsReported) {
  write_file("c/SRC/BIG.GPD", std::string(5000, 'x'));
  // A file size limit stands in for a full disk.
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  struct rlimit limit = old_limit;
  limit.rlim_cur = 1000;
  // By default this signal ends the process; ignored, it lets the write fail with an error the
  // copy can report. Only the soft limit is lowered, so it can be raised again without privilege.
  // The limit holds for the whole process, which is why it and the handler are restored before the
  // result is checked.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  int64_t result = file_copy("C:\\SRC\\BIG.GPD", "D:\\BIG.GPD", 0);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, -2);
}

class UtilCompare : public DosTree {};

// Differing lengths give -5 and take precedence over differing bytes, which give -1: D.DAT is
// A.DAT without its first byte, so both differ. C.DAT differs in its last byte alone, so a
// comparison that stops early would call it equal. A missing first file gives -3 and a missing
// second -4, which also wins when both are missing.
TEST_F(UtilCompare, ResultCodes) {
  std::string big(70000, 'a');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  std::string big_last = big;
  big_last.back() = '!';
  write_file("A.DAT", big);
  write_file("B.DAT", big);
  write_file("C.DAT", big_last);
  write_file("D.DAT", big.substr(1));
  write_file("E.DAT", "abc");
  write_file("F.DAT", "abd");
  map_drives("C=" + root_);
  struct Case {
    const char* first;
    const char* second;
    int16_t result;
  };
  const Case cases[] = {
      {"C:\\A.DAT", "C:\\b.dat", 0},     {"C:\\E.DAT", "C:\\E.DAT", 0},
      {"C:\\A.DAT", "C:\\C.DAT", -1},    {"C:\\E.DAT", "C:\\F.DAT", -1},
      {"C:\\A.DAT", "C:\\D.DAT", -5},    {"C:\\NONE.DAT", "C:\\B.DAT", -3},
      {"C:\\A.DAT", "C:\\NONE.DAT", -4}, {"C:\\NONE.DAT", "C:\\NONE.DAT", -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " vs " + c.second);
    EXPECT_EQ(file_compare(c.first, c.second), c.result);
  }
}

}  // namespace
