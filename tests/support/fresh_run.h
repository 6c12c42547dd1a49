// SPDX-License-Identifier: Apache-2.0
// Starting fuzz inputs and benchmark rounds from a clean installer: the whole run afresh
// (an empty screen, no windows, no keys waiting, every area's state as at process start),
// the installer's windows defined and the given console in use.
#pragma once
#include <cstdlib>
#include <filesystem>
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

// Where scratch directories go: TMPDIR (fuzz/run gives each target its own), else /tmp.
inline std::string temp_root() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != 0 ? dir : "/tmp";
}

// A directory of its own for the process, made once and removed with what it holds when
// the process exits (a fuzzer at its time limit included); its name ends with '/'.
inline const std::string& work_dir(const char* tag) {
  static std::string dir = [tag] {
    std::string tmpl = temp_root() + "/drvset_" + tag + "_XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    return tmpl + "/";
  }();
  static const bool removed_at_exit = [] {
    return std::atexit([] {
             std::error_code ignored;
             std::filesystem::remove_all(dir, ignored);
           }) == 0;
  }();
  (void)removed_at_exit;
  return dir;
}

}  // namespace testsupport
