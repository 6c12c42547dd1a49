// SPDX-License-Identifier: Apache-2.0
#include "base/outcome.h"

#include <cstdio>

#include "base/exit.h"
#include "base/settings.h"
#include "base/state.h"
#include "pc/machine.h"

// Holds the run's outcome record and words it as one closing line. Other parts set the fields as
// the run goes; outcome_line only reads them, together with the exit status. It settles the
// special endings first (dry run, up to date, listing), then takes an empty library name as
// nothing written, and otherwise builds the line for a written library. Failures get their words
// from meaning, and meaning_with_error adds the error text where it is not already there.
RunOutcome outcome;

namespace {

// The bool exists only so that its initialiser registers the reset before main. No close function
// is given, as the record holds no stream.
[[maybe_unused]] const bool registered = state_register({[] { outcome = RunOutcome{}; }, nullptr});

// Only exactly 1 takes the singular, so zero reads "0 files".
std::string count_of(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Bytes as a reader takes them in at a glance: MB and KB of 1,000.
std::string size_text(int64_t bytes) {
  // 32 bytes are enough for any int64_t: the largest, about 9.2e18, prints as 13 digits, a decimal
  // and " MB".
  char text[32];
  // 999 gives "999 bytes", 1,000 gives "1.0 KB" and 3,200,000 gives "3.2 MB".
  if (bytes >= 1000000) {
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  } else if (bytes >= 1000) {
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(bytes) / 1e3);
  } else {
    std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
  }
  return text;
}

// What a status other than 32 says went wrong, or why nothing was written.
std::string meaning(int status) {
  // The cast is valid for any int, as ExitCode has int as its fixed underlying type. A status with
  // no case here, such as one from a signal, drops out of the switch to the lines below it.
  switch (static_cast<ExitCode>(status)) {
    case ExitCode::kNothingWritten:
      return "the run ended without installing";
    case ExitCode::kMissingFiles:
      // Two causes share this status. The image is looked at first, so with both set the missing
      // files go unmentioned.
      if (outcome.no_image_room) return "no room for the temporary image of the existing library";
      {
        std::string said =
            count_of(outcome.missing_files, "driver file", "driver files") + " missing";
        // The colon stands before the first name only and commas follow, as in "2 driver files
        // missing: A.GPD, B.WID". With no names recorded the count stands alone.
        const char* between = ": ";
        for (const std::string& name : outcome.missing_names) {
          said += between + name;
          between = ", ";
        }
        return said;
      }
    case ExitCode::kUsage:
      return "the command line, a control file or the selection is wrong";
    case ExitCode::kCtrlCAtPause:
      return "Ctrl-C at the pause";
    case ExitCode::kEscAtDiskPrompt:
      return "ESC at a disk prompt";
    case ExitCode::kSourceNotOpened:
      return "the source library cannot be opened";
    case ExitCode::kNoSuchVolume:
      return "a volume of the source library is not there";
    case ExitCode::kCannotCreate:
      // One status again covers two causes, and only the record tells them apart.
      if (outcome.too_large) return "too many files or bytes for one library";
      return "the destination cannot be created or is in use";
    case ExitCode::kHeaderWrite:
    case ExitCode::kDocumentItemWrite:
    case ExitCode::kIndexItemWrite:
    case ExitCode::kDocumentWrite:
    case ExitCode::kDriverFileWrite:
    case ExitCode::kLastFileWrite:
      // The words are the host's: a full disk only when it said so.
      if (outcome.disk_full)
        return "the disk filled up (" + outcome.error + "); the previous library is as it was";
      // Six statuses share these words, so the number is kept to show which part failed: status 9
      // with an error reads "(status 9: Input/output error)", without one "(status 9)".
      return "writing the library failed (status " + std::to_string(status) +
             (outcome.error.empty() ? "" : ": " + outcome.error) +
             "); the previous library is as it was";
    case ExitCode::kInstalledNotRead:
      return "the installed library cannot be read, or no image of it made; it is as it was";
    case ExitCode::kListingNotWritten:
      return "the listing's report cannot be written";
    case ExitCode::kCommandErrors:
      return "control-file command errors";
    case ExitCode::kOutOfMemory:
      return "out of memory";
    case ExitCode::kTerminalUnusable:
      return "the terminal cannot show the screens";
    case ExitCode::kBadResponseFile:
      return "the response file or DRVSET_CLOCK cannot be read";
    case ExitCode::kNoKeyLeft:
      return "a question needed an answer and no key was left";
    case ExitCode::kAssertion:
      return "an internal check of the window routines failed";
    // These statuses are not failures. outcome_line words them itself where they are expected;
    // anywhere else they come out as a plain "status N".
    case ExitCode::kPlanWouldWrite:
    case ExitCode::kPlanCannotInstall:
    case ExitCode::kLibraryWritten:
      break;
  }
  // By the shell's convention a status above 128 is 128 plus the signal number, so 130 reads
  // "ended by signal 2".
  if (status > 128) return "ended by signal " + std::to_string(status - 128);
  return "status " + std::to_string(status);
}

// With the host's words for the failure when a file could not be read or written, unless
// the meaning names them already.
std::string meaning_with_error(int status) {
  std::string m = meaning(status);
  // The record's own error wins; the machine's text is asked for only when the record has none.
  const std::string& error = !outcome.error.empty() ? outcome.error : pc::failure_text();
  // The disk-full and write-failure words already hold outcome.error, and the search keeps it from
  // being said twice.
  if (!error.empty() && m.find(error) == std::string::npos) m += " (" + error + ")";
  return m;
}

}  // namespace

std::string outcome_line(int status) {
  // Tested before everything else, so that status 0 in a dry run gets the dry-run words and not
  // those for an ordinary run.
  if (settings().dry_run) {
    switch (static_cast<ExitCode>(status)) {
      case ExitCode::kNothingWritten:
        return "drvset: dry run: a run would leave the library as it is";
      case ExitCode::kPlanWouldWrite:
        return "drvset: dry run: a run would write the library";
      case ExitCode::kPlanCannotInstall:
        return "drvset: dry run: a run would install nothing";
      default:
        return "drvset: dry run: " + meaning_with_error(status);
    }
  }
  // kUpToDate and kNothingWritten are both 0, so the status cannot tell them apart; the recorded
  // name does.
  if (!outcome.up_to_date.empty() && status == static_cast<int>(ExitCode::kUpToDate))
    return "drvset: already up to date: " + outcome.up_to_date;
  // A listing that ends with any status other than these two goes on to the general wording below.
  const bool listing = !outcome.listing.empty();
  if (listing && status == static_cast<int>(ExitCode::kNothingWritten))
    return "drvset: listing written: " + outcome.listing + " (" +
           count_of(outcome.listing_errors, "error", "errors") + " counted)";
  if (listing && status == static_cast<int>(ExitCode::kListingNotWritten))
    return "drvset: listing not written: " + outcome.listing + " cannot be written";
  // From here on a library was written, and whatever follows is appended to that statement, even
  // when the status is a failure.
  if (outcome.library.empty()) return "drvset: nothing written: " + meaning_with_error(status);
  std::string written = "drvset: library written: " + outcome.library + " (" +
                        count_of(outcome.printers, "printer", "printers") + ", " +
                        count_of(outcome.files, "file", "files") + ", " + size_text(outcome.bytes) +
                        ")";
  // No installed printer goes without a word.
  auto named = [](const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
  };
  if (!outcome.removed.empty())
    written += "; " + count_of(static_cast<long>(outcome.removed.size()), "printer", "printers") +
               " removed: " + named(outcome.removed);
  // The noun is left out when the removed part has just said it: "; 1 printer removed: A; 2 added:
  // B, C". With none removed it reads "; 2 printers added: B, C".
  if (!outcome.added.empty())
    written += "; " +
               (outcome.removed.empty()
                    ? count_of(static_cast<long>(outcome.added.size()), "printer", "printers")
                    : std::to_string(outcome.added.size())) +
               " added: " + named(outcome.added);
  if (!outcome.warning.empty()) written += "; but " + outcome.warning;
  // A run that went on after writing it (the menu, more keys) ended some other way.
  if (status != static_cast<int>(ExitCode::kLibraryWritten))
    written += "; then the run ended: " + meaning_with_error(status);
  return written;
}

// Only the function is handed over, so the line is worded from the record as it stands when the
// machine calls it.
void outcome_line_at_exit() {
  pc::set_outcome_writer(outcome_line);
}
