// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a GPD driver file: its width-table reference table read on its own,
// then the compile linking the tables it names, against a source library that holds some
// of them (one at offset 0, which holds no file) and, in update mode, an installed
// library that holds others. The first byte chooses update mode (bit 0) and whether the
// question about a missing table is answered with ESC (bit 1).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/progress.h"
#include "base/settings.h"
#include "base/windows.h"
#include "builder/filelist.h"
#include "catalogue/catalogue.h"
#include "catalogue/reader.h"
#include "library/format.h"
#include "library/gpd.h"
#include "library/index.h"
#include "library/locate.h"
#include "library/volume.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"
#include "support/answering_console.h"
#include "support/fresh_run.h"

namespace {

using AnsweringConsole = testsupport::AnsweringConsole;

AnsweringConsole console;

const std::string& work_dir() {
  return testsupport::work_dir("fuzz_gpd");
}

LibraryMember member(const char* name, size_t size) {
  LibraryMember m;
  m.name = name;
  m.data.assign(size, 'w');
  return m;
}

// The source library, one file on disk.
void write_source_library(const std::string& dir) {
  std::vector<uint8_t> image = library_image(
      {member("G.GPD", 300), member("W1.WID", 40), member("QMSTD.WID", 70), member("ZERO.WID", 0)});
  // ZERO.WID's item points at the header, as a damaged index may.
  std::vector<index_item> items;
  flib_header header;
  index_parse(image.data(), image.size(), &header, &items);
  items[3].data_offset = 0;
  item_encode(items[3], image.data() + kFlibHeaderSize + 3 * kIndexItemSize);
  FILE* f = std::fopen((dir + "PRINTER.SLB").c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(image.data(), 1, image.size(), f);
  std::fclose(f);
}

// The source library opened as start-up opens it (written once); the installed library's
// index only, as update mode looks files up in it.
void set_up_libraries() {
  static const std::string dir = work_dir();
  static const bool written = [] {
    write_source_library(dir);
    return true;
  }();
  (void)written;
  std::snprintf(startup_settings().srcpath, sizeof startup_settings().srcpath, "%s", dir.c_str());
  if (locate(settings().srcpath, "PRINTER") != 0) std::abort();
  src_stream_open(progress.srclib_found);
  if (src_stream() == nullptr || read_source_index() != IndexStatus::kOk) std::abort();
  std::vector<uint8_t> old = library_image({member("OLD1.WID", 10), member("W1.WID", 10)});
  index_table_load(&old_library_index, old.data(), old.size());
}

bool same_refs(const GpdWidthRefs& a, const GpdWidthRefs& b) {
  if (a.status != b.status || a.table_offset != b.table_offset || a.entry_count != b.entry_count ||
      a.refs.size() != b.refs.size())
    return false;
  for (size_t i = 0; i < a.refs.size(); ++i) {
    const GpdWidthRef& x = a.refs[i];
    const GpdWidthRef& y = b.refs[i];
    if (x.entry != y.entry || x.record_offset != y.record_offset ||
        x.name_length != y.name_length || x.name != y.name || x.status != y.status)
      return false;
  }
  return true;
}

// Read only as far as each step asks, on a copy that holds only those bytes (so a read
// beyond them is caught), the references are those of the whole file.
void check_partial(const uint8_t* gpd, size_t size, const GpdWidthRefs& whole) {
  GpdWidthRefs part;
  size_t have = 0;
  int steps = 0;
  for (;;) {
    std::vector<uint8_t> prefix(gpd, gpd + have);
    size_t need = gpd_width_refs_partial(prefix.data(), have, size, &part);
    if (need == 0) break;
    if (need <= have || need > size || ++steps > 5) __builtin_trap();
    have = need;
  }
  if (!same_refs(part, whole)) __builtin_trap();
}

void check_refs(const uint8_t* gpd, size_t size) {
  GpdWidthRefs refs = gpd_width_refs(gpd, size);
  check_partial(gpd, size, refs);
  for (const GpdWidthRef& r : refs.refs) {
    if (r.entry < 0 || r.entry >= refs.entry_count) __builtin_trap();
    if (r.status != GpdRefStatus::kOk) {
      if (!r.name.empty()) __builtin_trap();
      continue;
    }
    if (r.name.size() != r.name_length || r.name.size() > kItemNameSize) __builtin_trap();
    if (size_t{r.record_offset} + 5 + r.name_length > size) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Exactly the file's bytes, so reading one past them is caught.
  std::vector<uint8_t> gpd(data + 1, data + size);
  check_refs(gpd.data(), gpd.size());

  testsupport::fresh_run(console);
  set_up_libraries();
  // The printer is read as an update's, and the compile is an update run's, or neither.
  startup_settings().update_run = (data[0] & 1) != 0;
  reader.updating = settings().update_run;
  console.answer = (data[0] & 2) != 0 ? kKeyEsc : kKeyEnter;
  win_open(kWinWork);
  add_vendor("Acme");
  add_printer("Jet", "G.GPD");

  filedata_record* tail = &filedata.records.emplace_back();
  txt_copy(tail->name, "G.GPD", sizeof tail->name);
  tail->item = find_source_item("G.GPD");
  filedata.filedata_list = tail;
  transfer.buffer = gpd;
  transfer.length = static_cast<uint32_t>(gpd.size());
  int added = link_gpd_wtablenames(tail, catalogue.current_vendor, catalogue.current_printer);

  // Each file once, every name a DOS file name, and the count those found in a library.
  int found = 0;
  std::vector<std::string> names;
  for (const filedata_record* r = filedata.filedata_list->next; r != nullptr; r = r->next) {
    if (std::memchr(r->name, 0, sizeof r->name) == nullptr) __builtin_trap();
    for (const std::string& n : names)
      if (n == r->name) __builtin_trap();
    names.emplace_back(r->name);
    if (r->item != nullptr) ++found;
  }
  if (added != found) __builtin_trap();
  filedata_list_free();
  return 0;
}
