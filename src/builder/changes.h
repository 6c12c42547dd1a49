// SPDX-License-Identifier: Apache-2.0
// What an install does to the printers of the installed library: which of them the new
// library leaves out and which it adds, so that no printer goes without a word. The
// installed printers are those the run found in the library's control document at start-up
// (or, once the run has written a library, those it wrote); the new library's are the
// marked printers of marked vendors, as its control document lists them.
#pragma once
#include <string>
#include <vector>

struct ChangedPrinter {
  // As the catalogue spells them (CP437). A record of the installed library that names no
  // printer of the catalogue has no vendor: `printer` is then the name the record holds.
  std::string vendor;
  std::string printer;
  std::string file;  // the driver file
};

struct PrinterChanges {
  // A library was installed when the run started (or this run has written one since).
  bool installed = false;
  // Its printers are known: false when its index or control document could not be read.
  bool known = true;
  // In catalogue order; the records no printer stands for come last, in document order.
  std::vector<ChangedPrinter> removed;
  // Against no installed library, every printer is added.
  std::vector<ChangedPrinter> added;
};

// The printers the new library holds against the installed library's. Against no
// installed library every printer is added, listed only when `list_against_none`.
PrinterChanges printer_changes(bool list_against_none = true);

// A library of the marked printers has replaced the installed one: later installs of the
// run are weighed against it.
void printers_now_installed();

// Shows in the current window (so in a batch run's log) each printer an install leaves out
// of the installed library and each it adds; nothing against no library, or one whose
// printers are not known (its merge said so).
void show_printer_changes(const PrinterChanges& changes);

// A printer as the outcome line and the window name it: "Vendor" "Printer", or a record
// that names no printer of the catalogue as "Name" (not in the catalogue). In the user's
// encoding when `for_user`, else as the window shows it.
std::string printer_words(const ChangedPrinter& p, bool for_user);
