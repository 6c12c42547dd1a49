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
#include "selection/marking.h"

ControlDocument control_document;

namespace {
[[maybe_unused]] const bool registered =
    state_register({"control document", control_document_free, nullptr});
}  // namespace

void control_record(char* line, const char* printer_name, const char* driver_file,
                    uint16_t number) {
  std::snprintf(line, kControlRecordSize + 1, "%-20.20s%-12.12s%04X\r\n", printer_name, driver_file,
                static_cast<unsigned>(number));
}

void control_document_free() {
  delete[] control_document.buffer;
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
  control_document.buffer = new char[control_document.capacity]();
  char* doc = control_document.buffer;
  size_t len = 0;
  control_record(doc, catalogue_settings.default_driver, kDefaultDriverFile, 0);
  len += kControlRecordSize;

  int drivers = 0;
  catalogue.current_vendor = catalogue.vendor_list;
  vendor_rec* v = find_vendor_with_attr(kAttrReverse);
  printer_rec* p = v != nullptr ? find_first_printer(v->number) : nullptr;
  // The reference total counts every printer the compile took, so the buffer holds them
  // all; the length is checked anyway before each line.
  while (v != nullptr && len <= limit) {
    for (; p != nullptr && len <= limit && p->vendor_number == v->number; p = p->next) {
      if (p->attr != kAttrReverse) continue;
      char name[2 * kCatNameMax + 2];
      if (p->profmsg != nullptr) {
        std::snprintf(name, sizeof name, "%s", p->profmsg);
      } else {
        std::snprintf(name, sizeof name, "%s %s", v->name, p->name);
      }
      control_record(doc + len, name, p->file_name, static_cast<uint16_t>(p->seq));
      len += kControlRecordSize;
      ++drivers;
      // Leaves the output position where the count stands: a debug dump starts there.
      scr_printf_at(count_row, count_col, "Drivers: %d ", drivers);
    }
    catalogue.current_vendor = v->next;
    v = find_vendor_with_attr(kAttrReverse);
    p = v != nullptr ? find_first_printer(v->number) : nullptr;
  }
  doc[len++] = static_cast<char>(kControlEndMark);
  control_document.size = static_cast<int>(len);

  if (run.debug_level == 50) {
    for (size_t i = 0; i < len; ++i)
      if (doc[i] != '\n') win_putc(static_cast<uint8_t>(doc[i]));
    win_printf("\n\tControl document size = %d bytes\n", control_document.size);
    key_wait(KeyWait::kAcknowledge);
  }
  catalogue.current_vendor = saved_vendor;
  catalogue.current_printer = saved_printer;
}
