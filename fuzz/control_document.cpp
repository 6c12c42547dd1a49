// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as the control document of an installed library: the line walk over
// exactly those bytes, then the whole merge of a library that holds them, against a small
// catalogue. The first byte chooses the merge mode (bit 0) and whether the document's
// index item claims more bytes than the file has (bit 1).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/windows.h"
#include "builder/merge.h"
#include "catalogue/catalogue.h"
#include "library/format.h"
#include "library/index.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/window.h"
#include "support/answering_console.h"
#include "support/fresh_run.h"

namespace {

using AnsweringConsole = testsupport::AnsweringConsole;

AnsweringConsole console;

const std::string& work_dir() {
  return testsupport::work_dir("fuzz_doc");
}

void printer(const char* vendor, const char* name, const char* profmsg) {
  add_vendor(vendor);
  if (profmsg != nullptr)
    std::snprintf(catalogue.pending_profmsg, kCatProfmsgMax + 1, "%s", profmsg);
  add_printer(name, "X.GPD");
  apply_printer_options();
}

void check_walk(const uint8_t* data, size_t size) {
  // Exactly the bytes given, so reading one past them is caught.
  std::vector<uint8_t> bytes(data, data + size);
  DocumentLine line;
  size_t at = 0;
  for (;;) {
    size_t before = at;
    if (!next_document_line(bytes.data(), bytes.size(), &at, &line)) break;
    if (at <= before || at > bytes.size()) __builtin_trap();
    if (std::strlen(line.name) > kControlNameWidth || std::strlen(line.driver) > kControlFileWidth)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  check_walk(data + 1, size - 1);

  LibraryMember doc;
  doc.name = kControlDocumentName;
  doc.data.assign(data + 1, data + size);
  std::vector<uint8_t> image = library_image({doc});
  if (flags & 2) put_swapped32(image.data() + kFlibHeaderSize + 16, 0xFFFFFF00u | flags);
  const std::string path = work_dir() + "LIB.ZRL";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(image.data(), 1, image.size(), f);
  std::fclose(f);

  testsupport::fresh_run(console);
  std::snprintf(startup_settings().dstlib_path, sizeof startup_settings().dstlib_path, "%s",
                path.c_str());
  printer("Acme", "Laser 1", nullptr);
  printer("Acme", "Laser 2", "Acme wide carriage model 24");
  printer("Zeta", "Z1", nullptr);
  printer("Brightline", "Jet", "BL jet");
  win_open(kWinDialog);

  const int mode = (flags & 1) ? kMergeMark : kMergeLog;
  merge_existing_library(mode);

  for (const printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) {
    const bool marked = p->is_marked();
    if (p->mark() != PrinterMark::kNone && !marked) __builtin_trap();
    if (p->attr != (marked ? kAttrReverse : kAttrNormal)) __builtin_trap();
    if (marked && (mode != kMergeMark || p->logged != 1)) __builtin_trap();
    if (p->logged == 1) {
      const vendor_rec* v = catalogue.vendor_list;
      while (v != nullptr && v->number != p->vendor_number) v = v->next;
      if (v == nullptr || v->logged != 1 || (marked && !v->is_marked())) __builtin_trap();
    }
  }
  discard_old_library_index();
  old_document_free();
  return 0;
}
