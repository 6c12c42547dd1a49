// SPDX-License-Identifier: Apache-2.0
// Reading the source and old library indexes from their files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/progress.h"
#include "library/locate.h"
#include "unit/library_fixture.h"

namespace {

class LibraryIndexRead : public LibraryDisk {
 protected:
  // Locates and opens a single-file source library with these bytes.
  void source(const std::vector<uint8_t>& bytes) {
    src_stream_close();
    write_bytes("PRINTER.SLB", bytes);
    volumes_reset();
    ASSERT_EQ(locate(settings().srcpath, "PRINTER"), 0);
    ASSERT_TRUE(src_stream_open(progress.srclib_found));
  }
};

LibraryMember file(const char* name, const std::string& data) {
  LibraryMember m;
  m.name = name;
  m.data.assign(data.begin(), data.end());
  return m;
}

TEST_F(LibraryIndexRead, ReadsTheSourceIndexAndReplacesTheLastOne) {
  source(library_image({file("A.GPD", "aa"), file("B.PWT", "bbb")}));
  std::fseek(src_stream(), 40, SEEK_SET);  // wherever the stream was, the index is at 0
  EXPECT_EQ(read_source_index(), IndexStatus::kOk);
  EXPECT_EQ(source_index.item_count, 2u);
  EXPECT_EQ(source_index.header.index_length, 50u);
  const index_item* b = find_source_item("b.pwt");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->data_offset, 66u);
  EXPECT_EQ(b->data_length, 3u);

  source(library_image({file("C.GPD", "c")}));
  EXPECT_EQ(read_source_index(), IndexStatus::kOk);
  EXPECT_EQ(find_source_item("A.GPD"), nullptr);
  EXPECT_NE(find_source_item("C.GPD"), nullptr);
  EXPECT_TRUE(console.screens.empty());
}

TEST_F(LibraryIndexRead, ADamagedSourceIndexIsNamedAndKeepsWhatWasWhole) {
  // The sound image has 92 bytes. Cut at 70 it keeps the header, two items up to byte 64, and six
  // bytes of the third item, which is dropped.
  std::vector<uint8_t> three = library_image({file("A", "a"), file("B", "b"), file("C", "c")});
  std::vector<uint8_t> lying = three;
  put_le16(lying.data() + 12, 40000);  // a count the index length cannot hold
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    IndexStatus status;
    uint16_t items;
  } cases[] = {
      {"truncated header", std::vector<uint8_t>(three.begin(), three.begin() + 6),
       IndexStatus::kShortHeader, 0},
      {"index cut in its third item", std::vector<uint8_t>(three.begin(), three.begin() + 70),
       IndexStatus::kShortIndex, 2},
      {"lying count", lying, IndexStatus::kCountBeyondLength, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console.screens.clear();
    // The damage screen waits for a key, so each case needs one queued before the read.
    console.keys({kAnyKey});
    source(c.bytes);
    EXPECT_EQ(read_source_index(), c.status);
    EXPECT_EQ(source_index.item_count, c.items);
    EXPECT_EQ(find_source_item("A") != nullptr, c.items > 0);
    ASSERT_EQ(console.screens.size(), 1u);
    EXPECT_TRUE(screen_shows(console.screens[0], "SOURCE LIBRARY INDEX DAMAGED: " + srcpath))
        << screen_text(console.screens[0]);
    // The wait says what it waits for.
    EXPECT_TRUE(screen_shows(console.screens[0], "Press any key to continue."));
  }
}

TEST_F(LibraryIndexRead, TheOldLibraryStreamStaysOpenOnlyInUpdateMode) {
  write_bytes("OLD.ZRL", library_image({file("!!ZRLPRT.DAT", "doc"), file("X.GPD", "x")}));
  txt_copy(startup_settings().dstlib_path, (srcpath + "old.zrl").c_str(), kNameSize);
  for (int mode : {0, 1}) {
    startup_settings().update_run = mode == 1;
    ASSERT_EQ(read_old_library_index(), 0);
    EXPECT_EQ(old_library_stream() != nullptr, mode == 1) << mode;
    EXPECT_EQ(old_library_index.item_count, 2u);
    EXPECT_NE(find_old_item("!!zrlprt.dat"), nullptr);
    EXPECT_EQ(find_source_item("X.GPD"), nullptr);  // the two tables are apart
  }
}

TEST_F(LibraryIndexRead, AnOldLibraryThatCannotBeReadLoadsNothing) {
  std::vector<uint8_t> lib = library_image({file("X.GPD", "x"), file("Y.GPD", "y")});
  write_bytes("OLD.ZRL", lib);
  txt_copy(startup_settings().dstlib_path, (srcpath + "OLD.ZRL").c_str(), kNameSize);
  startup_settings().update_run = true;
  ASSERT_EQ(read_old_library_index(), 0);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // empty: no file at all
  } cases[] = {
      {"no file", {}},
      {"truncated index", std::vector<uint8_t>(lib.begin(), lib.begin() + 30)},
      {"truncated header", std::vector<uint8_t>(lib.begin(), lib.begin() + 3)},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(host("OLD.ZRL"));
    if (!c.bytes.empty()) write_bytes("OLD.ZRL", c.bytes);
    EXPECT_EQ(read_old_library_index(), -1) << c.what;
    EXPECT_EQ(old_library_index.item_count, 0u) << c.what;
    EXPECT_EQ(old_library_stream(), nullptr) << c.what;
    EXPECT_EQ(find_old_item("X.GPD"), nullptr) << c.what;
  }
  EXPECT_TRUE(console.screens.empty());
}

}  // namespace
