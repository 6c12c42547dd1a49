// SPDX-License-Identifier: Apache-2.0
// Printers marked by name from a file (DRVSET_SELECT), for installs that recorded keystrokes
// cannot repeat once a catalogue changes: one printer a line, "vendor<TAB>printer" as the
// pick lists show them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One line that names a printer.
struct NamedPrinter {
  long line = 0;         // 1 for the file's first line
  std::string vendor;    // trailing blanks dropped
  std::string printer;   // trailing blanks dropped; empty when the line has no TAB
  bool has_tab = false;  // the line separates the two names with a TAB
};

// The lines of a selection file, any bytes: blank lines and lines that begin with '#' are
// skipped; a line ends at LF (a CR before it is a trailing blank).
std::vector<NamedPrinter> parse_named_printers(const uint8_t* bytes, size_t size);

// Marks every printer each entry names, as F7 marks one in the pick lists (a printer named
// twice stays marked). Names compare with ASCII letter case ignored, as the control file
// spells them or as a UTF-8 terminal shows them. Returns the entries that name none.
std::vector<NamedPrinter> mark_named_printers(const std::vector<NamedPrinter>& names);

// What the screen says of an entry that names no printer: its line number and names
// ("line 3: "Acme" "Nope""), bytes that window output would act on shown as '?'.
std::string unmatched_on_screen(const NamedPrinter& entry);

// The file DRVSET_SELECT names; null when the variable is unset or empty.
const char* selection_file();

// Marks the printers the file names. A file that cannot be read, and lines that name no
// printer, are shown (and said on standard error) and end the run with 1 before anything
// is written.
void select_from_file();
