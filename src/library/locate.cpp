// SPDX-License-Identifier: Apache-2.0
#include "library/locate.h"

#include <cerrno>

#include <cstdlib>
#include <string>

#include "base/exit.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/settings.h"
#include "library/format.h"
#include "library/volume.h"
#include "pc/drives.h"
#include "pc/locale.h"
#include "pc/machine.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"

namespace {

// The stack the installer reserves, shown by the start-up trace.
constexpr unsigned kStackSize = 16384;

void fill_volume1(const char* label, const std::string& path, int64_t size) {
  set_first_volume(label, path.c_str(), size);
  txt_copy(progress.srclib_found, path.c_str(), kNameSize);
}

}  // namespace

bool source_file_found(const char* path, int64_t* size) {
  switch (pc::dos_look(path, size)) {
    case pc::Look::kFile:
      return true;
    case pc::Look::kNothing:
      return false;
    case pc::Look::kNotFile:
    case pc::Look::kFailed:
      break;
  }
  // Mend: a name that is there but cannot be looked at, or is a directory, is no diskette
  // that has not been put in: it is named with the host's reason, never asked for.
  end_run_unreadable("SOURCE DRIVER LIBRARY NOT READ:", path, errno, ExitCode::kSourceNotOpened);
}

[[noreturn]] void library_path_too_long(const char* path) {
  char detail[60];
  std::snprintf(detail, sizeof detail, " The path is longer than %d characters.\n", kNameSize - 1);
  end_run_not_found("SOURCE DRIVER LIBRARY NOT FOUND:", path, ExitCode::kSourceNotOpened, detail);
}

int locate(const char* srcpath, const char* library_name) {
  if (settings().debug_level != 0) scr_printf_at(8, 5, "STACK SIZE: %u", kStackSize);
  char name[sizeof volumes.libname];
  txt_copy(name, library_name, sizeof name);
  txt_upper(name);
  txt_copy(volumes.libname, name, sizeof volumes.libname);

  volumes.current = &volumes.volume1;
  if (volumes.VDISK_COUNT == 0) {
    vdisk_record& r = volumes.volume1;
    r.prev = nullptr;
    r.next = nullptr;
    r.number = 1;
    r.volsize = r.osetlow = r.osethigh = 0;
    volumes.VDISK_COUNT = 1;
  }

  // The lettered name is the longest path any volume gets; refuse it here if it cannot be
  // held, rather than cut a name that might then name another file.
  std::string lettered = std::string(srcpath) + volume_file_name(name, 'A');
  if (lettered.size() >= static_cast<size_t>(kNameSize)) library_path_too_long(lettered.c_str());

  std::string path = srcpath;
  path += name;
  if (std::string(name).find('.') == std::string::npos) path += ".SLB";
  const std::string single = path;
  if (settings().debug_level != 0)
    scr_printf_at(10, 5, "LIB_MOUNTED_CHECK: %s", pc::host_text_on_screen(path).c_str());
  int64_t size = 0;
  volumes.single_file = false;
  if (source_file_found(path.c_str(), &size)) {
    fill_volume1(name, path, size);
    volumes.single_file = true;
    if (settings().debug_level != 0) scr_printf_at(11, 5, "LIBRARY LOCATED:");
    return 0;
  }

  // Mend: volume 1 always carries the letter A, whatever volumes a previous locate found.
  std::string label = volume_label(name, 'A');
  path = lettered;
  if (settings().debug_level != 0)
    scr_printf_at(11, 5, "SEARCHING FOR VDISK: %s", pc::host_text_on_screen(path).c_str());
  for (;;) {
    if (source_file_found(path.c_str(), &size)) {
      fill_volume1(label.c_str(), path, size);
      if (settings().debug_level != 0) scr_printf_at(12, 5, "LIBRARY LOCATED:");
      return 0;
    }
    if (disk_prompt(label.c_str(), {single, path}) == kKeyEsc) end_run(ExitCode::kEscAtDiskPrompt);
  }
}
