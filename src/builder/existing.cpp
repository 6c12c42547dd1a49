// SPDX-License-Identifier: Apache-2.0
#include "builder/existing.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/exit.h"
#include "base/outcome.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "base/windows.h"
#include "library/index.h"
#include "pc/ascii.h"
#include "pc/disk.h"
#include "pc/drives.h"
#include "pc/files.h"
#include "pc/streams.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"

ExistingLibrary existing;

namespace {
[[maybe_unused]] const bool registered =
    state_register({[] { existing = ExistingLibrary{}; }, nullptr});
}  // namespace

namespace {

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

// The drive and directory of a path. A last component without a point is a directory
// too, so "C:\TEMP" gives "C:\TEMP\".
std::string directory_of(const char* path) {
  std::string p = path;
  size_t start = p.size() >= 2 && p[1] == ':' ? 2 : 0;
  for (size_t i = start; i < p.size(); ++i)
    if (is_sep(p[i])) start = i + 1;
  std::string last = p.substr(start);
  if (last.empty() || last.find('.') != std::string::npos) return p.substr(0, start);
  char sep = p.find('/') != std::string::npos ? '/' : '\\';
  return p + sep;
}

bool has_drive(const char* path) {
  return ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':';
}

void build_temp_path() {
  const char* tmp = std::getenv("TMP");
  const char* from = tmp != nullptr && tmp[0] != 0 ? tmp : settings().dstlib_path;
  std::string path = directory_of(from);
  // A DOS path is upper case like every name the installer is given; a host path stays as
  // given, since an upper-case twin of its directory may be anyone's.
  if (has_drive(from)) txt_upper(path.data());
  path += kTempImageName;
  // A path too long for the field stays empty, and nothing can be created there.
  if (!txt_copy(existing.temp_path, path.c_str(), sizeof existing.temp_path))
    existing.temp_path[0] = 0;
}

// Why the image cannot be had, at every debug level, with a key wait: the install is then
// cancelled, and the menu coming back without a word would look like a key ignored. At
// debug level 1 the routine's own trace comes first.
void image_failure(const char* trace, const char* trace_path, const char* label, const char* name,
                   const std::string& why) {
  if (settings().debug_level == 1 && trace != nullptr) {
    attr_reverse();
    win_printf("%s", trace);
    if (trace_path != nullptr) {
      win_printf(" tempfile path: ");
      win_print_host(trace_path);
      win_printf("\n");
    }
    attr_normal();
  }
  print_labelled_name(label, name);
  win_printf("%s\nThe installed library was not changed.\n", why.c_str());
  beep();
  win_printf("Press any key to continue.");
  key_wait(KeyWait::kAcknowledge);
  win_printf("\n");
}

constexpr char kNotMade[] = "TEMPORARY IMAGE NOT MADE:";
constexpr char kNotTheLibrary[] =
    "It differs from the installed library, which has changed since this run\n"
    "read it, or cannot be read whole.";

std::string why_not_created(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "There is no such directory; give TMP one that exists.";
    default:
      return std::string(std::strerror(error)) + ".";
  }
}

bool old_library_size(int64_t* size) {
  FILE* s = old_library_stream();
  if (s == nullptr) return false;
  errno = 0;
  long here = std::ftell(s);
  if (here < 0 || std::fseek(s, 0, SEEK_END) != 0) installed_library_not_read(errno);
  long end = std::ftell(s);
  if (std::fseek(s, here, SEEK_SET) != 0 || end < 0) installed_library_not_read(errno);
  *size = end;
  return true;
}

// Without a terminal nobody sees why the update stopped: the run ends with a status that
// says so rather than the 0 of a user who left.
void image_not_made_in_batch() {
  if (key_batch()) outcome.status = ExitCode::kInstalledNotRead;
}

}  // namespace

void backup_path(char* path_out, int size) {
  std::string base = settings().dstlib;
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);
  std::string path = std::string(settings().dstpath) + base + ".BAK";
  txt_copy(path_out, path.c_str(), size);
}

ExistingStep temp_file_preparation() {
  if (existing.free_space_checked) return ExistingStep::kGoOn;
  int64_t size = 0;
  if (!old_library_size(&size)) {
    image_failure("fstat() fails on stream3 check for old library info...\n", nullptr,
                  "INSTALLED LIBRARY NOT READ:", settings().dstlib_path,
                  "Its size cannot be read, so no image of it can be made.");
    return ExistingStep::kStop;
  }
  existing.library_size = size;
  build_temp_path();
  // A probe file, as the image will be made, shows that the directory is there and takes
  // files, and which file system the room is asked of. Whatever is at the image's name
  // stays: it is not this run's.
  if (existing.temp_path[0] == 0) {
    image_failure("fstat() fails on tempfile path check for free space info...\n",
                  existing.temp_path, kNotMade, kTempImageName,
                  "Its path is too long; give TMP a shorter one.");
    return ExistingStep::kStop;
  }
  FILE* probe = pc::dos_create_scratch(existing.temp_path);
  if (probe == nullptr) {
    const int error = errno;
    outcome.error = std::strerror(error);
    image_not_made_in_batch();
    image_failure("fstat() fails on tempfile path check for free space info...\n",
                  existing.temp_path, kNotMade, existing.temp_path, why_not_created(error));
    return ExistingStep::kStop;
  }
  errno = 0;
  int64_t free_bytes = pc::dos_free_space_of(probe);
  const int free_error = errno;
  pc::dos_close(probe);
  if (free_bytes < 0) {
    // A drive whose room cannot be asked is not a full one: the host's reason is shown.
    outcome.error = std::strerror(free_error != 0 ? free_error : EIO);
    image_not_made_in_batch();
    image_failure(nullptr, nullptr, kNotMade, existing.temp_path,
                  "The free space there cannot be read: " + outcome.error + ".");
    existing.temp_path[0] = 0;
    return ExistingStep::kStop;
  }
  if (settings().debug_level == 1) {
    win_printf("TEMP FREE SPACE CHECK: size = %lld, free = %lld \n", static_cast<long long>(size),
               static_cast<long long>(free_bytes));
    win_printf("any key to continue.\n");
    beep();
    key_wait(KeyWait::kAcknowledge);
  }
  if (free_bytes > size) {
    existing.free_space_checked = true;
    return ExistingStep::kGoOn;
  }
  txt_copy(dialog_title, "No free space for required temporary file", sizeof dialog_title);
  win_open(kWinDialog);
  attr_reverse();
  win_clear(kWinDialog);
  win_printf("\n");
  win_printf(" Existing library: ");
  win_print_host(settings().dstlib_path);
  win_printf(" - file size = %lld\n", static_cast<long long>(size));
  win_printf("   Temporary file: ");
  win_print_host(existing.temp_path);
  win_printf(" - free space = %lld\n", static_cast<long long>(free_bytes));
  win_printf("\n");
  win_printf(" Cannot update the existing library until there is sufficient\n");
  win_printf(" free space to create a temporary image of your existing library.\n");
  win_printf(" You may specify a different drive or path for the temporary file\n");
  win_printf(" by issuing the DOS command \"SET TMP=pathspec\"\n");
  win_printf(" The temporary file will be deleted when the update is complete.\n");
  win_printf("\n");
  win_printf(" Press any key to continue.");
  attr_normal();
  beep();
  key_wait(KeyWait::kAcknowledge);
  existing.temp_path[0] = 0;
  win_close(kWinDialog);
  return ExistingStep::kStop;
}

namespace {
// Why the image is not there when its copy failed, with the host's reason where it gave one.
std::string why_copy_failed(int error) {
  return error != 0
             ? "Copying the installed library failed: " + std::string(std::strerror(error)) + "."
             : std::string("Copying the installed library failed.");
}

// Why the image is not there, by how the copy went.
std::string why_not_copied(ImageCopied copied, int error) {
  switch (copied) {
    case ImageCopied::kNotCreated:
      return why_not_created(error);
    case ImageCopied::kEmpty:
      return "The installed library is empty.";
    case ImageCopied::kNotTheLibrary:
      return kNotTheLibrary;
    case ImageCopied::kYes:
    case ImageCopied::kNotRead:
    case ImageCopied::kNotWritten:
      break;
  }
  return why_copy_failed(error);
}
}  // namespace

ExistingStep temporary_image() {
  if (existing.image_made) return ExistingStep::kGoOn;
  if (temp_file_preparation() == ExistingStep::kStop) return ExistingStep::kStop;
  win_printf("Creating temporary library image file ");
  win_print_host(existing.temp_path);
  win_printf("\n");
  // The install-all form answers the options with 2, which keeps the installed library until
  // the new one replaces it, and nobody waits at them: the image is copied (by the host) and
  // checked behind the install, a file is read from it once its piece is checked, and the
  // new library replaces the installed one only once all of it is.
  const bool behind = settings().install_all == 1;
  errno = 0;
  const ImageCopied copied = behind ? old_library_copy_image_behind(existing.temp_path)
                                    : old_library_copy_image(existing.temp_path);
  if (copied != ImageCopied::kYes) {
    const int error = errno;
    // The installed library that cannot be read ends the run, as at start-up.
    if (copied == ImageCopied::kNotRead && error != 0) installed_library_not_read(error);
    outcome.error = error != 0 ? std::strerror(error) : "";
    image_not_made_in_batch();
    image_failure(nullptr, nullptr, kNotMade, existing.temp_path, why_not_copied(copied, error));
    return ExistingStep::kStop;
  }
  win_printf("Verifying temporary file against installed library file\n");
  if (behind) {
    existing.image_made = true;
    return ExistingStep::kGoOn;
  }
  if (!old_library_use_image()) {
    image_not_made_in_batch();
    image_failure(nullptr, nullptr, kNotMade, existing.temp_path, kNotTheLibrary);
    return ExistingStep::kStop;
  }
  existing.image_made = true;
  return ExistingStep::kGoOn;
}

ExistingStep image_checked(int64_t end) {
  bool copy_failed = false;
  errno = 0;
  if (old_library_image_ready(end, &copy_failed)) return ExistingStep::kGoOn;
  const int error = errno;
  // No file is read from it any more, and a later install makes it again.
  existing.image_made = false;
  outcome.error = error != 0 ? std::strerror(error) : "";
  image_not_made_in_batch();
  image_failure(nullptr, nullptr, kNotMade, existing.temp_path,
                !copy_failed ? std::string(kNotTheLibrary) : why_copy_failed(error));
  return ExistingStep::kStop;
}

namespace {

void show_options(const char* backup, bool has_backup) {
  txt_copy(dialog_title, "Existing Library File", sizeof dialog_title);
  win_open(kWinDialog);
  win_clear(kWinDialog);
  win_printf(" Current library: ");
  win_print_host(settings().dstlib_path);
  win_printf("\n");
  if (has_backup) {
    win_printf("Previous library: ");
    win_print_host(backup);
    win_printf("\n");
  }
  win_printf("\nOptions:\n");
  win_printf("   1 - Rename existing library to .BAK and create a new library\n");
  if (has_backup) win_printf("       (delete old .BAK library, make current library .BAK)\n");
  win_printf("   2 - Delete the existing library and create a new library\n");
  if (has_backup) {
    win_printf("       (do not delete the existing .BAK library)\n");
    win_printf("   3 - Delete the current and .BAK libraries, create a new library\n");
  }
  win_printf(" ESC - Cancel the request to create this library\n");

  win_clear(kWinPrompt);
  win_select(kWinPrompt);
  win_printf(" Option 1, which renames an existing library and gives it a \".BAK\"\n");
  win_printf(" extension, saves a copy of that library.  The .BAK library can't be used by\n");
  win_printf(" %s, but you can rename it with a \".ZRL\" extension in the future, which\n",
             kProductWord);
  win_printf(" %s can use.", kProductWord);
  win_select(kWinDialog);
}

// The options until one is taken: the option (1, 2 or 3), or -1 to cancel. The install-all
// form takes 2.
int take_option(bool has_backup) {
  if (settings().install_all != 1) tone(1000, 2);
  for (;;) {
    uint16_t key =
        settings().install_all == 1 ? static_cast<uint16_t>('2') : key_wait(KeyWait::kDecision);
    if (key == kKeyEsc) return -1;
    char c = static_cast<char>(key & 0xFF);
    if (c == '1' || c == '2' || (c == '3' && has_backup)) return c - '0';
    beep();
  }
}

constexpr char kNotRead[] = "DESTINATION NOT READ:";

// A name at the destination that cannot be looked at is never taken for one that is not
// there: the run ends before anything there is touched.
[[noreturn]] void destination_unreadable(const char* label, const char* name, int error) {
  const std::string why = std::string(std::strerror(error)) + ".";
  outcome.error = std::strerror(error);
  print_labelled_name(label, name);
  win_printf("%s\nNothing was changed.\n", why.c_str());
  beep();
  win_close_all();
  cur_place(23, 1);
  end_run(ExitCode::kCannotCreate,
          (std::string("drvset: ") + label + " " + name + "\n" + why).c_str());
}

// What the dialogue says the option will do, once the new library is written.
void tell_what_will_be_done(int option, bool has_backup) {
  switch (option) {
    case 1:
      win_printf(has_backup ? "Once the new library is written, the old .BAK library will be\n"
                              "deleted and the current library renamed to .BAK.\n"
                            : "Once the new library is written, the current library will be\n"
                              "renamed to .BAK.\n");
      return;
    case 2:
      win_printf("Once the new library is written, it will replace the current library.\n");
      return;
    case 3:
      win_printf(
          "Once the new library is written, the current and .BAK libraries\n"
          "will be deleted.\n");
      return;
    default:
      return;
  }
}

}  // namespace

void old_library_second_name(char* path_out, int size) {
  const std::string path =
      std::string(settings().dstpath) + (ascii_equal_nocase(settings().dstlib, kOldLibraryName)
                                             ? kOldLibraryNameAlt
                                             : kOldLibraryName);
  txt_copy(path_out, path.c_str(), size);
}

ExistingStep existing_library_dialogue() {
  int remembered = windows.current_fixed;
  existing.deferred_option = 0;
  existing.had_library = existing.had_backup = existing.in_the_way = false;
  switch (pc::dos_look(settings().dstlib_path, nullptr)) {
    case pc::Look::kNothing:
      return ExistingStep::kGoOn;
    case pc::Look::kFile:
      break;
    case pc::Look::kNotFile:
      // A directory or the like: no new library can take its name.
      existing.in_the_way = true;
      return ExistingStep::kGoOn;
    case pc::Look::kFailed:
      destination_unreadable(kNotRead, settings().dstlib_path, errno);
  }
  existing.had_library = true;
  // Only an old library that files may be taken from needs its image. A run that may find
  // its library up to date touches the installed one only once the new one is complete, so
  // it reads the files from the installed library itself, and makes none.
  if (settings().update_run && old_library_stream() != nullptr && !settings().keep_unchanged &&
      temporary_image() == ExistingStep::kStop)
    return ExistingStep::kStop;

  char backup[260];
  backup_path(backup, sizeof backup);
  const pc::Look backup_look = pc::dos_look(backup, nullptr);
  if (backup_look == pc::Look::kFailed) destination_unreadable(kNotRead, backup, errno);
  const bool has_backup = backup_look == pc::Look::kFile;
  show_options(backup, has_backup);
  const int option = take_option(has_backup);
  ExistingStep result = option < 0 ? ExistingStep::kStop : ExistingStep::kGoOn;
  if (option == 1 && backup_look == pc::Look::kNotFile) {
    // A directory or the like has the backup's name: the current library could never take
    // it, so nothing is begun.
    print_labelled_name("IN THE WAY OF THE .BAK LIBRARY:", backup);
    win_printf("It was left as it is.\n");
    win_printf("\nRename failed: any key to exit.\n");
    tone(1000, 4);
    key_wait(KeyWait::kAcknowledge);
    result = ExistingStep::kStop;
  } else if (option > 0) {
    existing.deferred_option = option;
    existing.had_backup = has_backup;
    tell_what_will_be_done(option, has_backup);
  }
  win_close(kWinDialog);
  win_clear(kWinPrompt);
  if (remembered != 0) win_select(remembered);
  return result;
}

namespace {

// Where replacing the installed library stopped: the step that failed and the host's
// error, or a warning about a step after the new library took its place.
void note(Replacement* r, const char* step, const std::string& name) {
  r->error = errno != 0 ? errno : EIO;
  r->step = std::string(step) + " " + name;
}

// Puts the installed library back under its name from its second one, after a step
// that failed; the directory is synced again, as it was before the change.
void put_back(const char* second) {
  const int error = errno;
  pc::dos_replace(second, settings().dstlib_path);
  pc::dos_sync_directory(settings().dstlib_path);
  errno = error;
}

}  // namespace

Replacement replace_installed_library(const char* finished) {
  Replacement r;
  const int option = existing.deferred_option;
  existing.deferred_option = 0;
  const char* current = settings().dstlib_path;
  // No library there (or an unattended run that takes option 2 over one).
  if (!existing.had_library) {
    errno = 0;
    if (!pc::dos_replace(finished, current)) {
      note(&r, "renaming the new library to", current);
      return r;
    }
    if (!pc::dos_sync_directory(current)) {
      note(&r, "syncing the directory of", current);
      // Nothing was there before: nothing is.
      const int error = errno;
      pc::dos_remove(current);
      pc::dos_sync_directory(current);
      errno = error;
      return r;
    }
    r.done = true;
    return r;
  }
  char backup[260];
  backup_path(backup, sizeof backup);
  char second[260];
  old_library_second_name(second, sizeof second);
  // The installed library gets a second name first, so that it can be put back however the
  // change ends and, for option 1, become the backup in one step, while its own name
  // always names a whole library: the old one, then the new one.
  errno = 0;
  bool linked = pc::dos_link(current, second);
  if (!linked && !pc::dos_links_unsupported(errno)) {
    note(&r, "giving the installed library a second name,", second);
    return r;
  }
  if (!linked && option == 1) {
    // Mend: where a file can have only one name, the current library is made the backup
    // first (replacing the old one, as asked), and is put back should the new library not
    // take its place.
    if (!pc::dos_replace(current, backup)) {
      note(&r, "renaming the current library to", backup);
      return r;
    }
    if (!pc::dos_replace(finished, current) || !pc::dos_sync_directory(current)) {
      note(&r, "renaming the new library to", current);
      const int error = errno;
      pc::dos_replace(backup, current);
      pc::dos_sync_directory(current);
      errno = error;
      return r;
    }
    if (existing.had_backup) win_printf("Deleted old .BAK library\n");
    win_printf("Renamed current library to .BAK\n");
    r.done = true;
    return r;
  }
  if (!pc::dos_replace(finished, current)) {
    note(&r, "renaming the new library to", current);
    if (linked) pc::dos_remove(second);
    return r;
  }
  if (!pc::dos_sync_directory(current)) {
    note(&r, "syncing the directory of", current);
    if (linked) put_back(second);
    return r;
  }
  if (option == 1) {
    // The old library takes the backup's name, in place of the old backup.
    if (!pc::dos_replace(second, backup)) {
      note(&r, "renaming the current library to", backup);
      put_back(second);
      return r;
    }
    if (existing.had_backup) win_printf("Deleted old .BAK library\n");
    win_printf("Renamed current library to .BAK\n");
  } else {
    // Without a second name the old library went as the new one took its name.
    if (linked && !pc::dos_remove(second)) {
      note(&r, "deleting the second name", second);
      put_back(second);
      return r;
    }
    win_printf("Deleted current library\n");
    if (option == 3) {
      if (pc::dos_remove(backup)) {
        win_printf("Deleted old .BAK library\n");
      } else {
        r.warning = "the old .BAK library " + std::string(backup) +
                    " could not be deleted: " + std::strerror(errno);
      }
    }
  }
  r.done = true;
  if (!pc::dos_sync_directory(current) && r.warning.empty())
    r.warning = std::string("syncing the directory of ") + current +
                " after the old library's names changed failed: " + std::strerror(errno);
  return r;
}
