// SPDX-License-Identifier: Apache-2.0
#include "base/progress.h"

#include "base/state.h"
#include "pc/machine.h"
#include "screen/util.h"

// Keeps the names the way out needs for clearing up. The library's name is held both here and by
// the machine, so the two must be set and cleared together.
RunProgress progress;

namespace {
[[maybe_unused]] const bool registered =
    state_register({[] {
                      // Clearing the record alone would leave the machine holding the old
                      // library's path.
                      progress = RunProgress{};
                      pc::temp_file_forget(pc::TempFile::kLibrary);
                    },
                    nullptr});
}  // namespace

void record_tmp_image(const char* shown_name) {
  txt_copy(progress.tmp_image, shown_name, sizeof progress.tmp_image);
}

void forget_tmp_image() {
  progress.tmp_image[0] = 0;
}

void record_tmp_library(const char* dos_name) {
  txt_copy(progress.tmp_library, dos_name, sizeof progress.tmp_library);
  // Passes the record's copy, so the copy must come first.
  pc::temp_file_record(pc::TempFile::kLibrary, progress.tmp_library);
}

void forget_tmp_library() {
  progress.tmp_library[0] = 0;
  pc::temp_file_forget(pc::TempFile::kLibrary);
}
