// SPDX-License-Identifier: Apache-2.0
#include "base/exit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/outcome.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/state.h"
#include "base/texts.h"
#include "pc/files.h"
#include "pc/streams.h"
#include "screen/keys.h"
#include "screen/output.h"

void end_run(ExitCode code, const char* reason) {
  if (reason == nullptr && code == ExitCode::kOutOfMemory) reason = "drvset: out of memory";
  if (reason == nullptr && code == ExitCode::kNoSuchVolume)
    reason = "drvset: a volume of the source library does not exist";
  if (reason != nullptr) pc::set_exit_message(reason);
  pc::end_process(static_cast<int>(code));
}

void end_run_not_found(const char* label, const char* name, ExitCode code, const char* detail) {
  // The line as one is the reason on standard error; the screen may break it before the
  // name.
  pc::set_exit_message((labelled_name(label, name) + "\n").c_str());
  print_labelled_name(label, name);
  if (detail != nullptr) win_printf("%s", detail);
  win_printf(" Press any key to continue.");
  beep();
  key_wait(KeyWait::kAcknowledge);
  cur_place(23, 1);
  end_run(code);
}

void end_run_unreadable(const char* label, const char* name, int error, ExitCode code) {
  end_run_unreadable(label, name, std::string(std::strerror(error != 0 ? error : EIO)), code);
}

void end_run_unreadable(const char* label, const char* name, const std::string& why,
                        ExitCode code) {
  outcome.error = why;
  pc::set_exit_message((labelled_name(label, name) + "\n" + why + "\n").c_str());
  print_labelled_name(label, name);
  win_printf("%s.\n", why.c_str());
  win_printf(" Press any key to continue.");
  beep();
  key_wait(KeyWait::kAcknowledge);
  cur_place(23, 1);
  end_run(code);
}

void exit_cleanup() {
  key_flush_off();
  region_full();
  region_clear();
  // The streams of the run's records, then any other still open (a help file, a listing).
  state_close_streams();
  pc::dos_close_all();
  // The image went as its stream was closed; what has its name now is not this run's.
  if (progress.tmp_image[0]) {
    win_printf("Deleting temporary file: ");
    win_print_host(progress.tmp_image);
    win_printf("\n");
    forget_tmp_image();
  }
  // A library left half-written by a failed or interrupted install.
  if (progress.tmp_library[0]) {
    pc::dos_remove(progress.tmp_library);
    forget_tmp_library();
  }
  cur_place(23, 1);
}
