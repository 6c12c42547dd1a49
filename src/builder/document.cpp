// SPDX-License-Identifier: Apache-2.0
#include "builder/document.h"

#include <cstdio>
#include <cstring>

#include "base/prompt.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "builder/filelist.h"
#include "catalogue/catalogue.h"
#include "screen/output.h"
#include "screen/util.h"
#include "selection/marking.h"

ControlDocument control_document;

namespace {
[[maybe_unused]] const bool registered = state_register({control_document_free, nullptr});
}  // namespace

namespace {

// The text cut to the width, padded with blanks.
char* put_field(char* at, const char* text, size_t width) {
  const size_t n = strnlen(text, width);
  std::memcpy(at, text, n);
  std::memset(at + n, ' ', width - n);
  return at + width;
}

}  // namespace

// "%-20.20s%-12.12s%04X\r\n", composed rather than formatted: there is one for every
// printer installed.
void control_record(char* line, const char* printer_name, const char* driver_file,
                    uint16_t number) {
  static const char kHex[] = "0123456789ABCDEF";
  char* at = put_field(line, printer_name, kControlNameWidth);
  at = put_field(at, driver_file, kControlFileWidth);
  for (int shift = 12; shift >= 0; shift -= 4) *at++ = kHex[(number >> shift) & 0xF];
  *at++ = '\r';
  *at++ = '\n';
  *at = 0;
}

void control_document_free() {
  control_document = ControlDocument{};
}

void build_control_document() {
  vendor_rec* saved_vendor = catalogue.current_vendor;
  printer_rec* saved_printer = catalogue.current_printer;
  win_printf("Creating library control document.\n");
  const int count_row = cur_row(), count_col = cur_col();

  control_document_free();
  const size_t limit = static_cast<size_t>(filedata.reference_total) * kControlRecordSize;
  control_document.capacity = limit + 100;
  control_document.buffer = std::make_unique<char[]>(control_document.capacity);
  char* doc = control_document.buffer.get();
  size_t len = 0;
  control_record(doc, catalogue_settings.default_driver, kDefaultDriverFile, 0);
  len += kControlRecordSize;

  int drivers = 0;
  catalogue.current_vendor = catalogue.vendor_list;
  vendor_rec* v = find_marked_vendor();
  printer_rec* p = v != nullptr ? find_first_printer(v->number) : nullptr;
  // The reference total counts every printer the compile took, so the buffer holds them
  // all; the length is checked anyway before each line.
  while (v != nullptr && len <= limit) {
    for (; p != nullptr && len <= limit && p->vendor_number == v->number; p = p->next) {
      if (!p->is_marked()) continue;
      // The record takes the name's first 20 characters only.
      char name[kControlNameWidth + 1];
      if (p->profmsg != nullptr) {
        txt_copy(name, p->profmsg, sizeof name);
      } else {
        size_t n = strnlen(v->name, kControlNameWidth);
        std::memcpy(name, v->name, n);
        if (n < kControlNameWidth) name[n++] = ' ';
        txt_copy(name + n, p->name, static_cast<int>(sizeof name - n));
      }
      control_record(doc + len, name, p->file_name, static_cast<uint16_t>(p->seq));
      len += kControlRecordSize;
      ++drivers;
    }
    catalogue.current_vendor = v->next;
    v = find_marked_vendor();
    p = v != nullptr ? find_first_printer(v->number) : nullptr;
  }
  // Drawn once, final: each figure would cover the one before it, and nothing shows the
  // screen while the document is built.
  // scr_printf_at leaves the output position where the count stands: a debug dump starts
  // there.
  if (drivers > 0) scr_printf_at(count_row, count_col, "Drivers: %d ", drivers);
  doc[len++] = static_cast<char>(kControlEndMark);
  control_document.size = static_cast<int>(len);

  if (settings().debug_level == 50) {
    for (size_t i = 0; i < len; ++i)
      if (doc[i] != '\n') win_putc(static_cast<uint8_t>(doc[i]));
    win_printf("\n\tControl document size = %d bytes\n", control_document.size);
    win_printf("Press any key to continue.\n");
    key_wait(KeyWait::kAcknowledge);
  }
  catalogue.current_vendor = saved_vendor;
  catalogue.current_printer = saved_printer;
}
