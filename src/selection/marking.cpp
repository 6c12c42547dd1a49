// SPDX-License-Identifier: Apache-2.0
#include "selection/marking.h"

#include "catalogue/catalogue.h"
#include "screen/output.h"

namespace {

void set_vendor_printers(const vendor_rec* vendor, uint8_t attr) {
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
    if (p->vendor_number == vendor->number) p->attr = attr;
}

void set_everything(uint8_t attr) {
  for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next) v->attr = attr;
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) p->attr = attr;
}

}  // namespace

void mark_all() {
  set_everything(kAttrReverse);
}

void unmark_all() {
  set_everything(kAttrNormal);
}

int16_t count_marked() {
  int16_t n = 0;
  for (const printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
    if (p->attr == kAttrReverse) ++n;
  return n;
}

void mark_vendor() {
  vendor_rec* v = catalogue.current_vendor;
  if (v == nullptr) return;
  // The vendor is marked through its printers, so one without printers stays unmarked.
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) {
    if (p->vendor_number == v->number) {
      p->attr = kAttrReverse;
      v->attr = kAttrReverse;
    }
  }
}

void unmark_vendor() {
  vendor_rec* v = catalogue.current_vendor;
  if (v == nullptr) return;
  v->attr = kAttrNormal;
  set_vendor_printers(v, kAttrNormal);
}

void mark_printer() {
  if (catalogue.current_printer == nullptr || catalogue.current_vendor == nullptr) return;
  catalogue.current_printer->attr = kAttrReverse;
  catalogue.current_vendor->attr = kAttrReverse;
}

void unmark_printer() {
  vendor_rec* v = catalogue.current_vendor;
  if (catalogue.current_printer == nullptr || v == nullptr) return;
  catalogue.current_printer->attr = kAttrNormal;
  v->attr = kAttrNormal;
  for (const printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) {
    if (p->vendor_number == v->number && p->attr == kAttrReverse) {
      v->attr = kAttrReverse;
      break;
    }
  }
}

printer_rec* find_first_printer(int16_t vendor_number) {
  printer_rec* p = catalogue.printer_list;
  while (p != nullptr && p->vendor_number != vendor_number) p = p->next;
  catalogue.current_printer = p;
  return p;
}

vendor_rec* find_vendor_with_attr(uint8_t attr) {
  vendor_rec* v = catalogue.current_vendor;
  while (v != nullptr && v->attr != attr) v = v->next;
  return v;
}
