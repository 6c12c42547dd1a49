// SPDX-License-Identifier: Apache-2.0
#include "pc/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "pc/machine.h"
#include "pc/script.h"
#include "pc/terminal.h"

namespace pc {

namespace {
Console* active = nullptr;
std::unique_ptr<Console> owned;
int64_t last_present_ms = 0;
bool presenting = true;  // the console in use presents, or none is chosen yet

// Polls come at every line of a control file. The coarse clock costs a few nanoseconds
// against some 30 for the precise one, and its grain of a few milliseconds does not
// matter to a 30 ms pace.
int64_t coarse_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The terminal the screens go to: standard input and output when both are one, else the
// controlling terminal, as full-screen programs use it when their output is redirected.
// False when there is none: a batch run.
bool find_terminal(FILE** out, FILE** in) {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    *out = stdout;
    *in = stdin;
    return true;
  }
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const int second = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  *out = fdopen(fd, "w");
  *in = second >= 0 ? fdopen(second, "r") : nullptr;
  if (*out != nullptr && *in != nullptr) return true;
  if (*out != nullptr) {
    std::fclose(*out);
  } else {
    close(fd);
  }
  if (*in != nullptr) {
    std::fclose(*in);
  } else if (second >= 0) {
    close(second);
  }
  return false;
}

}  // namespace

void Console::suspend() {
  stop_process();
}

Console& console() {
  if (!active) {
    const char* keys = std::getenv("DRVSET_KEYS");
    FILE* out = nullptr;
    FILE* in = nullptr;
    if ((keys && *keys) || !find_terminal(&out, &in)) {
      owned.reset(make_script_console());
    } else {
      // Refused before anything is drawn or any file touched.
      const std::string refusal = terminal_refusal(fileno(out));
      if (!refusal.empty()) end_process(kExitTerminalUnusable, refusal.c_str());
      owned.reset(make_terminal_console(out, in));
    }
    active = owned.get();
    presenting = active->presents();
  }
  return *active;
}

void console_install(Console* c) {
  active = c;
  presenting = c == nullptr || c->presents();
}

void console_poll_present() {
  // Without a display there is nothing to pace, and no clock to read at every line.
  if (!presenting) return;
  int64_t now = coarse_ms();
  if (now - last_present_ms >= 30) {
    last_present_ms = now;
    console().present();
  }
}

}  // namespace pc
