// SPDX-License-Identifier: Apache-2.0
// How the run is going: which control file the loading is at, where the source library was
// found, and what the run has made that the way out must clear up. What the command line
// asked for is base/settings.h; how the run ends, base/outcome.h.
#pragma once

#include "base/settings.h"

struct RunProgress {
  // The control file being read: the one the command line names, then each one the chain
  // moves on to (the last read, once they all are). A .CONTROL_FILE's name for the next.
  char ctlfile[kNameSize] = {};
  char next_ctlfile[kNameSize] = {};
  // The version the title line shows: the command line's, else the control file's .VERSION.
  char ver[100] = {};
  // The source library's file as found (the volume mounted, of one in several).
  char srclib_found[kNameSize] = {};
  // The temporary image of an existing library as the screens name it; empty if none. The
  // image itself has no name (it goes when its stream is closed), so nothing of this name
  // is ever removed: it may be anyone's.
  char tmp_image[260] = {};
  // The library being written, while it has its temporary name (until it takes its own);
  // removed on every way out while not empty.
  char tmp_library[260] = {};
};

extern RunProgress progress;

// The image once made, for the exit routine's message; forgotten once it is said.
void record_tmp_image(const char* shown_name);
void forget_tmp_image();
// The library under its temporary name. Recorded once it has that name, so that every way
// out removes it (a signal that allows no exit handler too: the host path is handed to the
// machine at once); forgotten once removed or renamed into place.
void record_tmp_library(const char* dos_name);
void forget_tmp_library();
