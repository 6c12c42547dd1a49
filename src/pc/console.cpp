#include "pc/console.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "pc/script.h"
#include "pc/terminal.h"

namespace pc {

namespace {
Console* active = nullptr;
std::unique_ptr<Console> owned;
double last_present = 0;

double now_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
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
  }
  return *active;
}

void console_install(Console* c) {
  active = c;
}

void console_poll_present() {
  double now = now_seconds();
  if (now - last_present >= 0.030) {
    last_present = now;
    console().present();
  }
}

}  // namespace pc
