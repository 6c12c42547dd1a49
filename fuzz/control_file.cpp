// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a whole control file of its own, read in DOS text mode from a
// temporary directory (CR LF pairs, Ctrl-Z, lines longer than a read, no last line feed).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/progress.h"
#include "base/settings.h"
#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "catalogue/reader.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/window.h"
#include "support/answering_console.h"
#include "support/fresh_run.h"

namespace {

using AnsweringConsole = testsupport::AnsweringConsole;

AnsweringConsole console;

const std::string& work_dir() {
  return testsupport::work_dir("fuzz_ctl");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = work_dir() + "FUZZ.CTL";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  testsupport::fresh_run(console);
  std::snprintf(startup_settings().srcpath, sizeof startup_settings().srcpath, "%s",
                work_dir().c_str());
  std::strcpy(progress.ctlfile, "FUZZ.CTL");
  win_open(kWinTitle);
  win_open(kWinPrompt);
  read_control_file();
  return 0;
}
