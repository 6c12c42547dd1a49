// SPDX-License-Identifier: Apache-2.0
#include "selection/marking.h"

#include "catalogue/catalogue.h"

namespace {

void set_vendor_printers(const vendor_rec* vendor, bool on) {
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
    if (p->vendor_number == vendor->number) p->set_mark(on);
}

// Vendors are marked directly here, so one without printers is marked too, unlike in mark_vendor.
void set_everything(bool on) {
  for (vendor_rec* v = catalogue.vendor_list; v != nullptr; v = v->next) v->set_mark(on);
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) p->set_mark(on);
}

}  // namespace

void mark_all() {
  set_everything(true);
}

void unmark_all() {
  set_everything(false);
}

// Counts printers only; the marks on vendors do not add to it.
int16_t count_marked() {
  int16_t n = 0;
  for (const printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next)
    if (p->is_marked()) ++n;
  return n;
}

void mark_vendor() {
  vendor_rec* v = catalogue.current_vendor;
  if (v == nullptr) return;
  // The vendor is marked through its printers, so one without printers stays unmarked.
  for (printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) {
    if (p->vendor_number == v->number) {
      p->set_mark(true);
      v->set_mark(true);
    }
  }
}

void unmark_vendor() {
  vendor_rec* v = catalogue.current_vendor;
  if (v == nullptr) return;
  v->set_mark(false);
  set_vendor_printers(v, false);
}

// Both records must be set, or nothing is marked. Whether the printer belongs to the vendor is not
// checked, so the caller has to set a matching pair.
void mark_printer() {
  if (catalogue.current_printer == nullptr || catalogue.current_vendor == nullptr) return;
  catalogue.current_printer->set_mark(true);
  catalogue.current_vendor->set_mark(true);
}

void unmark_printer() {
  vendor_rec* v = catalogue.current_vendor;
  if (catalogue.current_printer == nullptr || v == nullptr) return;
  catalogue.current_printer->set_mark(false);
  // The vendor's mark is dropped first and set again if the loop finds another marked printer of
  // that vendor. With two marked, unmarking one keeps the vendor marked; unmarking the second
  // clears it.
  v->set_mark(false);
  for (const printer_rec* p = catalogue.printer_list; p != nullptr; p = p->next) {
    if (p->vendor_number == v->number && p->is_marked()) {
      v->set_mark(true);
      break;
    }
  }
}

// Also moves the current printer, which becomes null when the vendor has none; mark_printer and
// unmark_printer then do nothing.
printer_rec* find_first_printer(int16_t vendor_number) {
  printer_rec* p = catalogue.printer_list;
  while (p != nullptr && p->vendor_number != vendor_number) p = p->next;
  catalogue.current_printer = p;
  return p;
}

// The search begins with the current vendor itself and does not move it, so a caller must step on
// to find the next one.
vendor_rec* find_marked_vendor() {
  vendor_rec* v = catalogue.current_vendor;
  while (v != nullptr && !v->is_marked()) v = v->next;
  return v;
}
