#include "pc/machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "pc/clock.h"
#include "pc/console.h"

namespace pc {

namespace {

struct Machine {
  std::string exit_message;
  bool keep_screen = false;
  bool finished = false;
  int signal_pipe[2] = {-1, -1};
};
Machine machine;
volatile sig_atomic_t caught_signal = 0;

void on_signal(int sig) {
  if (caught_signal == 0) caught_signal = sig;
  if (machine.signal_pipe[1] >= 0) {
    char b = 1;
    ssize_t ignored = write(machine.signal_pipe[1], &b, 1);
    (void)ignored;
  }
}

// Out of memory ends the run with 15 through the exit handlers, so the terminal is restored
// and temporary files go; should they run out too, the process ends at once.
void out_of_memory() {
  static bool ending = false;
  if (ending) std::_Exit(15);
  ending = true;
  std::exit(15);
}

void machine_exit(int status, void*) {
  if (machine.finished) return;
  machine.finished = true;
  console().finish(status);
  if (!machine.exit_message.empty()) {
    std::fprintf(stderr, "%s", machine.exit_message.c_str());
    if (machine.exit_message.back() != '\n') std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

}  // namespace

void machine_start(int, char**) {
  std::set_new_handler(out_of_memory);
  if (pipe2(machine.signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    machine.signal_pipe[0] = machine.signal_pipe[1] = -1;
  }
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
  // A write beyond the file-size limit then fails (EFBIG) and is reported like a full disk,
  // instead of killing the run and leaving its half-written library behind.
  std::signal(SIGXFSZ, SIG_IGN);

  const char* clock = std::getenv("DRVSET_CLOCK");
  if (clock && *clock && !clock_fix(clock)) {
    std::fprintf(stderr, "drvset: DRVSET_CLOCK must read YYYY-MM-DD HH:MM:SS, not \"%s\"\n", clock);
    std::exit(kExitBadResponseFile);
  }
  // Choosing the console reads the response file, so a bad one stops the run here.
  console();
  on_exit(machine_exit, nullptr);
}

void set_exit_message(const char* text) {
  std::string clean;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == 0xF8) {
      if (p[1] == 0) break;
      ++p;
      continue;
    }
    if (*p == 0xFF) continue;
    clean += static_cast<char>(*p);
  }
  machine.exit_message = clean;
}

void keep_screen_on_exit() {
  machine.keep_screen = true;
}
bool screen_kept_on_exit() {
  return machine.keep_screen;
}

void abnormal_end(const char* text) {
  machine.exit_message = text;
  std::exit(3);
}

int signal_fd() {
  return machine.signal_pipe[0];
}

int pending_signal() {
  return caught_signal;
}

void check_signals() {
  int sig = caught_signal;
  if (sig == 0 || machine.finished) return;
  std::exit(128 + sig);
}

}  // namespace pc
