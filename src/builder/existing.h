// SPDX-License-Identifier: Apache-2.0
// An existing destination library: what becomes of it before a new one is written (kept
// as .BAK, deleted, or the install cancelled), and, in update mode, the verified temporary
// image of it that the new library takes files from.
#pragma once
#include <cstdint>
#include <string>

constexpr char kTempImageName[] = "ZRLTEMP@.$$$";
// The installed library's second name in its directory while the new library takes its
// place (another when the destination itself is called so).
constexpr char kOldLibraryName[] = "ZRLOLD@.$$$";
constexpr char kOldLibraryNameAlt[] = "ZRLOLD#.$$$";

struct ExistingLibrary {
  // Where the image goes: TMP's directory (or the destination's) and kTempImageName.
  char temp_path[260] = {};
  int64_t library_size = 0;
  // Each set once per run, so a later install neither checks nor copies again.
  bool free_space_checked = false;
  bool image_made = false;
  // The option taken in the dialogue, carried out once the new library is written (0:
  // none), and what the dialogue found: a library at dstlib_path, a .BAK beside it, or
  // something at dstlib_path that is no file and that no library can replace.
  int deferred_option = 0;
  bool had_library = false;
  bool had_backup = false;
  bool in_the_way = false;
};

extern ExistingLibrary existing;

// How a step concerning the existing library ended: the install goes on, or it stops
// there (the step has shown why, or the user cancelled).
enum class ExistingStep { kGoOn, kStop };

// The "Existing Library File" dialogue: kGoOn when the destination may be created, kStop
// when the install is cancelled. No window when there is no library at dstlib_path. The
// option taken is only remembered: nothing at the destination is renamed or deleted
// until the new library is written (replace_installed_library). A name there that cannot
// be looked at ends the run (6) before anything is touched.
ExistingStep existing_library_dialogue();

// How the new library took the installed one's place: done, or the step that failed and
// the host's error, the destination then holding what it held; a warning about a step
// after the new library had its name (the old .BAK not deleted, the directory not synced).
struct Replacement {
  bool done = false;
  int error = 0;
  std::string step;
  std::string warning;
};

// Gives the finished library at `finished` (its temporary name) the name dstlib_path and
// does what the option taken says, in an order that leaves a whole library under
// dstlib_path at every moment: the installed library gets a second name, the new one is
// renamed over it, and the directory is synced; then the second name becomes the .BAK
// (option 1) or is removed, with the old .BAK (option 3), and the directory is synced
// again. A failure up to the .BAK's rename or the second name's removal puts the
// installed library back; the finished file is then gone or still at `finished`.
Replacement replace_installed_library(const char* finished);

// The installed library's second name: dstpath and kOldLibraryName.
void old_library_second_name(char* path_out, int size);

// Builds the temporary path and checks that its drive has more room than the old library
// needs: kGoOn when that passed (now or earlier in the run).
ExistingStep temp_file_preparation();

// Copies the old library to the temporary path, compares the copy, and has the old
// library stream read it: kGoOn when that is done (now or earlier in the run). In the
// install-all form, which nobody waits at, the copy and the compare go on behind the
// install (image_checked() waits for them).
ExistingStep temporary_image();

// Until the image is copied and checked through `end` of the old library (all of it when
// end is negative): kGoOn, at once when it was made whole in temporary_image(); kStop when
// the copy or the compare failed, which is shown as when it fails there.
ExistingStep image_checked(int64_t end);

// The backup name of the destination: dstpath, dstlib's base name, ".BAK".
void backup_path(char* path_out, int size);
