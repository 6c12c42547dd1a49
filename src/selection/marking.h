// SPDX-License-Identifier: Apache-2.0
// Marks on the catalogue: a printer is marked when the user selected it, a vendor while
// one of its printers is. set_mark gives the record the attribute that shows its mark, so
// its name, printed from its attribute escape, shows it without any further drawing.
#pragma once
#include <cstdint>

struct vendor_rec;
struct printer_rec;

// Every vendor (those without printers included) and every printer.
void mark_all();
void unmark_all();
// Printers marked; those the file-list compiler dropped or found no file for count as
// unmarked.
int16_t count_marked();

// Act on current_vendor and all of its printers.
void mark_vendor();
void unmark_vendor();
// Act on current_printer and current_vendor.
void mark_printer();
void unmark_printer();

// The first printer of printer_list with that vendor number, or null; also stored in
// current_printer.
printer_rec* find_first_printer(int16_t vendor_number);
// The first marked vendor from current_vendor onward, or null.
vendor_rec* find_marked_vendor();
