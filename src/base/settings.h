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
  int16_t update_mode = 0;
  ExitCode run_status = ExitCode::kNothingWritten;
  int16_t listing_mode = 0;
  char srclib_found[kNameSize] = {};
  // The temporary image of an existing library, deleted on every way out; empty if none.
  char tmp_image[260] = {};
  // The library being written, under its temporary name until it is complete; removed on
  // every way out while not empty.
  char tmp_library[260] = {};
};

extern RunSettings run;

// The run's temporary files. Recorded once created, so that every way out removes them (a
// signal that allows no exit handler too: the host path is handed to the machine at once);
// forgotten once removed or renamed into place.
void record_tmp_image(const char* dos_name);
void forget_tmp_image();
void record_tmp_library(const char* dos_name);
void forget_tmp_library();

// The level DEBUG asks for: unset or empty 0, 'Y'/'y' 1, else the upper-cased first byte.
int16_t debug_level_from(const char* value);

// The message buffer in which "NOT FOUND" lines are formatted: room for the label, the
// escapes and the longest name, so a name is never cut.
constexpr int kMessageSize = 128;
