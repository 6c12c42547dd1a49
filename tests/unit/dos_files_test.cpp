// SPDX-License-Identifier: Apache-2.0
// DOS names over the host file system: lookup, drives, text mode, times and free space.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pc/disk.h"
#include "pc/drives.h"
#include "pc/files.h"
#include "pc/lock.h"
#include "pc/streams.h"
#include "pc/test_hooks.h"
#include "unit/dos_fixture.h"

namespace {

// Checks the DOS file layer against real files: a test lays out host files under root_, usually
// maps a drive letter onto that tree, then calls the pc functions with DOS names and compares
// paths, results and stored bytes. The four empty fixture classes only group the tests by subject.
// The small helpers read a stream to its end, by character or by line, so that several ways of
// reading the same file can be held against one another. Two things outlast a single call and
// shape the later ones: the drive table, which stays as read until it is reloaded, and the current
// directory, which relative names and dos_current_dir depend on.
class DosfsNames : public DosTree {};
class DosfsText : public DosTree {};
class DosfsFiles : public DosTree {};
class DosfsSpace : public DosTree {};

constexpr int kLine = 1000;  // the control-file reader's line buffer

// Takes the stream one character at a time, so a text stream's translation shows in the result.
// The character is held in an int because a byte 0xFF would otherwise be mistaken for EOF.
std::string read_all(FILE* f) {
  std::string out;
  for (int c; (c = std::fgetc(f)) != EOF;) out += static_cast<char>(c);
  return out;
}

// A failed open gives a marker text and not an empty string, so that it cannot pass for a file
// that is empty or starts with the end mark.
std::string read_dos(const char* name, const char* mode) {
  FILE* f = pc::dos_open(name, mode);
  if (f == nullptr) return "<no file>";
  std::string out = read_all(f);
  pc::dos_close(f);
  return out;
}

// Needs a host file system that tells case apart, since Mixed and MIXED must exist side by side.
TEST_F(DosfsNames, ComponentsMatchWithoutRegardToCase) {
  write_file("Drivers/PRN.gpd", "p");
  write_file("readme.TXT", "r");
  write_file("Mixed", "lower o");
  write_file("MIXED", "upper");
  map_drives("C=" + root_);

  struct Case {
    const char* dos;
    std::string host;
  };
  // Components are looked up one by one. One that exists takes the host's spelling, one that
  // doesn't keeps the caller's, so a new file can be made in a directory found without regard to
  // case. Runs of separators shrink to one and "." drops out, but ".." stays in the path. A name
  // right after the colon, as in C:README.TXT, starts at the drive's root.
  const Case cases[] = {
      {"C:\\DRIVERS\\PRN.GPD", host("Drivers/PRN.gpd")},
      {"c:/drivers/prn.GPD", host("Drivers/PRN.gpd")},
      {"C:README.TXT", host("readme.TXT")},
      {"C:\\\\Drivers//\\PRN.gpd", host("Drivers/PRN.gpd")},
      {"C:\\MIXED", host("MIXED")},  // exact spelling wins
      {"C:\\Mixed", host("Mixed")},
      {"C:\\mixed", host("MIXED")},  // no exact one: the first in byte order
      {"C:\\DRIVERS\\NEW.GPD", host("Drivers/NEW.GPD")},
      {"C:\\NODIR\\Sub\\NEW.GPD", host("NODIR/Sub/NEW.GPD")},
      {"C:\\.\\DRIVERS\\.\\PRN.GPD", host("Drivers/PRN.gpd")},
      {"C:\\DRIVERS\\..\\README.TXT", host("Drivers/../readme.TXT")},
      {"C:", root_},
      {"C:\\", root_ + "/"},
      {"C:\\DRIVERS\\", host("Drivers/")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(pc::dos_to_host(c.dos), c.host);
  }
  // The contents show that opening picks the same one of the two files as the path lookup does.
  EXPECT_EQ(read_dos("C:\\MIXED", "rb"), "upper");
  EXPECT_EQ(read_dos("C:\\Mixed", "rb"), "lower o");
}

TEST_F(DosfsNames, NamesWithoutDriveAreHostPaths) {
  write_file("Sub/File.Txt", "x");
  std::string dos = root_ + "\\SUB\\FILE.TXT";
  EXPECT_EQ(pc::dos_to_host(dos.c_str()), host("Sub/File.Txt"));
  // From here on names are relative to Sub, and the results stay relative too: the lookup searches
  // the current directory, or its parent after "..", without putting an absolute path in front.
  enter("Sub");
  EXPECT_EQ(pc::dos_to_host("file.txt"), "File.Txt");
  EXPECT_EQ(pc::dos_to_host("..\\sub\\FILE.TXT"), "../Sub/File.Txt");
  EXPECT_EQ(pc::dos_to_host("..\\"), "../");
  EXPECT_EQ(pc::dos_to_host("\\\\\\"), "/");
  EXPECT_EQ(pc::dos_to_host("."), ".");
  EXPECT_EQ(pc::dos_to_host(""), "");
}

TEST_F(DosfsNames, DrivesAreReadOnceUntilReloaded) {
  make_dir("one");
  make_dir("two");
  // A mapping list full of oddities: a leading blank, a lower-case letter, a trailing slash, empty
  // entries, a two-letter drive and an entry with no letter. The bad entries are passed over
  // without losing D, which follows them, and the trailing slash must not double up in one/X.
  map_drives(" c=" + host("one") + "/ ;;ZZ=/x;=/y;D=" + host("two"));
  EXPECT_EQ(pc::dos_to_host("C:X"), host("one/X"));
  EXPECT_EQ(pc::dos_to_host("d:X"), host("two/X"));
  EXPECT_EQ(pc::dos_to_host("Z:X"), "");

  // Changing the variable alone has no effect, as the next check shows; the new mapping counts
  // only after dos_reload_drives. The reload replaces the table and does not add to it, so D,
  // absent from the new value, is gone afterwards.
  setenv("DRVSET_DRIVES", ("C=" + host("two")).c_str(), 1);
  EXPECT_EQ(pc::dos_to_host("C:X"), host("one/X"));
  pc::dos_reload_drives();
  EXPECT_EQ(pc::dos_to_host("C:X"), host("two/X"));
  EXPECT_EQ(pc::dos_to_host("D:X"), "");
}

// An unmapped letter is an error and never falls back to a host path, which would create or remove
// files in the wrong place. The failure value follows the return type: empty string, null, false
// or -1.
TEST_F(DosfsNames, UnmappedDriveFailsEverywhere) {
  map_drives("C=" + root_);
  int64_t size = 0;
  EXPECT_EQ(pc::dos_to_host("Q:\\FILE.TXT"), "");
  EXPECT_EQ(pc::dos_open("Q:\\FILE.TXT", "w"), nullptr);
  EXPECT_EQ(pc::dos_open("Q:FILE.TXT", "rb"), nullptr);
  EXPECT_FALSE(pc::dos_find("Q:FILE.TXT", &size));
  EXPECT_FALSE(pc::dos_remove("Q:FILE.TXT"));
  EXPECT_EQ(pc::dos_free_space("Q:"), -1);
  // Drives are numbered from 0 for A, so 'Q' - 'A' is 16, a valid number without a mapping. 26 is
  // one past Z, and -2 lies below -1, which is the current directory's number.
  EXPECT_EQ(pc::dos_drive_free('Q' - 'A'), -1);
  EXPECT_EQ(pc::dos_drive_free(26), -1);
  EXPECT_EQ(pc::dos_drive_free(-2), -1);
}

TEST_F(DosfsNames, HostileNamesFailCleanly) {
  map_drives("C=" + root_);
  const std::string long_name(100000, 'A');
  const std::string long_path = "C:\\" + std::string(5000, 'B') + "\\X";
  std::string many_dirs = "C:";
  for (int i = 0; i < 3000; ++i) many_dirs += "\\D";
  std::string separators(5000, '\\');
  const std::vector<std::string> names = {long_name,  "C:" + long_name,  long_path,      many_dirs,
                                          separators, "C:" + separators, "C:..\\..\\..", ":",
                                          "C",        "C:\\*?<>|",       "\x01\x7F\xFF"};
  // These calls only have to return: their results depend on the host, so they are not compared. A
  // stream that does open is closed again, so the loop leaks none.
  for (const std::string& n : names) {
    SCOPED_TRACE(n.substr(0, 20));
    int64_t size;
    pc::dos_to_host(n.c_str());
    pc::dos_find(n.c_str(), &size);
    pc::dos_free_space(n.c_str());
    FILE* f = pc::dos_open(n.c_str(), "rb");
    if (f != nullptr) pc::dos_close(f);
  }
  // A name that is too long comes back empty and is not cut short, since a shortened name could be
  // that of another file.
  EXPECT_EQ(pc::dos_to_host(long_path.c_str()), "");
  EXPECT_EQ(pc::dos_open(long_name.c_str(), "w"), nullptr);
  EXPECT_EQ(pc::dos_open(("C:" + long_name).c_str(), "w"), nullptr);
  EXPECT_EQ(pc::dos_open("C:X", nullptr), nullptr);
  EXPECT_EQ(pc::dos_open("C:X", "q"), nullptr);
  EXPECT_EQ(pc::dos_close(nullptr), EOF);
  EXPECT_FALSE(pc::dos_set_time(nullptr, 0));
}

TEST_F(DosfsText, ReadingTranslatesLineEndsAndStopsAtCtrlZ) {
  map_drives("C=" + root_);
  struct Case {
    std::string raw;
    std::string text;
  };
  // The 8,191 letters fill offsets 0 to 8190, so a CR after them sits at 8191 and its LF at 8192,
  // the first byte of the second 8,192-byte block. The translation must therefore hold the CR back
  // until it has seen the next byte.
  const std::string block(8191, 'a');  // puts a CR LF across the read-ahead's edge
  std::string lines_raw, lines_text;   // many read-aheads of many lines
  for (int i = 0; i < 3000; ++i) {
    lines_raw += "line " + std::to_string(i) + "\r\n";
    lines_text += "line " + std::to_string(i) + "\n";
  }
  // Only a CR directly before an LF is dropped: CR CR LF becomes CR LF, and a CR at the very end
  // stays. The literal is split after \x1A because the "a" of "after" is a hex digit and would be
  // taken into the escape.
  const Case cases[] = {
      {"one\r\ntwo\r\n", "one\ntwo\n"},
      {"lone\rcr\r\r\n", "lone\rcr\r\n"},
      {"end\r", "end\r"},
      {"unix\nlines\n", "unix\nlines\n"},
      {"text\r\n\x1A"
       "after\r\n",
       "text\n"},
      {"\x1A", ""},
      {block + "\r\nb", block + "\nb"},
      {block + "\r", block + "\r"},
      {"ab\x1A\r\ncd", "ab"},
      {block + "a\x1A", block + "a"},  // the end mark opens the second read-ahead
      {block + "\r\nxy\x1Az", block + "\nxy"},
      {lines_raw, lines_text},
      {lines_raw + "\x1A" + lines_raw, lines_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw.substr(0, 20));
    write_file("T.TXT", c.raw);
    EXPECT_EQ(read_dos("C:\\t.txt", "r"), c.text);
    EXPECT_EQ(read_dos("C:\\t.txt", "rb"), c.raw);
    FILE* f = pc::dos_open("C:\\T.TXT", "r");
    ASSERT_NE(f, nullptr);
    // Ten bytes more than expected, so text running on past the end mark would show up as a longer
    // result. The fread asks for everything in one call, where read_dos goes character by
    // character; both must give the same text.
    std::string block_read(c.text.size() + 10, '\0');
    block_read.resize(std::fread(block_read.data(), 1, block_read.size(), f));
    EXPECT_EQ(block_read, c.text);
    pc::dos_close(f);
  }
}

TEST_F(DosfsText, SeekGoesToFileOffsets) {
  map_drives("C=" + root_);
  // Offsets:             0 1 2 3 4 5 6 7 8  9 10 11
  write_file("LIB.DAT",
             "A\r\nB\r\nC\x1A"
             "D\r\nE");
  FILE* f = pc::dos_open("C:\\LIB.DAT", "r");
  ASSERT_NE(f, nullptr);
  // Offsets count stored bytes, not translated ones. In this file offset 1 is a CR and 2 its LF,
  // so reading from either gives one "\n". From 6 only "C" comes, since the end mark is at 7, yet
  // a seek to 8 gets beyond the mark and reads "D\nE".
  struct Step {
    long offset;
    int count;
    std::string text;
  };
  // Each seek follows reads of the previous step, so a seek that lands inside what the
  // stream has just delivered, or after the end mark, is covered too.
  const Step steps[] = {
      {0, 4, "A\nB\n"}, {3, 1, "B"}, {2, 2, "\nB"}, {4, 1, "\n"}, {6, 5, "C"},
      {8, 5, "D\nE"},   {6, 1, "C"}, {1, 1, "\n"},  {11, 3, "E"}, {0, 1, "A"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.offset);
    ASSERT_EQ(std::fseek(f, s.offset, SEEK_SET), 0);
    std::string got;
    for (int i = 0; i < s.count; ++i) {
      int c = std::fgetc(f);
      // Some steps ask for more characters than there are, so that reaching the end is part of the
      // check. The next step can still read, because a successful fseek clears the end-of-file
      // state.
      if (c == EOF) break;
      got += static_cast<char>(c);
    }
    EXPECT_EQ(got, s.text);
  }
  char line[16];
  ASSERT_EQ(std::fseek(f, 3, SEEK_SET), 0);
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "B\n");
  pc::dos_close(f);
}

// ---- lines straight from the read-ahead ---------------------------------------------

// Every line dos_read_line gives, bytes as stored (NULs included), with lines of at most
// size - 1 bytes and the read-ahead in a buffer of read_ahead bytes (0: the stream's own).
std::vector<std::string> lines_read(const char* name, size_t size, size_t read_ahead = 0) {
  // Declared before the stream is opened and destroyed after it is closed: the stream reads ahead
  // into this memory, so it has to live until dos_close.
  std::vector<char> ahead(read_ahead);
  std::vector<std::string> lines;
  FILE* f = pc::dos_open(name, "r");
  if (f == nullptr) {
    ADD_FAILURE() << "cannot open " << name;
    return lines;
  }
  if (read_ahead > 0) {
    EXPECT_TRUE(pc::dos_read_ahead(f, ahead.data(), ahead.size()));
  }
  // One byte longer than the size passed on, and filled with '#'. The extra byte at line[size] is
  // a guard that must still be '#' after each call.
  std::vector<char> line(size + 1, '#');
  // A return of 0 means the end, and a blank line still counts 1 for its line feed. The length is
  // at most size - 1, which leaves room for the closing NUL.
  for (size_t n; (n = pc::dos_read_line(f, line.data(), size)) > 0;) {
    EXPECT_LT(n, size);
    EXPECT_EQ(line[n], '\0');
    EXPECT_EQ(line[size], '#') << "a byte beyond the buffer was written";
    // Built from the returned length, not as a C string, so bytes after a NUL are kept.
    lines.emplace_back(line.data(), n);
    // Stops a reader that never reports the end, so the test fails on the comparison and doesn't
    // hang.
    if (lines.size() > 100000) break;
  }
  EXPECT_EQ(pc::dos_read_line(f, line.data(), size), 0u) << "the end stays the end";
  pc::dos_close(f);
  return lines;
}

// The same lines as fgets takes them from the stream, as the reader once read them. fgets
// cannot tell where a line with a NUL ends, so both sides are compared as C strings.
std::vector<std::string> lines_by_fgets(const char* name, int size) {
  std::vector<std::string> lines;
  FILE* f = pc::dos_open(name, "r");
  if (f == nullptr) return lines;
  std::vector<char> line(static_cast<size_t>(size));
  while (std::fgets(line.data(), size, f) != nullptr && lines.size() <= 100000)
    lines.emplace_back(line.data());
  pc::dos_close(f);
  return lines;
}

// Cuts a line at its first NUL, as fgets followed by strlen would see it: "a\0b\n" becomes "a" and
// "\0\n" becomes an empty string. The vector is taken by value, so the caller's lines stay whole.
std::vector<std::string> as_c_strings(std::vector<std::string> lines) {
  for (std::string& l : lines) l = l.c_str();
  return lines;
}

TEST_F(DosfsText, LinesComeAsFgetsReadsThem) {
  map_drives("C=" + root_);
  using Lines = std::vector<std::string>;
  // Lengths chosen around the 1,000-byte buffer, which holds 999 bytes and a NUL. 998 letters and
  // a line feed just fit; with 999 letters the line feed comes alone on the next call; 2,000
  // letters come as 999, 999 and the last 2 with the line feed.
  const std::string x998(998, 'x'), x999(999, 'x'), y2000(2000, 'y');
  std::string many_raw;
  Lines many;
  for (int i = 0; i < 3000; ++i) {
    // Every seventh line ends in CR CR LF, of which one CR must survive, so a lone CR also meets
    // the read-ahead's edges at many positions.
    many_raw += "line " + std::to_string(i) + (i % 7 == 0 ? "\r\r\n" : "\r\n");
    many.push_back("line " + std::to_string(i) + (i % 7 == 0 ? "\r\n" : "\n"));
  }
  struct Case {
    const char* name;
    std::string raw;
    Lines lines;  // as read with a buffer of 1,000 bytes
  };
  // The sample with NULs is built with an explicit length of 6, because a string made from the
  // bare literal would end at the first NUL.
  const Case cases[] = {
      {"CrLfBecomesLf", "one\r\ntwo\r\n", {"one\n", "two\n"}},
      {"LoneCrStays", "lone\rcr\r\r\n", {"lone\rcr\r\n"}},
      {"CrAtTheEnd", "end\r", {"end\r"}},
      {"CrLfAtTheStart", "\r\nx\n", {"\n", "x\n"}},
      {"LfAlone", "unix\nlines\n\n", {"unix\n", "lines\n", "\n"}},
      {"LastLineWithoutLineFeed", "a\nlast", {"a\n", "last"}},
      {"Empty", "", {}},
      {"CtrlZEndsTheText",
       "text\r\n\x1A"
       "after\r\n",
       {"text\n"}},
      {"CtrlZMidLine", "ab\x1A\r\ncd", {"ab"}},
      {"CtrlZAfterCr", "ab\r\x1A\n", {"ab\r"}},
      {"CtrlZFirst",
       "\x1A"
       "abc\n",
       {}},
      {"NulIsAByteLikeAnyOther",
       std::string("a\0b\n\0\n", 6),
       {std::string("a\0b\n", 4), std::string("\0\n", 2)}},
      {"HighBytes", "\xFF\xF8\x80\r\n", {"\xFF\xF8\x80\n"}},
      // 999 bytes a line: a line feed that falls beyond comes as a line of its own.
      {"LongestLineWithCrLf", x998 + "\r\nz\n", {x998 + "\n", "z\n"}},
      {"OneTooLongWithCrLf", x999 + "\r\nz\n", {x999, "\n", "z\n"}},
      {"OneTooLongWithLf", x999 + "\nz", {x999, "\n", "z"}},
      {"LoneCrAsTheLastByteThatFits", x998 + "\rz\n", {x998 + "\r", "z\n"}},
      {"LongLineInPieces", y2000 + "\n", {std::string(999, 'y'), std::string(999, 'y'), "yy\n"}},
      {"ManyLines", many_raw, many},
      {"ManyLinesAfterCtrlZAreGone", many_raw + "\x1A" + many_raw, many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("T.TXT", c.raw);
    EXPECT_EQ(lines_read("C:\\T.TXT", kLine), c.lines);
    // Pieces of every size, and read-aheads so small that CR LF pairs and the end mark fall
    // across their edges again and again, all as fgets reads them.
    for (int size : {2, 3, 7, kLine}) {
      const Lines expected = lines_by_fgets("C:\\T.TXT", size);
      for (size_t ahead : {0, 2, 3, 5, 64, 15360}) {
        SCOPED_TRACE("size " + std::to_string(size) + ", read-ahead " + std::to_string(ahead));
        EXPECT_EQ(as_c_strings(lines_read("C:\\T.TXT", static_cast<size_t>(size), ahead)),
                  expected);
      }
    }
  }
}

TEST_F(DosfsText, LinesAfterASeekStartThere) {
  map_drives("C=" + root_);
  // Offsets:  0 1 2 3 4  5 6 ...
  write_file("LIB.DAT", "skip\r\nmember\r\nend");
  FILE* f = pc::dos_open("C:\\LIB.DAT", "r");
  ASSERT_NE(f, nullptr);
  char line[32];
  // "skip" and its CR LF fill offsets 0 to 5, so 6 is the "m". The six letters and one line feed
  // make 7: the count is of translated bytes, though 8 are stored.
  ASSERT_EQ(std::fseek(f, 6, SEEK_SET), 0);
  ASSERT_EQ(pc::dos_read_line(f, line, sizeof line), 7u);
  EXPECT_STREQ(line, "member\n");
  // Into the middle of a CR LF pair: the LF alone.
  ASSERT_EQ(std::fseek(f, 13, SEEK_SET), 0);
  ASSERT_EQ(pc::dos_read_line(f, line, sizeof line), 1u);
  EXPECT_STREQ(line, "\n");
  EXPECT_EQ(pc::dos_read_line(f, line, sizeof line), 3u);
  EXPECT_EQ(pc::dos_read_line(f, line, sizeof line), 0u);
  pc::dos_close(f);
}

// Line reading is only for text streams opened for reading. Elsewhere dos_read_line returns 0, the
// same as at the end of a file, so a caller cannot tell a wrong stream from an empty one by that
// value.
TEST_F(DosfsText, LinesOnlyFromReadableTextStreams) {
  map_drives("C=" + root_);
  write_file("T.TXT", "text\r\n");
  char buffer[16];
  char line[16];
  FILE* binary = pc::dos_open("C:\\T.TXT", "rb");
  ASSERT_NE(binary, nullptr);
  EXPECT_FALSE(pc::dos_read_ahead(binary, buffer, sizeof buffer));
  EXPECT_EQ(pc::dos_read_line(binary, line, sizeof line), 0u);
  pc::dos_close(binary);

  FILE* out = pc::dos_open("C:\\OUT.TXT", "w");
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(pc::dos_read_ahead(out, buffer, sizeof buffer));
  EXPECT_EQ(pc::dos_read_line(out, line, sizeof line), 0u);
  pc::dos_close(out);

  FILE* text = pc::dos_open("C:\\T.TXT", "r");
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(pc::dos_read_ahead(text, buffer, 1)) << "no room for a CR and the byte after it";
  EXPECT_FALSE(pc::dos_read_ahead(text, nullptr, sizeof buffer));
  // The refused buffers leave the stream usable: it still gives the first line, 5 bytes out of the
  // 6 stored.
  ASSERT_EQ(pc::dos_read_line(text, line, sizeof line), 5u);
  EXPECT_STREQ(line, "text\n");
  pc::dos_close(text);
}

TEST_F(DosfsText, WritingTurnsLineFeedsIntoCrLf) {
  map_drives("C=" + root_);
  std::string big;
  for (int i = 0; i < 3000; ++i) big += "line\n";
  std::string big_raw;
  for (int i = 0; i < 3000; ++i) big_raw += "line\r\n";

  FILE* f = pc::dos_open("C:\\OUT.TXT", "w");
  ASSERT_NE(f, nullptr);
  // Three ways of writing, one after another on the same stream: fputs, fputc, and an fwrite of
  // 15,000 bytes that grows to 18,000 in the file. read_file then shows the stored bytes without
  // any translation.
  std::fputs("a\nb\n\nc", f);
  std::fputc('\n', f);
  std::fwrite(big.data(), 1, big.size(), f);
  EXPECT_EQ(pc::dos_close(f), 0);
  EXPECT_EQ(read_file("OUT.TXT"), "a\r\nb\r\n\r\nc\r\n" + big_raw);

  f = pc::dos_open("C:\\out.txt", "a");
  ASSERT_NE(f, nullptr);
  std::fputs("more\n", f);
  pc::dos_close(f);
  // The first part takes 11 stored bytes, 3 + 3 + 2 + 3 for "a", "b", the blank line and "c", so
  // the appended text starts right after those and big_raw.
  EXPECT_EQ(read_file("OUT.TXT").substr(11 + big_raw.size()), "more\r\n");
  EXPECT_FALSE(exists("out.txt"));  // the existing entry was reused

  f = pc::dos_open("C:\\BIN.DAT", "wb");
  ASSERT_NE(f, nullptr);
  // Binary mode stores line feeds as they are and leaves an existing CR LF alone.
  std::fputs("x\ny\r\n", f);
  pc::dos_close(f);
  EXPECT_EQ(read_file("BIN.DAT"), "x\ny\r\n");
}

TEST_F(DosfsFiles, FindRenameRemove) {
  write_file("Lib/Printer.ZRL", "12345");
  write_file("Lib/OLD.BAK", "old");
  map_drives("C=" + root_);
  int64_t size = -1;
  EXPECT_TRUE(pc::dos_find("C:\\LIB\\PRINTER.ZRL", &size));
  EXPECT_EQ(size, 5);
  // A directory is not a file here: finding, opening and, further down, removing one all fail, and
  // the directory stays.
  EXPECT_FALSE(pc::dos_find("C:\\LIB", &size));
  EXPECT_FALSE(pc::dos_find("C:\\LIB\\NONE.ZRL", &size));
  EXPECT_EQ(pc::dos_open("C:\\LIB", "r"), nullptr);

  // Renaming never replaces an existing file. The target's old contents are checked too, because a
  // false result alone would not show that they survived.
  EXPECT_FALSE(pc::dos_rename("C:\\LIB\\PRINTER.ZRL", "C:\\LIB\\OLD.BAK"));
  EXPECT_EQ(read_file("Lib/OLD.BAK"), "old");
  EXPECT_TRUE(pc::dos_remove("C:\\LIB\\old.bak"));
  EXPECT_FALSE(exists("Lib/OLD.BAK"));
  // The new name has no match on the host, so it is stored as the caller spelled it. The old name
  // is then gone, which makes the second rename from it fail.
  EXPECT_TRUE(pc::dos_rename("C:\\LIB\\PRINTER.ZRL", "C:\\LIB\\PRINTER.BAK"));
  EXPECT_EQ(read_file("Lib/PRINTER.BAK"), "12345");
  EXPECT_FALSE(exists("Lib/Printer.ZRL"));
  EXPECT_FALSE(pc::dos_rename("C:\\LIB\\PRINTER.ZRL", "C:\\LIB\\X.ZRL"));
  EXPECT_FALSE(pc::dos_remove("C:\\LIB"));
  EXPECT_TRUE(exists("Lib"));
}

TEST_F(DosfsFiles, TimeIsSetOnOpenStreams) {
  map_drives("C=" + root_);
  const int64_t when = 1000000000;
  for (const char* mode : {"w", "wb", "w+"}) {
    SCOPED_TRACE(mode);
    FILE* f = pc::dos_open("C:\\STAMP.TXT", mode);
    ASSERT_NE(f, nullptr);
    // The order is the point: write, set the time, close. Bytes flushed by the close after the
    // time was set would otherwise stamp the file with the present time.
    std::fputs("written before\n", f);  // still buffered: must not move the time later
    EXPECT_TRUE(pc::dos_set_time(f, when));
    pc::dos_close(f);
    int64_t mtime = 0;
    EXPECT_TRUE(pc::dos_get_time("C:\\stamp.txt", &mtime));
    EXPECT_EQ(mtime, when);
  }
  int64_t mtime;
  EXPECT_FALSE(pc::dos_get_time("C:\\NONE.TXT", &mtime));
}

using LockResult = pc::DosLock::Result;

// One holder per directory, whichever way the directory is named; the lock file goes
// when the holder lets go.
TEST_F(DosfsFiles, ALockIsTheDirectorysWhateverItsName) {
  make_dir("Dest");
  map_drives("C=" + root_);
  // Both locks belong to this one process, so kBusy must also come when the holder is the process
  // itself, not just for another process.
  pc::DosLock first, second;
  ASSERT_EQ(first.take("C:\\DEST\\LOCK.$$$"), LockResult::kTaken);
  EXPECT_TRUE(first.held());
  for (const std::string& name :
       {std::string("c:/dest/LOCK.$$$"), host("Dest/LOCK.$$$"), host("Dest/./LOCK.$$$")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(second.take(name.c_str()), LockResult::kBusy);
    EXPECT_FALSE(second.held());
  }
  first.release();
  EXPECT_FALSE(exists("Dest/LOCK.$$$"));
  EXPECT_EQ(second.take(host("Dest/LOCK.$$$").c_str()), LockResult::kTaken);
  // Relative names lie in the current directory.
  enter("Dest");
  // second holds the lock by now, so the bare name finding it busy shows that it leads to the same
  // directory as the full path.
  pc::DosLock here;
  EXPECT_EQ(here.take("LOCK.$$$"), LockResult::kBusy);
}

// The lock is the process's: a lock file left by one that ended without letting go (killed)
// stops nobody, and the next holder removes it.
TEST_F(DosfsFiles, ALockFileLeftBehindStopsNobody) {
  make_dir("Dest");
  const std::string name = host("Dest/LOCK.$$$");
  pid_t child = fork();
  if (child == 0) {
    pc::DosLock lock;
    // _exit runs no destructors, so the lock file stays behind as it would after a kill. The exit
    // code carries the result to the parent, since a failed expectation in the child would not
    // reach it.
    _exit(lock.take(name.c_str()) == LockResult::kTaken ? 0 : 1);  // never released
  }
  int status = 0;
  // Waiting comes first: while the child still runs it holds the lock, and the parent's take could
  // find it busy.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(exists("Dest/LOCK.$$$"));
  pc::DosLock lock;
  EXPECT_EQ(lock.take(name.c_str()), LockResult::kTaken);
  lock.release();
  EXPECT_FALSE(exists("Dest/LOCK.$$$"));
}

// Whatever else stands at the lock's name, a link above all, is not opened, followed or
// removed; a directory that does not exist cannot be locked.
TEST_F(DosfsFiles, ALockNeverGoesThroughWhatIsInTheWay) {
  write_file("victim", "someone else's");
  // Each plant puts something else at the lock's name. The link to nothing points at "made", which
  // a create that follows links would bring into being; the check for "made" at the end of the
  // loop catches that.
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"a link to a file",
       [&](const std::string& at) { EXPECT_EQ(symlink(host("victim").c_str(), at.c_str()), 0); }},
      {"a link to nothing",
       [&](const std::string& at) { EXPECT_EQ(symlink(host("made").c_str(), at.c_str()), 0); }},
      {"a directory", [](const std::string& at) { std::filesystem::create_directory(at); }},
      {"a pipe", [](const std::string& at) { EXPECT_EQ(mkfifo(at.c_str(), 0666), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case with an empty directory. remove_all deletes a link itself and not what it
    // points to, so victim lasts through the cases.
    std::filesystem::remove_all(host("Dest"));
    make_dir("Dest");
    const std::string at = host("Dest/LOCK.$$$");
    c.plant(at);
    pc::DosLock lock;
    EXPECT_EQ(lock.take(at.c_str()), LockResult::kNameTaken);
    EXPECT_FALSE(lock.held());
    // symlink_status looks at the entry itself; a following status would report the link to
    // nothing as missing.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(at)));
    EXPECT_EQ(read_file("victim"), "someone else's");
    EXPECT_FALSE(exists("made"));
  }
  pc::DosLock lock;
  EXPECT_EQ(lock.take(host("none/LOCK.$$$").c_str()), LockResult::kFailed);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(exists("none"));
}

// Files without a name: nothing in the directory shows them until one is given a name,
// which never replaces what is there; where the file system keeps none, the file to be
// named is made under its name at once, and a scratch file under a name of its own that
// goes at once.
TEST_F(DosfsFiles, UnnamedFilesHaveANameOnlyWhenGivenOne) {
  map_drives("C=" + root_);
  make_dir("Dest");
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "no unnamed files");
    pc::dos_fake_no_unnamed_files(!unnamed);
    // Starts as the opposite of what is expected, so a call that never sets it fails the check.
    bool got_unnamed = !unnamed;
    FILE* f = pc::dos_create_unnamed("C:\\DEST\\NEW.$$$", 0644, &got_unnamed);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(got_unnamed, unnamed);
    EXPECT_EQ(pc::dos_write(f, "bytes", 5), 5u);
    if (unnamed) {
      EXPECT_TRUE(std::filesystem::is_empty(host("Dest")));
      // A name already in use makes the link fail with EEXIST and keeps its contents. Once the
      // name is free the same stream can be linked after all, so a failed try does not spoil the
      // file.
      write_file("Dest/NEW.$$$", "taken");
      EXPECT_FALSE(pc::dos_link_unnamed(f, "C:\\DEST\\NEW.$$$"));
      EXPECT_EQ(errno, EEXIST);
      EXPECT_EQ(read_file("Dest/NEW.$$$"), "taken");
      std::filesystem::remove(host("Dest/NEW.$$$"));
      EXPECT_TRUE(pc::dos_link_unnamed(f, "C:\\DEST\\NEW.$$$"));
    }
    // Read while the stream is still open, so dos_write must already have handed its bytes to the
    // system and not left them in the stream's buffer.
    EXPECT_EQ(read_file("Dest/NEW.$$$"), "bytes");
    pc::dos_close(f);
    std::filesystem::remove(host("Dest/NEW.$$$"));

    // A scratch file has no entry in the directory even while open, in both passes. Its
    // permissions are therefore read through the descriptor under /proc/self/fd, which ties this
    // check to Linux.
    FILE* scratch = pc::dos_create_scratch("C:\\DEST\\IMG.$$$");
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(pc::dos_write(scratch, "image", 5), 5u);
    char back[5] = {};
    EXPECT_EQ(pc::dos_pread(scratch, back, 5, 0), 5);
    EXPECT_EQ(std::string(back, 5), "image");
    EXPECT_TRUE(std::filesystem::is_empty(host("Dest")));
    // Its user's alone.
    EXPECT_EQ(
        std::filesystem::status("/proc/self/fd/" + std::to_string(fileno(scratch))).permissions(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    pc::dos_close(scratch);
  }
  EXPECT_EQ(pc::dos_create_scratch("C:\\NONE\\IMG.$$$"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

TEST_F(DosfsFiles, OnlyPlainFilesAndLinksAreRemovedAsPlain) {
  write_file("victim", "someone else's");
  const std::string at = host("AT.$$$");
  struct Case {
    const char* what;
    std::function<void()> plant;
    pc::PlainRemoved result;
  } cases[] = {
      {"nothing", [] {}, pc::PlainRemoved::kNothingThere},
      {"a file", [&] { write_file("AT.$$$", "left"); }, pc::PlainRemoved::kRemoved},
      {"a link", [&] { EXPECT_EQ(symlink(host("victim").c_str(), at.c_str()), 0); },
       pc::PlainRemoved::kRemoved},
      {"a directory", [&] { make_dir("AT.$$$/x"); }, pc::PlainRemoved::kNotPlain},
      {"a pipe", [&] { EXPECT_EQ(mkfifo(at.c_str(), 0666), 0); }, pc::PlainRemoved::kNotPlain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(at);
    c.plant();
    // Taken without following links, so it is the type of the entry itself. What is not plain must
    // keep this type, and in the other cases nothing may be left. A link counts as plain: it goes,
    // and its target stays.
    const auto before = std::filesystem::symlink_status(at).type();
    EXPECT_EQ(pc::dos_remove_plain(at.c_str()), c.result);
    EXPECT_EQ(
        std::filesystem::symlink_status(at).type(),
        c.result == pc::PlainRemoved::kNotPlain ? before : std::filesystem::file_type::not_found);
    EXPECT_EQ(read_file("victim"), "someone else's");
  }
}

// The descriptor-level calls: reads at offsets that leave the stream where it was, writes
// that come after whatever the stream still holds, the size as it is now; a text stream,
// which translates, has none of them but the write, which goes through its translation.
TEST_F(DosfsFiles, DescriptorCallsBesideTheStream) {
  write_file("LIB.SLB", "0123456789abcdef");
  map_drives("C=" + root_);
  FILE* in = pc::dos_open("C:\\LIB.SLB", "rb");
  ASSERT_NE(in, nullptr);
  EXPECT_TRUE(pc::dos_is_binary(in));
  EXPECT_EQ(pc::dos_size(in), 16);
  // Moves the stream to offset 1 before the reads at offsets, so the later '1' proves that none of
  // them shifted it.
  ASSERT_EQ(std::fgetc(in), '0');
  char buf[8] = {};
  // Offsets 10 to 13 hold "abcd". From 12 only 4 of the 16 bytes are left, so a request for 8 gets
  // 4; at 16 the result is 0, and a negative offset gives -1.
  EXPECT_EQ(pc::dos_pread(in, buf, 4, 10), 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(pc::dos_pread(in, buf, 8, 12), 4);  // short at the end of the file
  EXPECT_EQ(pc::dos_pread(in, buf, 8, 16), 0);
  EXPECT_EQ(pc::dos_pread(in, buf, 1, -1), -1);
  EXPECT_EQ(std::fgetc(in), '1');  // the stream reads on where it stood
  write_file("LIB.SLB", "0123");
  EXPECT_EQ(pc::dos_size(in), 4);  // as the file is now
  pc::dos_close(in);

  FILE* out = pc::dos_open("C:\\OUT.BIN", "wb");
  ASSERT_NE(out, nullptr);
  // These 5 bytes may still be in the stream's buffer when dos_write adds its 5, and they have to
  // reach the file first. Together they make the 10 bytes named in the write-back call.
  std::fputs("held ", out);
  EXPECT_EQ(pc::dos_write(out, "then\n", 5), 5u);
  pc::dos_start_writeback(out, 0, 10);
  pc::dos_close(out);
  EXPECT_EQ(read_file("OUT.BIN"), "held then\n");

  FILE* text = pc::dos_open("C:\\OUT.TXT", "w");
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(pc::dos_is_binary(text));
  EXPECT_EQ(pc::dos_size(text), -1);
  EXPECT_EQ(pc::dos_pread(text, buf, 1, 0), -1);
  // The result counts the caller's 3 bytes, not the 4 that land in the file once the line feed has
  // become CR LF.
  EXPECT_EQ(pc::dos_write(text, "a\nb", 3), 3u);
  pc::dos_close(text);
  EXPECT_EQ(read_file("OUT.TXT"), "a\r\nb");
  EXPECT_FALSE(pc::dos_is_binary(nullptr));
  EXPECT_EQ(pc::dos_write(nullptr, "x", 1), 0u);
}

// Only the sign is checked, as the real amount changes while the test runs. Names whose
// directories don't exist still get an answer, so space can be asked for before anything is
// created; only an unmapped drive gives -1.
TEST_F(DosfsSpace, FreeSpaceOfDrivesAndHostPaths) {
  make_dir("Sub/Deeper");
  map_drives("C=" + root_);
  EXPECT_GT(pc::dos_free_space("C:"), 0);
  EXPECT_GT(pc::dos_free_space("C:\\SUB\\NEW.DAT"), 0);
  EXPECT_GT(pc::dos_free_space("C:\\NODIR\\NEW\\X.DAT"), 0);
  EXPECT_GT(pc::dos_free_space((root_ + "/none/at/all").c_str()), 0);
  EXPECT_GT(pc::dos_free_space("no_such_dir\\X.DAT"), 0);
  EXPECT_GT(pc::dos_free_space(""), 0);
  EXPECT_GT(pc::dos_drive_free(2), 0);
  EXPECT_GT(pc::dos_drive_free(-1), 0);
  EXPECT_EQ(pc::dos_drive_free(0), -1);
}

TEST_F(DosfsSpace, CurrentDirectoryNamesTheClosestDrive) {
  make_dir("Sub/Deeper");
  map_drives("C=" + root_ + ";E=" + host("Sub"));
  struct Case {
    const char* dir;
    std::string dos;
  };
  const Case cases[] = {
      {"", "C:\\"},
      {"Sub", "E:\\"},
      {"Sub/Deeper", "E:\\Deeper\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    enter(c.dir);
    EXPECT_EQ(pc::dos_current_dir(), c.dos);
  }
  // Now the current directory lies above the only mapped one, so no drive can name it and the host
  // path comes back with a forward slash at its end. It is compared with the canonical path
  // because root_ itself may lead through a link.
  map_drives("C=" + host("Sub"));
  enter("");
  std::string real = std::filesystem::canonical(root_).string();
  EXPECT_EQ(pc::dos_current_dir(), real + "/");
}

}  // namespace
