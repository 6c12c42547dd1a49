// Starting fuzz inputs and benchmark rounds from a clean installer: the whole run afresh
// (an empty screen, no windows, no keys waiting, every area's state as at process start),
// the installer's windows defined and the given console in use.
#pragma once
#include <cstdlib>
#include <string>

#include "base/state.h"
#include "base/windows.h"
#include "pc/console.h"

namespace testsupport {

inline void fresh_run(pc::Console& console) {
  reset_run_state();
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
