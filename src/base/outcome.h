// SPDX-License-Identifier: Apache-2.0
// How the run ends: the status it ends with when nothing ends it sooner, and what it came to,
// for the last line of a batch run, which an administrator reads after the fact. The areas
// that know (the reader, the writer, the file list, the listing) fill in the record;
// outcome_line words it from the exit status.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/exit.h"

struct RunOutcome {
  // The status the run ends with when nothing ends it sooner (after the last control file,
  // at the end of the menu or of the install-all form): command errors (the reader), a
  // library written, or in a batch run an install that could not go ahead (the writer, the
  // image).
  ExitCode status = ExitCode::kNothingWritten;
  // The library written: its name as the run wrote it, its printers, files and bytes.
  std::string library;
  int printers = 0;
  int files = 0;
  int64_t bytes = 0;
  // The printers of the library it replaced that it left out, and those it added, each as
  // the outcome line names it.
  std::vector<std::string> removed, added;
  // The installed library, left as it was since it already held byte for byte what the
  // run would have written (DRVSET_IF_CHANGED).
  std::string up_to_date;
  // The last install blocked by driver files in no library: how many there were, and
  // their names in the order the compile met them.
  int missing_files = 0;
  std::vector<std::string> missing_names;
  // The last install was blocked as update mode's temporary image could not be prepared.
  bool no_image_room = false;
  // The last install held more files or bytes than one library can.
  bool too_large = false;
  // Why the run failed, in the host's words ("Input/output error"), when a file could not
  // be read or written; whether that was a full disk (or a quota).
  std::string error;
  bool disk_full = false;
  // A step after the library was written that did not go as asked (the old .BAK left).
  std::string warning;
  // The listing form's report and the errors its summary counts.
  std::string listing;
  int listing_errors = 0;
};
extern RunOutcome outcome;

// "drvset: library written: dest/X.ZRL (10 printers, 17 files, 3.2 MB)", "drvset: nothing
// written: 2 driver files missing: A.GPD, B.WID", "drvset: already up to date: dest/X.ZRL",
// "drvset: dry run: a run would write the library": the run's end in one line, saying what its exit
// status means. Every way a batch run ends is worded here.
std::string outcome_line(int status);

// Has the machine write that line at the end of every run without a terminal.
void outcome_line_at_exit();
