// SPDX-License-Identifier: Apache-2.0
#include "pc/machine.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/drives.h"
#include "pc/fdio.h"
#include "pc/locale.h"
#include "pc/video.h"

namespace pc {

namespace {

struct Machine {
  std::string exit_message;
  std::string exit_report;  // for standard output
  // A message that needs no memory (out of memory); written before exit_message.
  const char* fixed_message = nullptr;
  // The last lines the log has said on standard error, by their text without blanks
  // around it: an exit message repeats what the screen showed last, and an install's
  // thousands of lines are not to be kept.
  std::vector<std::string> said;
  size_t said_next = 0;
  // Diagnostics kept for the end of a run at a terminal, and how many more came.
  std::vector<std::string> diagnostics;
  long diagnostics_dropped = 0;
  OutcomeWriter outcome = nullptr;
  bool keep_screen = false;
  bool finished = false;
  bool exit_hooked = false;  // machine_exit is registered: it writes the exit message
  int signal_pipe[2] = {-1, -1};
};
Machine machine;
volatile sig_atomic_t caught_signal = 0;
// A stop asked for (SIGTSTP) and not yet taken: the run stops at its next look at the
// signals, where the terminal can be put back, never in the middle of drawing or of
// taking the terminal.
volatile sig_atomic_t stop_asked = 0;

void on_signal(int sig) {
  if (caught_signal == 0) caught_signal = sig;
  if (machine.signal_pipe[1] >= 0) {
    char b = 1;
    ssize_t ignored = write(machine.signal_pipe[1], &b, 1);
    (void)ignored;
  }
}

void on_stop_signal(int) {
  const int saved_errno = errno;
  stop_asked = 1;
  if (machine.signal_pipe[1] >= 0) {
    char b = 1;
    ssize_t ignored = write(machine.signal_pipe[1], &b, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

// A continue discards a stop not yet taken, as it discards a stop signal still pending.
void on_continue_signal(int) {
  stop_asked = 0;
}

void drain_signal_pipe() {
  char drain[64];
  if (machine.signal_pipe[0] < 0) return;
  while (read(machine.signal_pipe[0], drain, sizeof drain) > 0) {
  }
}

// --- What a fatal signal's handler may touch: fixed storage, set up in advance.

constexpr int kFatalSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                 SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU};
constexpr int kMaxSignal = 65;
struct sigaction before_hook[kMaxSignal];

constexpr size_t kTempPathSize = 4096;
struct TempSlot {
  volatile sig_atomic_t ready = 0;
  char path[kTempPathSize] = {};
};
TempSlot temp_slots[2];

struct TerminalRestore {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  struct termios mode {};
  char sequence[512] = {};
  size_t length = 0;
};
TerminalRestore terminal_restore;

// Async-signal-safe calls only: tcsetattr, write (write_full), unlink, sigaction, raise.
void on_fatal_signal(int sig, siginfo_t* info, void*) {
  const int saved_errno = errno;
  if (terminal_restore.armed) {
    terminal_restore.armed = 0;
    write_full(terminal_restore.fd, terminal_restore.sequence, terminal_restore.length);
    tcsetattr(terminal_restore.fd, TCSANOW, &terminal_restore.mode);
  }
  for (TempSlot& slot : temp_slots) {
    if (slot.ready) {
      slot.ready = 0;
      unlink(slot.path);
    }
  }
  // Back to the disposition it had before: the default action, or a sanitizer's report. A
  // fault of the instruction itself comes again as the instruction is retried, with its
  // own address; any other signal is raised again, and arrives as this handler returns.
  sigaction(sig, &before_hook[sig], nullptr);
  const bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) &&
                     info != nullptr && info->si_code > 0;
  if (!fault) raise(sig);
  errno = saved_errno;
}

// A line and its line end in one write where it fits, so that a log cut short by a kill
// holds whole lines.
void write_line(int fd, const char* text, size_t length) {
  char line[1024];
  if (length < sizeof line) {
    std::memcpy(line, text, length);
    line[length] = '\n';
    write_full(fd, line, length + 1);
    return;
  }
  // A longer line (an outcome naming many printers) is one write too, where memory allows.
  try {
    std::string whole;
    whole.reserve(length + 1);
    whole.append(text, length);
    whole.push_back('\n');
    write_full(fd, whole.data(), whole.size());
    return;
  } catch (const std::bad_alloc&) {
  }
  write_full(fd, text, length);
  write_full(fd, "\n", 1);
}

// Out of memory ends the run with 15 through the exit handlers, so the terminal is restored
// and temporary files go; should they run out too, the process ends at once.
void out_of_memory() {
  static bool ending = false;
  if (ending) std::_Exit(kExitOutOfMemory);
  ending = true;
  machine.fixed_message = "drvset: out of memory";
  end_process(kExitOutOfMemory);
}

std::string without_blanks_around(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

void write_exit_message() {
  if (machine.fixed_message != nullptr) stderr_line(machine.fixed_message);
  const std::string& text = machine.exit_message;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    // A batch run's log has said it already.
    const std::string bare = without_blanks_around(line);
    if (!bare.empty() &&
        std::find(machine.said.begin(), machine.said.end(), bare) != machine.said.end())
      continue;
    stderr_line(visible_text(line));
  }
}

void write_diagnostics() {
  for (const std::string& d : machine.diagnostics) stderr_line(visible_text(d));
  if (machine.diagnostics_dropped > 0)
    stderr_line("drvset: ... and " + std::to_string(machine.diagnostics_dropped) + " more");
  machine.diagnostics.clear();
}

void machine_exit(int status, void*) {
  if (machine.finished) return;
  machine.finished = true;
  // The last rows of a wrapped line the log holds are not coming now.
  video_say_held();
  console().finish(status);
  if (!machine.exit_report.empty()) {
    std::fwrite(machine.exit_report.data(), 1, machine.exit_report.size(), stdout);
    std::fflush(stdout);
  }
  write_diagnostics();
  write_exit_message();
  if (machine.outcome != nullptr && console().batch()) {
    const std::string line = machine.outcome(status);
    if (!line.empty()) stderr_line(visible_text(line));
  }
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
  // Ours before curses starts, which then leaves stops alone: its own handler would put
  // the terminal back from wherever the signal finds the run (in the middle of taking the
  // terminal, say) and ignores a stop while it draws. A stop ignored at start (no job
  // control) stays ignored.
  struct sigaction before {};
  if (sigaction(SIGTSTP, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
    struct sigaction stop_hook {};
    stop_hook.sa_handler = on_stop_signal;
    sigemptyset(&stop_hook.sa_mask);
    stop_hook.sa_flags = SA_RESTART;
    sigaction(SIGTSTP, &stop_hook, nullptr);
    struct sigaction cont {};
    cont.sa_handler = on_continue_signal;
    sigemptyset(&cont.sa_mask);
    cont.sa_flags = SA_RESTART;
    sigaction(SIGCONT, &cont, nullptr);
  }
  fatal_signals_hook();
  // A write beyond the file-size limit then fails (EFBIG) and is reported like a full disk,
  // instead of killing the run and leaving its half-written library behind.
  std::signal(SIGXFSZ, SIG_IGN);

  // Choosing the console reads the response file, so a bad one stops the run here. The
  // terminal is not touched yet.
  console();
  const char* clock = std::getenv("DRVSET_CLOCK");
  if (clock && *clock && !clock_fix(clock)) {
    const std::string message =
        "drvset: DRVSET_CLOCK must read YYYY-MM-DD HH:MM:SS, not \"" + visible_text(clock) + "\"";
    // A batch run says how it ended, as every other.
    if (console().batch()) end_before_start(kExitBadResponseFile, message);
    end_process(kExitBadResponseFile, message.c_str());
  }
  on_exit(machine_exit, nullptr);
  machine.exit_hooked = true;
}

void fatal_signals_hook() {
  struct sigaction sa {};
  sa.sa_sigaction = on_fatal_signal;
  sa.sa_flags = SA_SIGINFO;
  sigfillset(&sa.sa_mask);
  for (int sig : kFatalSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) continue;
    // Hooked twice, the first disposition is the one to go back to.
    if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction == on_fatal_signal) continue;
    before_hook[sig] = old;
    sigaction(sig, &sa, nullptr);
  }
}

void temp_file_record(TempFile which, const char* dos_name) {
  temp_file_record_host(which, dos_to_host(dos_name).c_str());
}

void temp_file_record_host(TempFile which, const char* host_path) {
  TempSlot& slot = temp_slots[static_cast<int>(which)];
  slot.ready = 0;
  const size_t size = std::strlen(host_path);
  if (size == 0 || size >= kTempPathSize) return;
  std::memcpy(slot.path, host_path, size + 1);
  slot.ready = 1;
}

void temp_file_forget(TempFile which) {
  temp_slots[static_cast<int>(which)].ready = 0;
}

std::string temp_file_recorded(TempFile which) {
  const TempSlot& slot = temp_slots[static_cast<int>(which)];
  return slot.ready ? std::string(slot.path) : std::string();
}

void terminal_restore_arm(int fd, const termios& mode, const char* sequence, size_t length) {
  terminal_restore.armed = 0;
  terminal_restore.fd = fd;
  terminal_restore.mode = mode;
  length = std::min(length, sizeof terminal_restore.sequence);
  std::memcpy(terminal_restore.sequence, sequence, length);
  terminal_restore.length = length;
  terminal_restore.armed = 1;
}

void terminal_restore_disarm() {
  terminal_restore.armed = 0;
}

namespace {
std::string& failure_text_held() {
  static auto* text = new std::string;  // read by the exit handler, after static objects go
  return *text;
}
}  // namespace

void set_failure_text(const std::string& text) {
  failure_text_held() = text;
}

const std::string& failure_text() {
  return failure_text_held();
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

void set_exit_report(const std::string& text) {
  machine.exit_report = text;
}

void stderr_line(const char* text, size_t length) {
  // Whatever went through the stream before comes first.
  std::fflush(stderr);
  write_line(STDERR_FILENO, text, length);
}

void say_line_on_stderr(const char* line, size_t length) {
  // Each line goes out as it is said: a run that is killed leaves a log of every line up to
  // then.
  write_line(STDERR_FILENO, line, length);
  size_t first = 0, end = length;
  while (first < end && line[first] == ' ') ++first;
  while (end > first && line[end - 1] == ' ') --end;
  if (first == end) return;
  // A ring of the last lines, their strings used again, so that a long log costs no memory.
  constexpr size_t kRemembered = 64;
  if (machine.said.size() < kRemembered) machine.said.emplace_back();
  std::string& slot = machine.said[machine.said_next];
  machine.said_next = (machine.said_next + 1) % kRemembered;
  slot.assign(line + first, end - first);
}

void diagnostic(const std::string& text) {
  if (console().batch()) {
    video_say_marked();
    const std::string shown = visible_text(text);
    say_line_on_stderr(shown.data(), shown.size());
    return;
  }
  // A file of many errors must not fill the memory; the first ones say where to look.
  constexpr size_t kKept = 200;
  if (machine.diagnostics.size() < kKept) {
    machine.diagnostics.push_back(text);
  } else {
    ++machine.diagnostics_dropped;
  }
}

void set_outcome_writer(OutcomeWriter writer) {
  machine.outcome = writer;
}

void end_before_start(int status, const std::string& message) {
  stderr_line(message);
  if (machine.outcome != nullptr) {
    const std::string line = machine.outcome(status);
    if (!line.empty()) stderr_line(visible_text(line));
  }
  end_process(status);
}

void keep_screen_on_exit() {
  machine.keep_screen = true;
}
bool screen_kept_on_exit() {
  return machine.keep_screen;
}

std::unique_ptr<uint8_t[]> try_bytes(size_t n) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n]);
}

void end_process(int status, const char* message) {
  if (message != nullptr && !machine.exit_hooked) {
    stderr_line(message);
  } else if (message != nullptr) {
    machine.exit_message = message;
  }
  std::exit(status);
}

int signal_fd() {
  return machine.signal_pipe[0];
}

void check_signals() {
  if (machine.finished) return;
  if (stop_asked && caught_signal == 0) {
    stop_asked = 0;
    drain_signal_pipe();
    console().suspend();
  }
  int sig = caught_signal;
  if (sig == 0) return;
  end_process(128 + sig);
}

void stop_process() {
  // The stop's own default action, so that the shell sees the job stopped as by Ctrl-Z.
  struct sigaction ours {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  if (sigaction(SIGTSTP, &stop, &ours) != 0) return;
  raise(SIGTSTP);
  // Here again after SIGCONT.
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace pc
