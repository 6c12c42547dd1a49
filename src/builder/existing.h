// An existing destination library: what becomes of it before a new one is written (kept
// as .BAK, deleted, or the install cancelled), and, in update mode, the verified temporary
// image of it that the new library takes files from.
#pragma once
#include <cstdint>

constexpr char kTempImageName[] = "ZRLTEMP@.$$$";

struct ExistingLibrary {
  // Where the image goes: TMP's directory (or the destination's) and kTempImageName.
  char temp_path[260] = {};
  int64_t library_size = 0;
  // Each set once per run, so a later install neither checks nor copies again.
  bool free_space_checked = false;
  bool image_made = false;
  // The option taken in the dialogue and not carried out yet (0: none).
  int deferred_option = 0;
};

extern ExistingLibrary existing;

// How a step concerning the existing library ended: the install goes on, or it stops
// there (the step has shown why, or the user cancelled).
enum class ExistingStep { kGoOn, kStop };

// The "Existing Library File" dialogue: kGoOn when the destination may be created, kStop
// when the install is cancelled. No window when there is no library at dstlib_path. When
// a run leaves a library that is already up to date as it is (run.keep_unchanged), the
// option taken is only remembered, for existing_library_carry_out().
ExistingStep existing_library_dialogue();

// Carries out the option the dialogue remembered, once the new library is known to differ
// from the installed one; kStop when the install is cancelled (the rename to .BAK failed).
ExistingStep existing_library_carry_out();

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
