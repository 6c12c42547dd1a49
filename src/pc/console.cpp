#include "pc/console.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>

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
}  // namespace

Console& console() {
  if (!active) {
    const char* keys = std::getenv("DRVSET_KEYS");
    if ((keys && *keys) || !isatty(0) || !isatty(1)) {
      owned.reset(make_script_console());
    } else {
      owned.reset(make_terminal_console());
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
