// SPDX-License-Identifier: Apache-2.0
// Writing the destination library, as the screen shows it: header, index, control
// document, then every file of the file list in the install plan's order, with the
// progress lines and the drive's free space.
#pragma once
#include <chrono>
#include <cstdint>

#include "builder/install_plan.h"
#include "builder/library_file.h"
#include "pc/lock.h"

// The lock file of a destination directory while a run writes a library there.
constexpr char kWriterLockName[] = "ZRLLOCK@.$$$";

// The library being written and the free-space line shown while writing it.
struct FreeSpaceLine {
  int64_t bytes = 0;
  std::chrono::steady_clock::time_point asked;
  bool known = false;
  int width = 0;  // of the text last shown over the frame
  std::chrono::steady_clock::time_point clock_shown;
  // The line for `bytes`, kept while the figure stays the same.
  int64_t line_bytes = -1;
  char line[60] = {};
};
struct WriterState {
  // One run at a time writes in a destination directory: held from the existing-library
  // step, which may rename or delete what is there, to the rename (or the clean-up).
  pc::DosLock lock;
  LibraryFile file;  // open from its creation to the rename (or the clean-up)
  FreeSpaceLine free_line;
};
extern WriterState writer;

// Writes dstlib_path from filedata_list. A write error removes what was written and ends
// the run with the status of the part that failed (7-11, 16); the destination that cannot
// be created, or that another run is writing in, ends it with 6.
void create_install_library();

// Compiles the file list of the marked printers and, unless a file is missing, writes the
// destination library (menu option 3 and the install-all form).
void install_selected();
