// SPDX-License-Identifier: Apache-2.0
// The last line of a batch run: each way a run ends in its own words, and what was written
// said before anything that went wrong after it.
#include <gtest/gtest.h>

#include <string>

#include "base/exit.h"
#include "base/outcome.h"
#include "base/settings.h"
#include "base/state.h"

namespace {

class Outcome : public ::testing::Test {
 protected:
  void SetUp() override { reset_run_state(); }
  void TearDown() override { reset_run_state(); }
};

TEST_F(Outcome, EachEndInItsOwnWords) {
  struct Case {
    int status;
    void (*prepare)();
    std::string line;
  } cases[] = {
      {32,
       [] {
         outcome.library = "dest/X.ZRL";
         outcome.printers = 10;
         outcome.files = 17;
         outcome.bytes = 3'240'000;
       },
       "drvset: library written: dest/X.ZRL (10 printers, 17 files, 3.2 MB)"},
      {32,
       [] {
         outcome.library = "X.ZRL";
         outcome.printers = 1;
         outcome.files = 1;
         outcome.bytes = 999;
       },
       "drvset: library written: X.ZRL (1 printer, 1 file, 999 bytes)"},
      // Keys that go on after the library is written can still run out.
      {99,
       [] {
         outcome.library = "X.ZRL";
         outcome.printers = 2;
         outcome.files = 3;
         outcome.bytes = 41'200;
       },
       "drvset: library written: X.ZRL (2 printers, 3 files, 41.2 KB); then the run ended: a "
       "question needed an answer and no key was left"},
      {12, [] { outcome.missing_files = 2; }, "drvset: nothing written: 2 driver files missing"},
      {12, [] { outcome.missing_files = 1; }, "drvset: nothing written: 1 driver file missing"},
      {12, [] { outcome.no_image_room = true; },
       "drvset: nothing written: no room for the temporary image of the existing library"},
      {6, [] { outcome.too_large = true; },
       "drvset: nothing written: too many files or bytes for one library"},
      {6, nullptr, "drvset: nothing written: the destination cannot be created or is in use"},
      {0, [] { outcome.listing = "REPORT.TXT"; },
       "drvset: listing written: REPORT.TXT (0 errors counted)"},
      {0,
       [] {
         outcome.listing = "R.TXT";
         outcome.listing_errors = 1;
       },
       "drvset: listing written: R.TXT (1 error counted)"},
      {13, [] { outcome.listing = "/dev/full"; },
       "drvset: listing not written: /dev/full cannot be written"},
      // A failed write names the host's error; only a full disk is said to be one.
      {16,
       [] {
         outcome.error = "Input/output error";
         outcome.disk_full = false;
       },
       "drvset: nothing written: writing the library failed (status 16: Input/output error); "
       "the previous library is as it was"},
      {16,
       [] {
         outcome.error = "No space left on device";
         outcome.disk_full = true;
       },
       "drvset: nothing written: the disk filled up (No space left on device); the previous "
       "library is as it was"},
      {11, [] { outcome.error = "The library ends before the file does"; },
       "drvset: nothing written: writing the library failed (status 11: The library ends "
       "before the file does); the previous library is as it was"},
      {4, [] { outcome.error = "Input/output error"; },
       "drvset: nothing written: the source library cannot be opened (Input/output error)"},
      {17, [] { outcome.error = "Input/output error"; },
       "drvset: nothing written: the installed library cannot be read, or no image of it made; "
       "it is as it was (Input/output error)"},
      // A step after the library took its name that did not go as asked.
      {32,
       [] {
         outcome.library = "X.ZRL";
         outcome.printers = 1;
         outcome.files = 1;
         outcome.bytes = 999;
         outcome.warning = "the old .BAK library X.BAK could not be deleted: Is a directory";
       },
       "drvset: library written: X.ZRL (1 printer, 1 file, 999 bytes); but the old .BAK "
       "library X.BAK could not be deleted: Is a directory"},
      {0, nullptr, "drvset: nothing written: the run ended without installing"},
      {5, nullptr, "drvset: nothing written: a volume of the source library is not there"},
      {143, nullptr, "drvset: nothing written: ended by signal 15"},
      {0, [] { outcome.up_to_date = "dest/X.ZRL"; }, "drvset: already up to date: dest/X.ZRL"},
      // Only a run that ends with 0 left it as it was: one that failed later says so.
      {99, [] { outcome.up_to_date = "dest/X.ZRL"; },
       "drvset: nothing written: a question needed an answer and no key was left"},
      {0, [] { startup_settings().dry_run = true; },
       "drvset: dry run: a run would leave the library as it is"},
      {40, [] { startup_settings().dry_run = true; },
       "drvset: dry run: a run would write the library"},
      {41, [] { startup_settings().dry_run = true; },
       "drvset: dry run: a run would install nothing"},
      {1, [] { startup_settings().dry_run = true; },
       "drvset: dry run: the command line, a control file or the selection is wrong"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    outcome = RunOutcome{};
    startup_settings().dry_run = false;
    if (c.prepare) c.prepare();
    EXPECT_EQ(outcome_line(c.status), c.line);
  }
}

// Every status of the table has words of its own, never the bare number.
TEST_F(Outcome, EveryStatusOfTheTableIsWorded) {
  for (int status : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 96, 97, 98, 99}) {
    SCOPED_TRACE(status);
    const std::string line = outcome_line(status);
    EXPECT_EQ(line.rfind("drvset: nothing written: ", 0), 0u) << line;
    EXPECT_NE(line, "drvset: nothing written: status " + std::to_string(status));
  }
}

}  // namespace
