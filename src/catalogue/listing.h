// SPDX-License-Identifier: Apache-2.0
// The listing form: the control files read as for an installation, then every printer entry
// written to a report file with what would go wrong in the library control document or on
// screen, and a summary. The same text is shown in window 8 while it is written.
#pragma once
#include <cstdint>

#include "catalogue/catalogue.h"

constexpr int kListfileMax = 80;  // characters a report file name may have
constexpr int kListingRule = 59;  // width of the separator and the closing rule

extern const char kDefaultListfile[];  // "DRVSDATA.TXT"
extern const char kMissingInfoText[];  // what stands in for an info message nobody defined

struct ListingState {
  char listfile[kListfileMax + 1] = "DRVSDATA.TXT";
  // Counted afresh for each report.
  int profile_errors = 0;
  int missing_messages = 0;
  int duplicate_messages = 0;
  int command_errors = 0;  // lines of the control files that no command accepts
  // Stands in for every info message a printer names but no control file defines. Made at
  // the first report and kept, so its use count runs on for the whole process.
  InfoMessagePtr placeholder;
};

extern ListingState listing;

// Start afresh, placeholder included (tests).
void listing_reset();

// The listing form after start-up has seen the switch: reads the control file named by
// progress.ctlfile and every file chained from it, writes the report and ends the process with
// status 0 (status 1 when a control file is missing, 13 when the report cannot be created
// or written). param3 is the report file, or null
// for the default. A name longer than kListfileMax is refused rather than cut, since a cut
// name could replace some other file: the report is then not written, as when the file
// cannot be created.
[[noreturn]] void run_listing(int argc, const char* param2, const char* param3);

// Writes the report of the catalogue to listfile (DOS text mode) and shows it in window 8,
// pausing between vendors when a key is typed; returns after the user's last key, false
// when the report could not be created or written whole (a part written is removed).
bool write_listing(const char* listfile);

// The entry start-up calls when parameter 2 is -L: listfile null when not given.
[[noreturn]] void listing_form(int argc, const char* param2, const char* listfile);
