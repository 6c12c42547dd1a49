// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes through the control-file line processor, cut into lines the way the file
// reader hands them over: at most 999 bytes each, up to and including a line feed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/progress.h"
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

// Every key wait (an unrecognised line, a duplicate info message) is answered at once.
using AnsweringConsole = testsupport::AnsweringConsole;

AnsweringConsole console;

void start_afresh() {
  testsupport::fresh_run(console);
  std::strcpy(progress.ctlfile, "FUZZ.CTL");
  win_open(kWinTitle);
  win_open(kWinPrompt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  start_afresh();
  ControlLine line;
  size_t at = 0;
  while (at < size) {
    size_t n = 0;
    while (at + n < size && n < kControlLineSize - 1) {
      if (data[at + n++] == '\n') break;
    }
    std::memcpy(line.text, data + at, n);
    line.text[n] = 0;
    at += n;
    if (process_control_line(line) == LineResult::kEndList) break;
  }
  return 0;
}
