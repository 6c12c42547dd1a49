// SPDX-License-Identifier: Apache-2.0
// The run settings: what the command line and the environment asked for, and how the run
// is going. One record for the whole process; every part of the installer reads it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/exit.h"

constexpr int kNameSize = 80;  // names and paths: 79 characters and the terminator

struct RunSettings {
  char ctlfile[kNameSize] = {};
  char srclib[81] = {};
  char dstlib[kNameSize] = {};
  char srcpath[kNameSize] = {};
  char dstpath[kNameSize] = {};
  char dstlib_path[kNameSize] = {};
  char ver[100] = {};
  int16_t ver_given = 0;
  char updctl[kNameSize] = {};
  char updlib[kNameSize] = {};
  char next_ctlfile[kNameSize] = {};
  int16_t install_all = 0;
  int16_t debug_level = 0;
  // An update run (an UPDATE library, parameter 8): that library is the source, and what
  // the update does not bring is taken from the installed library. Known once the control
  // files are read.
  bool update_run = false;
  ExitCode run_status = ExitCode::kNothingWritten;
  int16_t listing_mode = 0;
  char srclib_found[kNameSize] = {};
  // DRVSET_IF_CHANGED in a batch run: an installed library that is byte for byte what the
  // run would write is left as it is.
  bool keep_unchanged = false;
  // DRVSET_DRY_RUN: start-up and the file-list compile, then the plan on standard output;
  // nothing is written.
  bool dry_run = false;
  // The temporary image of an existing library as the screens name it; empty if none. The
  // image itself has no name (it goes when its stream is closed), so nothing of this name
  // is ever removed: it may be anyone's.
  char tmp_image[260] = {};
  // The library being written, while it has its temporary name (until it takes its own);
  // removed on every way out while not empty.
  char tmp_library[260] = {};
};

extern RunSettings run;

// The image once made, for the exit routine's message; forgotten once it is said.
void record_tmp_image(const char* shown_name);
void forget_tmp_image();
// The library under its temporary name. Recorded once it has that name, so that every way
// out removes it (a signal that allows no exit handler too: the host path is handed to the
// machine at once); forgotten once removed or renamed into place.
void record_tmp_library(const char* dos_name);
void forget_tmp_library();

// Whether a switch of the environment is on: "1" (unset, empty or "0" is off; any other
// value is on too, so a typo does not go unnoticed as off).
bool env_switch(const char* name);

// The level DEBUG asks for: unset or empty 0, 'Y'/'y' 1, else the upper-cased first byte.
int16_t debug_level_from(const char* value);

// The message buffer in which "NOT FOUND" lines are formatted: room for the label, the
// escapes and the longest name, so a name is never cut.
constexpr int kMessageSize = 128;
