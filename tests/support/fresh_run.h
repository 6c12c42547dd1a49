// Starting fuzz inputs and benchmark rounds from a clean installer: an empty screen, no
// windows, no keys waiting, the installer's windows defined and the given console in use.
#pragma once
#include <cstdlib>
#include <string>

#include "base/windows.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "screen/output.h"
#include "screen/window.h"

namespace testsupport {

inline void fresh_screen(pc::Console& console) {
  pc::video_reset();
  out = OutputState{};
  windows_reset();
  pc::kbd_reset();
  pc::console_install(&console);
  define_windows();
}

// A directory of its own for the process, made once; its name ends with '/'.
inline const std::string& work_dir(const char* tag) {
  static std::string dir = [tag] {
    std::string tmpl = std::string("/tmp/drvset_") + tag + "_XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    return tmpl + "/";
  }();
  return dir;
}

}  // namespace testsupport
