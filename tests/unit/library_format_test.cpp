// SPDX-License-Identifier: Apache-2.0
// The library format: byte layout, index parsing of sound and damaged libraries, lookups,
// volume names, GPD width-table references and the whole-library check.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "library/check.h"
#include "library/format.h"
#include "library/gpd.h"

namespace {

// Builds small libraries and GPD files in memory and checks what the parsing, lookup and checking
// functions make of them. library_image lays out sound libraries from members, while raw_item and
// raw_library write whatever the case says, so that count, length and contents can disagree. The
// layout they share is a 14-byte header, 25-byte index items and then the data, with offsets
// counted from the start of the library. GpdBuilder does the same for the reference table inside a
// GPD file, and its output also serves as member data for the whole-library check.
std::vector<uint8_t> bytes_of(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

LibraryMember member(const std::string& name, const std::string& data) {
  LibraryMember m;
  m.name = name;
  m.data = bytes_of(data);
  return m;
}

// Raw index item bytes with an arbitrary name field (12 bytes as given, zero padded).
std::vector<uint8_t> raw_item(const std::string& name12, uint32_t offset, uint32_t length) {
  // Zero filling pads a short name and clears the five trailer bytes from offset 20 on, which no
  // argument sets.
  std::vector<uint8_t> out(kIndexItemSize, 0);
  // Goes by the string's size, not a terminator, so a name with a zero byte inside keeps the bytes
  // after it.
  std::memcpy(out.data(), name12.data(), name12.size() < 12 ? name12.size() : 12);
  put_swapped32(out.data() + 12, offset);
  put_swapped32(out.data() + 16, length);
  return out;
}

// A library whose header says what the case says, followed by the given item bytes.
std::vector<uint8_t> raw_library(uint16_t index_length, uint16_t count,
                                 const std::vector<std::vector<uint8_t>>& items) {
  // Overwriting the length after header_for lets it contradict the count, and the items appended
  // below are checked against neither.
  flib_header h = header_for(count);
  h.index_length = index_length;
  std::vector<uint8_t> out(kFlibHeaderSize);
  header_encode(h, out.data());
  for (const auto& i : items) out.insert(out.end(), i.begin(), i.end());
  return out;
}

// The words are swapped but each word is itself little-endian: 0x12345678 splits into 0x1234 and
// 0x5678, stored as 34 12 and then 78 56. Both directions are checked against the same bytes.
TEST(LibraryFormat, ThirtyTwoBitFieldsAreStoredHighWordFirst) {
  struct Case {
    uint32_t value;
    uint8_t bytes[4];
  } cases[] = {
      {0x00000072, {0x00, 0x00, 0x72, 0x00}},
      {0x000186A0, {0x01, 0x00, 0xA0, 0x86}},  // 100,000
      {0x12345678, {0x34, 0x12, 0x78, 0x56}},
      {0xFFFF0000, {0xFF, 0xFF, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    uint8_t out[4];
    put_swapped32(out, c.value);
    EXPECT_EQ(0, std::memcmp(out, c.bytes, 4)) << std::hex << c.value;
    EXPECT_EQ(get_swapped32(c.bytes), c.value);
  }
}

TEST(LibraryFormat, HeaderAndItemsAsTheWriterLaysThemOut) {
  uint8_t h[kFlibHeaderSize];
  header_encode(header_for(4), h);
  // Bytes 9 and 10 hold the index length, 4 items of 25 bytes making 100; byte 11 is the item
  // length, 0x19 or 25, and bytes 12 and 13 the count.
  const uint8_t expected[kFlibHeaderSize] = {0x0B, 0xCD, 0xAB, 0, 0,    0, 0,
                                             0,    0x4C, 100,  0, 0x19, 4, 0};
  EXPECT_EQ(0, std::memcmp(h, expected, sizeof h));

  LibraryMember a = member("!!ZRLPRT.DAT", "doc");
  LibraryMember b = member("P1.GPD", "gpd data");
  b.trailer[0] = 0xAA;
  b.trailer[4] = 0x55;
  std::vector<uint8_t> image = library_image({a, b});
  // Header, two 25-byte items, then the data back to back. The first member's data therefore start
  // at 14 + 50 = 64 and the second's at 64 + 3 = 67, while the second item itself begins at 14 +
  // 25 = 39.
  ASSERT_EQ(image.size(), 14u + 50 + 3 + 8);
  // A 12-character name fills its field with no terminator; the next field follows.
  EXPECT_EQ(0, std::memcmp(image.data() + 14, "!!ZRLPRT.DAT", 12));
  EXPECT_EQ(get_swapped32(image.data() + 14 + 12), 64u);
  EXPECT_EQ(get_swapped32(image.data() + 14 + 16), 3u);
  EXPECT_EQ(get_swapped32(image.data() + 39 + 12), 67u);
  EXPECT_EQ(image[39 + 20], 0xAA);
  EXPECT_EQ(image[39 + 24], 0x55);
  EXPECT_EQ(std::string(image.begin() + 67, image.end()), "gpd data");

  flib_header back;
  std::vector<index_item> items;
  ASSERT_EQ(index_parse(image.data(), image.size(), &back, &items), IndexStatus::kOk);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(item_name(items[0]), "!!ZRLPRT.DAT");
  EXPECT_EQ(item_name(items[1]), "P1.GPD");
  EXPECT_EQ(items[1].data_offset, 67u);
  EXPECT_EQ(items[1].data_length, 8u);
  EXPECT_EQ(0, std::memcmp(items[1].trailer, b.trailer, kItemTrailerSize));
  uint8_t again[kIndexItemSize];
  item_encode(items[1], again);
  EXPECT_EQ(0, std::memcmp(again, image.data() + 39, kIndexItemSize));
}

TEST(LibraryFormat, AnImageHoldsNoMoreItemsThanTheIndexLengthCanCount) {
  // The index length is a 16-bit field. 2621 items of 25 bytes make 65525; one more would make
  // 65550, past 65535, and library_image then returns an empty vector instead of a wrapped length.
  std::vector<LibraryMember> members(kMaxIndexItems, member("X", "x"));
  std::vector<uint8_t> full = library_image(members);
  ASSERT_FALSE(full.empty());
  EXPECT_EQ(get_le16(full.data() + 9), 65525);
  members.push_back(member("Y", "y"));
  EXPECT_TRUE(library_image(members).empty());
}

TEST(LibraryFormat, HeaderValuesAreNotRequiredToRead) {
  std::vector<uint8_t> lib = library_image({member("A.GPD", "x")});
  // Bytes 1 and 2 are the signature that library_check reports when it is wrong; index_parse goes
  // on regardless, so an odd header does not keep a library from being read.
  lib[0] = 0x00;
  lib[1] = 0x12;
  lib[8] = 0x99;
  lib[11] = 0x30;  // the item length is taken to be 25 whatever it says
  flib_header h;
  std::vector<index_item> items;
  EXPECT_EQ(index_parse(lib.data(), lib.size(), &h, &items), IndexStatus::kOk);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(item_name(items[0]), "A.GPD");
}

TEST(LibraryFormat, DamagedIndexesKeepOnlyWholeItems) {
  // Offset 200 lies beyond the end of these small files, the sound one being 14 + 75 = 89 bytes.
  // index_parse still answers kOk, since it judges the index only and leaves the data ranges to
  // library_check.
  auto item = [](const char* n) { return raw_item(n, 200, 1); };
  std::vector<uint8_t> three = raw_library(75, 3, {item("A"), item("B"), item("C")});
  // The number of items expected is the smallest of three: the header's count, the whole items in
  // the index length, and the whole items actually present. A length of 50 with count 3 gives 2; a
  // cut at 14 + 25 + 10 bytes leaves 1; a length of 60 holds 2, and the 10 bytes over are ignored.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    IndexStatus status;
    size_t items;
  } cases[] = {
      {"empty file", {}, IndexStatus::kShortHeader, 0},
      {"half a header", std::vector<uint8_t>(three.begin(), three.begin() + 7),
       IndexStatus::kShortHeader, 0},
      {"header only, count 0", raw_library(0, 0, {}), IndexStatus::kOk, 0},
      {"sound", three, IndexStatus::kOk, 3},
      {"count larger than the index length", raw_library(50, 3, {item("A"), item("B"), item("C")}),
       IndexStatus::kCountBeyondLength, 2},
      {"count of 65535 over a short index", raw_library(25, 65535, {item("A")}),
       IndexStatus::kCountBeyondLength, 1},
      {"index cut inside the second item",
       std::vector<uint8_t>(three.begin(), three.begin() + 14 + 25 + 10), IndexStatus::kShortIndex,
       1},
      {"index length beyond the file, items all there", raw_library(500, 2, {item("A"), item("B")}),
       IndexStatus::kOk, 2},
      {"index length not a multiple of 25", raw_library(60, 2, {item("A"), item("B")}),
       IndexStatus::kOk, 2},
  };
  for (const Case& c : cases) {
    flib_header h;
    std::vector<index_item> items;
    EXPECT_EQ(index_parse(c.bytes.data(), c.bytes.size(), &h, &items), c.status) << c.what;
    EXPECT_EQ(items.size(), c.items) << c.what;
  }
}

TEST(LibraryLookup, NamesMatchOverTwelveCharactersWithoutCase) {
  // Offsets 1 to 6 serve only to tell which item was found, so none may be 0, the value that
  // stands for no match.
  std::vector<uint8_t> lib =
      raw_library(6 * 25, 6,
                  {raw_item("ABCDEFGH.GPD", 1, 1),  // 12 characters, unterminated
                   raw_item("printer.pwt", 2, 2),   // stored in lower case
                   raw_item("DUP.GPD", 3, 3), raw_item("dup.gpd", 4, 4),
                   raw_item(std::string("X.GPD\0JUNK", 10), 5, 5),  // bytes after the terminator
                   raw_item("", 6, 6)});
  IndexTable t;
  ASSERT_EQ(index_table_load(&t, lib.data(), lib.size()), IndexStatus::kOk);
  // Queries compare over at most 12 characters and must end where the stored name ends: a
  // thirteenth character is ignored, yet X.GP does not find X.GPD. Of two names that differ only
  // in case the first in the index wins, hence 3 and not 4 for DUP.GPD.
  struct Case {
    const char* query;
    int offset;  // of the item found, 0 for none
  } cases[] = {
      {"ABCDEFGH.GPD", 1}, {"abcdefgh.gpd", 1}, {"ABCDEFGH.GPDX", 1},  // only 12 compared
      {"ABCDEFGH.GP", 0},  {"PRINTER.PWT", 2},  {"Printer.Pwt", 2},
      {"DUP.GPD", 3},      {"X.GPD", 5},        {"X.GPD\0JUNK", 5},
      {"X.GP", 0},         {"X.GPDJ", 0},       {"", 6},
      {"NOTHERE", 0},
  };
  for (const Case& c : cases) {
    const index_item* found = index_table_find(t, c.query);
    EXPECT_EQ(found ? static_cast<int>(found->data_offset) : 0, c.offset) << c.query;
  }
}

TEST(LibraryLookup, EmptyAndReloadedTables) {
  IndexTable t;
  EXPECT_EQ(index_table_find(t, "A"), nullptr);
  std::vector<uint8_t> none = raw_library(0, 0, {});
  index_table_load(&t, none.data(), none.size());
  // An empty query can match an item whose name field is empty, so this must give null for want of
  // items and not because the query is refused.
  EXPECT_EQ(index_table_find(t, ""), nullptr);
  EXPECT_EQ(index_table_find(t, "A"), nullptr);

  std::vector<uint8_t> first = library_image({member("OLD.GPD", "o")});
  std::vector<uint8_t> second = library_image({member("NEW.GPD", "n")});
  index_table_load(&t, first.data(), first.size());
  ASSERT_NE(index_table_find(t, "OLD.GPD"), nullptr);
  index_table_load(&t, second.data(), second.size());
  EXPECT_EQ(index_table_find(t, "OLD.GPD"), nullptr);
  EXPECT_NE(index_table_find(t, "NEW.GPD"), nullptr);
  EXPECT_EQ(t.item_count, 1u);
}

// The lookup must answer exactly as a scan in file order with the item comparison would.
TEST(LibraryLookup, AgreesWithAScanInFileOrder) {
  std::mt19937 rng(12345);
  // Seven characters, counting the zero byte in the middle but not the closing terminator. So few
  // of them make duplicates, names differing only in case and names ending early common among 600
  // items.
  const char alphabet[] = "AaBb.\0Z";
  std::vector<index_item> items(600);
  for (index_item& it : items) {
    for (char& c : it.name) c = alphabet[rng() % 7];
  }
  NameLookup lookup;
  lookup.build(items);
  for (int q = 0; q < 3000; ++q) {
    // Lengths run from 0 to 13, which leaves the last of the 14 bytes as terminator and still
    // tries queries one character longer than a name field.
    char query[14] = {};
    int len = static_cast<int>(rng() % 14);
    for (int i = 0; i < len; ++i) query[i] = alphabet[rng() % 7];
    // The reference answer is the first match in file order, with -1 for none; the break keeps a
    // later duplicate from replacing it.
    int expected = -1;
    for (size_t i = 0; i < items.size(); ++i) {
      if (item_name_matches(items[i], query)) {
        expected = static_cast<int>(i);
        break;
      }
    }
    ASSERT_EQ(lookup.find(query), expected) << "query " << q;
  }
}

TEST(LibraryFormat, VolumeNamesAndTraceAddresses) {
  // A library name without a dot gets the letter and .SLB. One that has a dot gets the letter
  // alone, which is why PRINTER.SLB becomes PRINTER.SLBA.
  struct Case {
    const char* lib;
    char letter;
    const char* file;
    const char* label;
  } cases[] = {
      {"PRINTER", 'A', "PRINTERA.SLB", "PRINTERA"},
      {"PRINTER", 'B', "PRINTERB.SLB", "PRINTERB"},
      {"LIB.X", 'B', "LIB.XB", "LIB.XB"},
      {"PRINTER.SLB", 'A', "PRINTER.SLBA", "PRINTER.SLBA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(volume_file_name(c.lib, c.letter), c.file);
    EXPECT_EQ(volume_label(c.lib, c.letter), c.label);
  }
  // Nine characters and the terminator: 100000 is 0x000186A0, written as its high and low words
  // around a colon.
  char out[10];
  format_rba(out, 100000);
  EXPECT_STREQ(out, "0001:86A0");
  format_rba(out, 0xABCDEF01);
  EXPECT_STREQ(out, "ABCD:EF01");
}

// ---- GPD width-table references ----------------------------------------------------

// A GPD file with a reference table at `table` whose entries are (kind, name offset), and
// name records placed where the entries point.
struct GpdBuilder {
  // The smallest size that holds the whole two-byte word at 0x102, which gives the offset of the
  // table.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(0x104, 0);
  void table(uint16_t at, const std::vector<std::pair<uint8_t, uint16_t>>& entries) {
    put_le16(bytes.data() + kGpdTableWordAt, at);
    // Growing comes before the pointers are taken, because a resize may move the buffer.
    grow(at + 2 + 4 * entries.size());
    put_le16(bytes.data() + at, static_cast<uint16_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      // The first byte of an entry is filler here. Being neither kind used in these tests, it
      // would expose a reader that took the kind from the wrong byte.
      bytes[at + 2 + 4 * i] = 0xEE;
      bytes[at + 3 + 4 * i] = entries[i].first;
      put_le16(bytes.data() + at + 4 + 4 * i, entries[i].second);
    }
  }
  // A name record has its length word at offset 3 and its characters from offset 5, with no
  // terminator; the first three bytes stay as they were.
  void name(uint16_t at, const std::string& n) {
    grow(at + 5 + n.size());
    put_le16(bytes.data() + at + 3, static_cast<uint16_t>(n.size()));
    std::memcpy(bytes.data() + at + 5, n.data(), n.size());
  }
  // Never shrinks, so a name placed below the table does not cut the table off.
  void grow(size_t size) {
    if (bytes.size() < size) bytes.resize(size);
  }
};

TEST(LibraryGpd, WidthTableReferences) {
  GpdBuilder g;
  // Kind 0x19 marks a width table. A reference keeps its position in the table, so the last one
  // has entry 3 although it is only the third kept.
  g.table(0x110, {{0x19, 0x200}, {0x07, 0x210}, {0x19, 0x220}, {0x19, 0x240}});
  g.name(0x200, "courier.pwt");
  g.name(0x210, "NOTAWIDTH");
  g.name(0x220, "");
  g.name(0x240, "THIRTEENCHARS");
  GpdWidthRefs r = gpd_width_refs(g.bytes.data(), g.bytes.size());
  EXPECT_EQ(r.status, GpdTableStatus::kOk);
  EXPECT_EQ(r.entry_count, 4);
  ASSERT_EQ(r.refs.size(), 3u);  // the kind-7 entry is not a width table
  EXPECT_EQ(r.refs[0].name, "COURIER.PWT");
  EXPECT_EQ(r.refs[0].status, GpdRefStatus::kOk);
  EXPECT_EQ(r.refs[1].status, GpdRefStatus::kNameEmpty);
  EXPECT_EQ(r.refs[2].status, GpdRefStatus::kNameTooLong);
  EXPECT_EQ(r.refs[2].entry, 3);
}

TEST(LibraryGpd, ReferencesOutsideTheFileAreFlaggedNotRead) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    GpdTableStatus status;
    size_t refs;
    GpdRefStatus first;
  };
  std::vector<Case> cases;
  cases.push_back({"shorter than the word at 0x102", std::vector<uint8_t>(0x103, 0),
                   GpdTableStatus::kTooShort, 0, GpdRefStatus::kOk});
  {
    GpdBuilder g;
    put_le16(g.bytes.data() + kGpdTableWordAt, 0xFFFF);
    cases.push_back({"table offset past the end", g.bytes, GpdTableStatus::kTableOutside, 0,
                     GpdRefStatus::kOk});
  }
  {
    GpdBuilder g;
    g.table(0x104, {{0x19, 0x000}});
    g.name(0x000, "");
    // Cuts the file right after one whole entry. That entry is still read and reported although
    // the count claims 1000.
    g.bytes.resize(0x104 + 2 + 4);
    put_le16(g.bytes.data() + 0x104, 1000);  // claims 1000 entries
    cases.push_back({"entry count past the end", g.bytes, GpdTableStatus::kTableTruncated, 1,
                     GpdRefStatus::kNameEmpty});
  }
  {
    GpdBuilder g;
    g.table(0x110, {{0x19, 0xFFF0}});
    cases.push_back({"name record past the end", g.bytes, GpdTableStatus::kOk, 1,
                     GpdRefStatus::kRecordOutside});
  }
  {
    GpdBuilder g;
    g.table(0x110, {{0x19, 0x120}});
    g.name(0x120, "A.PWT");
    put_le16(g.bytes.data() + 0x123, 400);  // longer than the file
    cases.push_back({"name length past the end", g.bytes, GpdTableStatus::kOk, 1,
                     GpdRefStatus::kNameTruncated});
  }
  for (const Case& c : cases) {
    GpdWidthRefs r = gpd_width_refs(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(r.status, c.status) << c.what;
    ASSERT_EQ(r.refs.size(), c.refs) << c.what;
    if (c.refs > 0) {
      EXPECT_EQ(r.refs[0].status, c.first) << c.what;
    }
  }
}

// The ASSERT on the size leaves only this helper, before the loop could index past the shorter
// list; the calling test goes on.
void expect_same_refs(const GpdWidthRefs& got, const GpdWidthRefs& want, const char* what) {
  EXPECT_EQ(got.status, want.status) << what;
  EXPECT_EQ(got.table_offset, want.table_offset) << what;
  EXPECT_EQ(got.entry_count, want.entry_count) << what;
  ASSERT_EQ(got.refs.size(), want.refs.size()) << what;
  for (size_t i = 0; i < got.refs.size(); ++i) {
    EXPECT_EQ(got.refs[i].entry, want.refs[i].entry) << what << " ref " << i;
    EXPECT_EQ(got.refs[i].record_offset, want.refs[i].record_offset) << what << " ref " << i;
    EXPECT_EQ(got.refs[i].name_length, want.refs[i].name_length) << what << " ref " << i;
    EXPECT_EQ(got.refs[i].name, want.refs[i].name) << what << " ref " << i;
    EXPECT_EQ(got.refs[i].status, want.refs[i].status) << what << " ref " << i;
  }
}

// Read only as far as each step asks, the references come out as from the whole file, in
// at most five steps, none asking for less than it has or more than the file holds, and no
// further into the file than the table and the width tables' name records reach.
TEST(LibraryGpd, ReadingOnlyWhatTheTableNeedsGivesTheSameReferences) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t reads_at_most;
  };
  std::vector<Case> cases;
  {
    GpdBuilder g;
    g.table(0x104, {{0x19, 0x120}, {0x19, 0x130}});
    g.name(0x120, "A.WID");
    g.name(0x130, "B.WID");
    // The padding makes a reader that loads the whole file fail the bound of 0x130 + 5 + 5 = 314
    // bytes.
    g.grow(40000);
    cases.push_back({"all at the start of a long file", g.bytes, 0x130 + 5 + 5});
  }
  {
    GpdBuilder g;
    // The table far in, names further still; a kind-7 entry points past the end unread.
    g.table(0x9000, {{0x19, 0xA000}, {0x07, 0xFFF0}, {0x19, 0xC123}, {0x19, 0xB000}});
    g.name(0xA000, "FAR.WID");
    g.name(0xC123, "FARTHER.WID");
    g.name(0xB000, "");
    g.grow(70000);
    // The bound comes from the record furthest into the file, the one at 0xC123 with 11
    // characters, and not from the last entry, whose record lies at 0xB000.
    cases.push_back({"table and names far into the file", g.bytes, 0xC123 + 5 + 11});
  }
  {
    GpdBuilder g;
    g.table(0x8000, {{0x19, 0x8100}});
    g.name(0x8100, "A.WID");
    // Leaves room for three entries and drops the name record at 0x8100, so the first reference
    // points outside the file.
    g.bytes.resize(0x8000 + 2 + 4 * 3);
    put_le16(g.bytes.data() + 0x8000, 500);  // claims 500 entries
    cases.push_back({"entries past the end", g.bytes, g.bytes.size()});
  }
  {
    GpdBuilder g;
    g.table(0x110, {{0x19, 0x6000}, {0x19, 0x7000}, {0x19, 0x7800}, {0x19, 0xFFFE}});
    g.name(0x6000, "THIRTEENCHARS");
    g.name(0x7000, "OK.WID");
    g.name(0x7800, "CUT.WID");
    put_le16(g.bytes.data() + 0x7800 + 3, 60000);  // runs past the end
    // A length that runs past the end settles the status by itself, so the bound stops after the
    // length word at 0x7800 + 3.
    cases.push_back({"too long, cut short and outside", g.bytes, 0x7800 + 5});
  }
  cases.push_back({"shorter than the word at 0x102", std::vector<uint8_t>(0x100, 1), 0});
  {
    GpdBuilder g;
    put_le16(g.bytes.data() + kGpdTableWordAt, 0xFF00);
    g.grow(0x2000);
    cases.push_back({"table outside", g.bytes, kGpdTableWordAt + 2});
  }
  for (const Case& c : cases) {
    const GpdWidthRefs whole = gpd_width_refs(c.bytes.data(), c.bytes.size());
    GpdWidthRefs part;
    size_t have = 0;
    int steps = 0;
    // Each call is told that the first `have` bytes are present and returns how many it needs, or
    // 0 when `part` is complete. The check that need grows is what guarantees an end.
    for (size_t need;
         (need = gpd_width_refs_partial(c.bytes.data(), have, c.bytes.size(), &part)) != 0;) {
      ASSERT_GT(need, have) << c.what;
      ASSERT_LE(need, c.bytes.size()) << c.what;
      ASSERT_LE(++steps, 5) << c.what;
      have = need;
    }
    EXPECT_LE(have, c.reads_at_most) << c.what;
    expect_same_refs(part, whole, c.what);
    // Given more than it needs, it takes no further step.
    EXPECT_EQ(gpd_width_refs_partial(c.bytes.data(), c.bytes.size(), c.bytes.size(), &part), 0u);
    expect_same_refs(part, whole, c.what);
  }
}

// ---- the whole-library check -------------------------------------------------------

std::string control_document(const std::vector<std::pair<std::string, std::string>>& printers) {
  char rec[64];
  // Fields are padded and cut to 20 and 12 characters, then come four hex digits and the line end:
  // 20 + 12 + 4 + 2 = 38 bytes a record. This is record 0, so the printers passed in count from 1.
  std::snprintf(rec, sizeof rec, "%-20.20s%-12.12s%04X\r\n", "Printer not listed", "P000000.GPD",
                0);
  std::string doc = rec;
  int seq = 1;
  for (const auto& [name, driver] : printers) {
    std::snprintf(rec, sizeof rec, "%-20.20s%-12.12s%04X\r\n", name.c_str(), driver.c_str(), seq++);
    doc += rec;
  }
  return doc + "\x1A";
}

std::string gpd_naming(const std::vector<std::string>& tables) {
  GpdBuilder g;
  std::vector<std::pair<uint8_t, uint16_t>> entries;
  // Records sit 32 bytes apart from 0x180, which leaves room for names of up to 27 characters; the
  // table at 0x110 can take 27 entries before it would run into the first one.
  uint16_t at = 0x180;
  for (size_t i = 0; i < tables.size(); ++i)
    entries.push_back({0x19, static_cast<uint16_t>(at + 32 * i)});
  g.table(0x110, entries);
  for (size_t i = 0; i < tables.size(); ++i) g.name(static_cast<uint16_t>(at + 32 * i), tables[i]);
  return std::string(g.bytes.begin(), g.bytes.end());
}

bool has_problem(const std::vector<std::string>& problems, const std::string& part) {
  for (const auto& p : problems)
    if (p.find(part) != std::string::npos) return true;
  return false;
}

std::string joined(const std::vector<std::string>& problems) {
  std::string out;
  for (const auto& p : problems) out += p + "\n";
  return out;
}

TEST(LibraryCheck, ASoundDestinationLibraryHasNoProblems) {
  std::vector<uint8_t> lib = library_image({
      member("!!ZRLPRT.DAT", control_document({{"Acme Jet", "ACME.GPD"}})),
      member("ACME.GPD", gpd_naming({"COURIER.PWT", "courier.pwt"})),
      member("COURIER.PWT", "widths"),
  });
  CheckOptions opt;
  opt.destination = true;
  // Header and index take 14 + 3 * 25 = 89 bytes and so fit on a first volume of 100. The driver
  // of record 0, P000000.GPD, is not a member, and that counts as no problem.
  opt.volume_sizes = {100, 1000};
  auto problems = library_check(lib.data(), lib.size(), opt);
  EXPECT_TRUE(problems.empty()) << joined(problems);
}

TEST(LibraryCheck, NamesEachProblemOnItsOwnLine) {
  using Mutate = void (*)(std::vector<uint8_t>&);
  struct Case {
    const char* what;
    std::vector<LibraryMember> members;
    Mutate mutate;
    bool destination;
    const char* expected;
  };
  // The image is 72 bytes, with A's data at 64 to 67 and B's at 68 to 71, so moving B to 66 makes
  // them overlap. A length of 0xFFFFFFFF added to offset 64 would wrap to 63 in 32 bits, and must
  // still be reported as past the end.
  const std::vector<LibraryMember> plain = {member("A.PWT", "aaaa"), member("B.PWT", "bbbb")};
  std::vector<Case> cases = {
      {"truncated header", plain, [](std::vector<uint8_t>& b) { b.resize(9); }, false,
       "fewer than the 14"},
      {"lying count", plain, [](std::vector<uint8_t>& b) { put_le16(b.data() + 12, 9); }, false,
       "item count 9 needs 225 bytes"},
      {"index past the end", plain,
       [](std::vector<uint8_t>& b) {
         // 5000 is 200 * 25, so length and count agree and only the size of the library can show
         // the fault.
         put_le16(b.data() + 9, 5000);
         put_le16(b.data() + 12, 200);
       },
       false, "past the end of the library"},
      {"signature", plain, [](std::vector<uint8_t>& b) { b[1] = 0; }, false, "signature is AB00"},
      {"offset past the end", plain,
       [](std::vector<uint8_t>& b) { put_swapped32(b.data() + 14 + 25 + 12, 0x10000); }, false,
       "item 1 (B.PWT): data at offset 65536, length 4, runs past the end"},
      {"length past the end", plain,
       [](std::vector<uint8_t>& b) { put_swapped32(b.data() + 14 + 16, 0xFFFFFFFF); }, false,
       "item 0 (A.PWT): data at offset 64, length 4294967295"},
      {"data inside the index", plain,
       [](std::vector<uint8_t>& b) { put_swapped32(b.data() + 14 + 12, 0); }, false,
       "lies inside the header or index"},
      {"overlap", plain,
       [](std::vector<uint8_t>& b) { put_swapped32(b.data() + 14 + 25 + 12, 66); }, false,
       "item 0 (A.PWT) and item 1 (B.PWT): their data overlap"},
      {"duplicate",
       {member("A.PWT", "a"), member("a.pwt", "b")},
       nullptr,
       false,
       "item 1 (a.pwt): the name is also item 0's"},
      {"empty name", {member("", "a")}, nullptr, false, "has no name"},
      {"missing width table",
       {member("X.GPD", gpd_naming({"GONE.PWT"}))},
       nullptr,
       false,
       "item 0 (X.GPD): width table GONE.PWT is not in the library"},
      {"no document", plain, nullptr, true, "holds no !!ZRLPRT.DAT"},
      {"document without end mark",
       {member("!!ZRLPRT.DAT", control_document({}).substr(0, 38))},
       nullptr,
       false,
       "does not end with the end mark"},
      {"document naming a driver not held",
       {member("!!ZRLPRT.DAT", control_document({{"Acme Jet", "ACME.GPD"}}))},
       nullptr,
       false,
       "record 1: driver file ACME.GPD is not in the library"},
      {"document record cut short",
       {member("!!ZRLPRT.DAT", control_document({}).substr(0, 30) + "\x1A")},
       nullptr,
       false,
       "not a whole number of 38-byte records"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> lib = library_image(c.members);
    if (c.mutate) c.mutate(lib);
    CheckOptions opt;
    opt.destination = c.destination;
    auto problems = library_check(lib.data(), lib.size(), opt);
    // One mutation may bring several problems, so the expected one only has to be among them.
    EXPECT_TRUE(has_problem(problems, c.expected)) << c.what << ":\n" << joined(problems);
  }
}

// A GPD file that ends before its reference-table word names no width table, and the
// installer installs it so: a note, not a problem. One byte longer, the word is there.
TEST(LibraryCheck, AGpdFileTooShortForItsTableIsANoteNotAProblem) {
  for (size_t size : {size_t{0}, size_t{4}, kGpdTableWordAt + 1}) {
    std::vector<uint8_t> lib = library_image({member("X.GPD", std::string(size, 'g'))});
    std::vector<std::string> notes;
    auto problems = library_check(lib.data(), lib.size(), CheckOptions{}, &notes);
    EXPECT_TRUE(problems.empty()) << size << ":\n" << joined(problems);
    ASSERT_EQ(notes.size(), 1u) << size;
    EXPECT_NE(notes[0].find("item 0 (X.GPD): " + std::to_string(size) +
                            " bytes, shorter than the width-table reference word at 0x102"),
              std::string::npos)
        << notes[0];
  }
  std::string word_there(kGpdTableWordAt + 2, 'g');
  // The letters gg at offset 0 then read as a count of 0x6767, or 26471 entries, far past the end.
  // Whatever problems that brings are not looked at here, only that no note is given.
  word_there[kGpdTableWordAt] = word_there[kGpdTableWordAt + 1] = 0;  // table at 0: count "gg"
  std::vector<uint8_t> lib = library_image({member("X.GPD", word_there)});
  std::vector<std::string> notes;
  library_check(lib.data(), lib.size(), CheckOptions{}, &notes);
  EXPECT_TRUE(notes.empty()) << joined(notes);
}

TEST(LibraryCheck, HeaderAndIndexMustLieOnTheFirstVolume) {
  std::vector<uint8_t> lib = library_image({member("A.PWT", "a"), member("B.PWT", "b")});
  CheckOptions opt;
  // The index ends at 14 + 2 * 25 = 64, which is past 40, although the two volumes together could
  // hold it.
  opt.volume_sizes = {40, 100};
  auto problems = library_check(lib.data(), lib.size(), opt);
  EXPECT_TRUE(has_problem(problems, "do not lie wholly on the first volume (40 bytes)"))
      << joined(problems);
}

TEST(LibraryFormat, NamesInMessagesShowOnlyPrintableAscii) {
  // Each byte outside printable ASCII becomes a backslash, x and two upper-case hex digits, one
  // byte at a time. The explicit length 3 keeps the zero byte inside the name.
  const struct {
    std::string in, out;
  } cases[] = {
      {"DEMO.GPD", "DEMO.GPD"},
      {std::string("A\0B", 3), "A\\x00B"},
      {"\x1b[2J\x7f", "\\x1B[2J\\x7F"},
      {"caf\xc3\xa9", "caf\\xC3\\xA9"},  // no locale decides what a library name is
  };
  for (const auto& c : cases) EXPECT_EQ(printable_name(c.in), c.out) << c.out;
}

}  // namespace
