// SPDX-License-Identifier: Apache-2.0
// The run settings: what the command line and the environment asked for. Start-up fills
// them in before anything reads them; from then on they stay as they are, so every part of
// the installer reads them through a const reference. How the run is going is
// base/progress.h.
#pragma once
#include <cstdint>

constexpr int kNameSize = 80;  // names and paths: 79 characters and the terminator

struct RunSettings {
  char srclib[81] = {};
  char dstlib[kNameSize] = {};
  char srcpath[kNameSize] = {};
  char dstpath[kNameSize] = {};
  char dstlib_path[kNameSize] = {};
  int16_t ver_given = 0;
  char updctl[kNameSize] = {};
  char updlib[kNameSize] = {};
  int16_t install_all = 0;
  int16_t debug_level = 0;
  // An update run (an UPDATE library, parameter 8): that library is the source, and what
  // the update does not bring is taken from the installed library. Known once the control
  // files are read.
  bool update_run = false;
  int16_t listing_mode = 0;
  // DRVSET_IF_CHANGED in a batch run: an installed library that is byte for byte what the
  // run would write is left as it is.
  bool keep_unchanged = false;
  // DRVSET_DRY_RUN: start-up and the file-list compile, then the plan on standard output;
  // nothing is written.
  bool dry_run = false;
};

// The settings, for every part of the installer.
const RunSettings& settings();
// The settings to fill in: start-up as it takes the command line and the environment (the
// listing form's start included), and the test fixtures that stand in for it. Nothing else
// calls it (scripts/check refuses a call anywhere else in src/).
RunSettings& startup_settings();

// Whether a switch of the environment is on: "1" (unset, empty or "0" is off; any other
// value is on too, so a typo does not go unnoticed as off).
bool env_switch(const char* name);

// The level DEBUG asks for: unset or empty 0, 'Y'/'y' 1, else the upper-cased first byte.
int16_t debug_level_from(const char* value);

// The message buffer in which "NOT FOUND" lines are formatted: room for the label, the
// escapes and the longest name, so a name is never cut.
constexpr int kMessageSize = 128;
