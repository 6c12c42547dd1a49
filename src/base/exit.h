// SPDX-License-Identifier: Apache-2.0
// The ways a run ends: its exit codes, the one routine that ends it, and the exit routine
// that every way out passes through.
#pragma once

#include <string>

#include "pc/machine.h"

// What the exit status tells the calling batch file.
enum class ExitCode : int {
  kNothingWritten = 0,      // normal end with nothing written; the end of a listing
  kUsage = 1,               // the usage screen; a control file not found
  kCtrlCAtPause = 2,        // Ctrl-C at the PAUSE prompt
  kEscAtDiskPrompt = 3,     // ESC at a disk prompt
  kSourceNotOpened = 4,     // the source library cannot be opened
  kNoSuchVolume = 5,        // a volume of the source library that does not exist
  kCannotCreate = 6,        // the destination library cannot be created
  kHeaderWrite = 7,         // write failures of the destination library, by part:
  kDocumentItemWrite = 8,   //   the control document's index item
  kIndexItemWrite = 9,      //   an index item
  kDocumentWrite = 10,      //   the control document
  kDriverFileWrite = 11,    //   a driver file (or one the source could not give whole)
  kMissingFiles = 12,       // a batch run: nothing written, driver files in no library
  kListingNotWritten = 13,  // the listing's report cannot be created or written
  kCommandErrors = 14,      // control-file command errors
  kOutOfMemory = 15,        // memory, or a stream buffer, exhausted
  kLastFileWrite = 16,      // the last driver file, or the disk filled up
  kInstalledNotRead = 17,   // the installed library cannot be read, or its image made
  kLibraryWritten = 32,     // a destination library was written
  kUpToDate = 0,            // the installed library was already what the run would write
  // A dry run: a run would write the library; a run would write none, as the install
  // cannot go ahead (a file missing, nothing selected, more than one library can hold).
  kPlanWouldWrite = 40,
  kPlanCannotInstall = 41,
  kTerminalUnusable = pc::kExitTerminalUnusable,  // the terminal cannot show the screens
  kBadResponseFile = pc::kExitBadResponseFile,    // response file or clock setting unreadable
  kNoKeyLeft = pc::kExitNoKeyLeft,                // a decision was needed and no key was left
  kAssertion = pc::kExitAssertion,                // the screen library's assertion failed
};
// The machine ends a run that runs out of memory by itself, with the same code.
static_assert(static_cast<int>(ExitCode::kOutOfMemory) == pc::kExitOutOfMemory);

// Ends the run with code. The reason, when given, is what standard error says after the
// terminal is restored (escape bytes left out); showing it on the screen is the caller's.
// An error that comes without one (out of memory, a volume that does not exist) gets a
// line of its own.
[[noreturn]] void end_run(ExitCode code, const char* reason = nullptr);

// The fatal "NOT FOUND" sequence: the bright label and the name in reverse video in the
// current window, then detail (a line of its own, when given), the beep and a key wait
// that says so; the hardware cursor goes to row 23, column 1 and the run ends with code.
[[noreturn]] void end_run_not_found(const char* label, const char* name, ExitCode code,
                                    const char* detail = nullptr);

// The same for a file that is there but cannot be looked at or read (an I/O error, a
// directory where the file must be): the label and the name, then the host's words for
// error on a line of their own, also on standard error and in a batch run's outcome line.
[[noreturn]] void end_run_unreadable(const char* label, const char* name, int error, ExitCode code);
// The same with the reason in words of the installer's own (a file cut short).
[[noreturn]] void end_run_unreadable(const char* label, const char* name, const std::string& why,
                                     ExitCode code);

// The exit routine, registered once the screen is the installer's: removes the keyboard
// hook, clears the screen, closes every stream and deletes this run's temporary files.
void exit_cleanup();
