// SPDX-License-Identifier: Apache-2.0
// Building destination libraries in a fresh tree: a source library and GPD files of the
// test's own making, a catalogue of marked printers, and the destination directory.
#pragma once
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "builder/document.h"
#include "builder/existing.h"
#include "builder/filelist.h"
#include "builder/writer.h"
#include "catalogue/catalogue.h"
#include "library/gpd.h"
#include "library/locate.h"
#include "open_files.h"
#include "pc/test_hooks.h"
#include "unit/library_fixture.h"

inline std::vector<uint8_t> bytes_of(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// n bytes that differ from file to file and from byte to byte.
inline std::vector<uint8_t> filled(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + seed * 13 + i / 251) % 256);
  return b;
}

inline LibraryMember member(const std::string& name, std::vector<uint8_t> data,
                            uint8_t trailer = 0) {
  LibraryMember m;
  m.name = name;
  m.data = std::move(data);
  for (int i = 0; i < kItemTrailerSize; ++i)
    m.trailer[i] = trailer == 0 ? 0 : static_cast<uint8_t>(trailer + i);
  return m;
}

// A GPD file: filler up to the table, the word at 0x102 pointing at a reference table whose
// first entry is of another kind and whose others name the width tables, then the name
// records (3 bytes, the length, the name).
inline std::vector<uint8_t> make_gpd(const std::vector<std::string>& tables, uint8_t fill = 'g') {
  std::vector<uint8_t> g(0x110, fill);
  const size_t table = g.size();
  const size_t entries = tables.size() + 1;
  put_le16(g.data() + kGpdTableWordAt, static_cast<uint16_t>(table));
  g.resize(table + 2 + 4 * entries, 0);
  put_le16(g.data() + table, static_cast<uint16_t>(entries));
  g[table + 3] = 0x07;  // a kind that names no width table
  for (size_t i = 0; i < tables.size(); ++i) {
    uint8_t* entry = g.data() + table + 2 + 4 * (i + 1);
    entry[1] = kGpdWidthTableKind;
    put_le16(entry + 2, static_cast<uint16_t>(g.size()));
    g.insert(g.end(), {1, 2, 3, 0, 0});
    put_le16(g.data() + g.size() - 2, static_cast<uint16_t>(tables[i].size()));
    g.insert(g.end(), tables[i].begin(), tables[i].end());
  }
  g.insert(g.end(), 40, fill);
  return g;
}

// One line of a control document, as the expectation of a test.
inline std::string doc_line(std::string name, std::string file, int number) {
  name.resize(20, ' ');
  file.resize(12, ' ');
  char hex[5];
  std::snprintf(hex, sizeof hex, "%04X", number);
  return name + file + hex + "\r\n";
}

// Files the death tests write may not grow beyond limit bytes: a write past it fails
// (EFBIG) instead of killing the process.
inline void limit_file_size(rlim_t limit) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit r{};
  getrlimit(RLIMIT_FSIZE, &r);
  r.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &r);
}

class BuilderTest : public LibraryDisk {
 protected:
  void SetUp() override {
    LibraryDisk::SetUp();
    unsetenv("TMP");
    make_dir("dest");
    dstpath = root_ + "/dest/";
    txt_copy(startup_settings().dstpath, dstpath.c_str(), kNameSize);
    txt_copy(startup_settings().dstlib, "LIB.ZRL", kNameSize);
    txt_copy(startup_settings().dstlib_path, (dstpath + "LIB.ZRL").c_str(), kNameSize);
  }

  void TearDown() override {
    pc::dos_fake_free_space(-1);
    unsetenv("TMP");
    LibraryDisk::TearDown();
  }

  // Writes the source library (as volume files when sizes are given) and opens it as
  // start-up does.
  void source(const std::vector<LibraryMember>& members, const std::vector<size_t>& sizes = {}) {
    image = library_image(members);
    ASSERT_FALSE(image.empty());
    if (sizes.empty()) {
      write_bytes("PRINTER.SLB", image);
    } else {
      write_volumes(image, sizes);
    }
    ASSERT_EQ(locate(settings().srcpath, "PRINTER"), 0);
    open_source();
  }

  printer_rec* printer(const char* vendor, const char* name, const char* file, bool marked = true) {
    add_vendor(vendor);
    add_printer(name, file);
    if (marked) mark_printer_here();
    return catalogue.current_printer;
  }
  static void mark_printer_here() {
    catalogue.current_printer->set_mark(true);
    catalogue.current_vendor->set_mark(true);
  }

  // The files of the directory that this process holds open without a name there.
  std::vector<std::string> unnamed_in(const std::string& rel) const {
    return testing_files::unnamed_files_open("self", host(rel));
  }

  // The names in a directory, in order.
  std::vector<std::string> dir_entries(const std::string& rel) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(host(rel)))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::vector<uint8_t> library(const std::string& rel = "dest/LIB.ZRL") const {
    return bytes_of(read_file(rel));
  }

  // What the library must hold: the control document first, then the members in order.
  static std::vector<uint8_t> expected(const std::string& doc,
                                       const std::vector<LibraryMember>& members) {
    std::vector<LibraryMember> all{member(kControlDocumentName, bytes_of(doc))};
    all.insert(all.end(), members.begin(), members.end());
    return library_image(all);
  }

  static std::vector<std::string> screen() {
    std::vector<std::string> rows;
    for (int r = 0; r < pc::kRows; ++r) {
      std::string row;
      for (int c = 0; c < pc::kCols; ++c) row += static_cast<char>(scr_char_at(r, c));
      while (!row.empty() && row.back() == ' ') row.pop_back();
      rows.push_back(row);
    }
    return rows;
  }
  static bool shows(const std::string& text) { return screen_shows(screen(), text); }
  // The attribute of the screen cell where text first shows, or -1.
  static int attr_of(const std::string& text) {
    std::vector<std::string> rows = screen();
    for (int r = 0; r < pc::kRows; ++r) {
      size_t at = rows[r].find(text);
      if (at != std::string::npos) return scr_attr_at(r, static_cast<int>(at));
    }
    return -1;
  }

  // Compile and install, as the main menu's option 3 does.
  void install() {
    build_filedata_list();
    ASSERT_FALSE(filedata.missing_files);
    create_install_library();
  }

  // Where a member's data lies in the library that library_image lays out.
  static uint32_t offset_in(const std::vector<LibraryMember>& members, const std::string& name) {
    std::vector<uint8_t> img = library_image(members);
    flib_header h;
    std::vector<index_item> items;
    index_parse(img.data(), img.size(), &h, &items);
    for (const index_item& it : items)
      if (item_name(it) == name) return it.data_offset;
    ADD_FAILURE() << name << " is not a member";
    return 0;
  }

  std::string dstpath;
  std::vector<uint8_t> image;  // the source library's logical byte stream
};
