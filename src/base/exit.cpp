#include "base/exit.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/prompt.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "pc/dosfs.h"
#include "screen/keys.h"
#include "screen/output.h"

void end_run(ExitCode code, const char* reason) {
  if (reason != nullptr) pc::set_exit_message(reason);
  std::exit(static_cast<int>(code));
}

void end_run_not_found(const char* label, const char* name, ExitCode code, const char* detail) {
  // Formatted whole first: the same line is shown and becomes the reason on standard error.
  const std::string message = labelled_name(label, name) + "\n";
  win_printf("%s", message.c_str());
  if (detail != nullptr) win_printf("%s", detail);
  pc::set_exit_message(message.c_str());
  beep();
  key_wait();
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
  if (run.tmp_image[0]) {
    win_printf("Deleting temporary file: %s\n", run.tmp_image);
    pc::dos_remove(run.tmp_image);
    run.tmp_image[0] = 0;
  }
  // A library left half-written by a failed or interrupted install.
  if (run.tmp_library[0]) {
    pc::dos_remove(run.tmp_library);
    run.tmp_library[0] = 0;
  }
  cur_place(23, 1);
}
