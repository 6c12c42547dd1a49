// SPDX-License-Identifier: Apache-2.0
// The process around the program: start, exit, signals and the last words on stderr.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

struct termios;

namespace pc {

// Called first thing in main: chooses the console, hooks SIGINT/SIGTERM/SIGHUP and the
// signals that end a process at once, and registers the machine's own exit handler (which
// runs after the program's).
void machine_start(int argc, char** argv);

// A line printed on standard error after the terminal is restored at exit (the reason a
// run ended abnormally). Escape bytes (0xF8 and the next byte, 0xFF) are left out; control
// bytes and bytes the user's locale cannot read are written as \xNN.
void set_exit_message(const char* text);

// The host's words for a failure found here, before the installer keeps records of its
// own (a response file that cannot be read), for the outcome line to name; "" when none.
void set_failure_text(const std::string& text);
const std::string& failure_text();

// Text written to standard output once the terminal is restored at exit (already in the
// user's encoding), for a run whose result is a report, such as a dry run's plan.
void set_exit_report(const std::string& text);

// A line on standard error (its line end added), in one write where it fits, written whole
// however often a signal interrupts the write.
void stderr_line(const char* text, size_t length);
inline void stderr_line(const std::string& text) {
  stderr_line(text.data(), text.size());
}

// A line written to standard error as the log of a run without a terminal (text already in
// the user's encoding). The exit message leaves out the lines that the log said lately.
void say_line_on_stderr(const char* line, size_t length);

// A message that points at its cause ("FILE:LINE: ..."), for standard error: a run without
// a terminal writes it at once, in the order of its log; a run at a terminal writes it once
// the terminal is restored, before the exit message. Control bytes are written as \xNN.
void diagnostic(const std::string& text);

// The routine that words the final line of a run without a terminal, given the exit
// status: written last of all on standard error. None: no such line.
using OutcomeWriter = std::string (*)(int status);
void set_outcome_writer(OutcomeWriter writer);
// A batch run that ends before it has started (its response file cannot be read): the
// message and the outcome line, then the end of the process with the status.
[[noreturn]] void end_before_start(int status, const std::string& message);

// The screen is to stay as drawn after the program ends (the usage screen): the terminal
// shows it on its normal screen, the script console prints its rows to standard output.
void keep_screen_on_exit();
bool screen_kept_on_exit();

// n bytes of memory, or a record, or null when they cannot be had (the screen library's
// save buffers, copy buffers and pop-up records, whose callers say so themselves).
std::unique_ptr<uint8_t[]> try_bytes(size_t n);
template <class T>
std::unique_ptr<T> try_new() {
  return std::unique_ptr<T>(new (std::nothrow) T{});
}

// The one way the process ends, with status, through exit(): the exit handlers still put
// the terminal back and remove temporary files. The message (one or more lines), when
// given, goes to standard error after the terminal is restored, or at once when the run
// has not got so far. (A fatal signal's handler and a second out-of-memory end the process
// by the async-signal-safe means instead.)
[[noreturn]] void end_process(int status, const char* message = nullptr);

// A descriptor that becomes readable when a signal arrives (for waits that poll).
int signal_fd();

// A signal that arrived is checked for at every poll and wait: the run then ends through
// exit() with 128 + the signal's number.
void check_signals();
// A stop (SIGTSTP) is taken at the same checks: the console puts the terminal back, the
// process stops (stop_process) and, on SIGCONT, the screens come back. A SIGCONT before the
// check discards the stop. stop_process: stops the process as a stop signal's default
// action does, and returns when it is continued.
void stop_process();

// The signals that end a process at once (SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU): their handler puts the terminal
// back and removes this run's temporary files with async-signal-safe calls only, then
// raises the signal again under the disposition it had before, so the status (and any
// core dump) are what they would have been. A signal ignored at start stays ignored.
void fatal_signals_hook();

// This run's temporary files that have a name, by host path, for that handler, which can
// do no more than unlink them: the path is resolved and copied into a fixed slot when the
// file is recorded. A file without a name needs no slot: it goes with the process. The
// library has a name only in the moment before it takes its own (or, where files cannot
// be unnamed, while it is written); a scratch file only between its creation and the
// removal of its name that follows at once.
enum class TempFile { kScratch, kLibrary };
void temp_file_record(TempFile which, const char* dos_name);
void temp_file_record_host(TempFile which, const char* host_path);
void temp_file_forget(TempFile which);
// The host path recorded, "" when none (tests).
std::string temp_file_recorded(TempFile which);

// What the handler writes to put the terminal back, prepared by the terminal console once
// it has the terminal: the descriptor, the mode it had before, and the bytes that leave the
// alternate screen and show the cursor again.
void terminal_restore_arm(int fd, const termios& mode, const char* sequence, size_t length);
void terminal_restore_disarm();

// The statuses the machine itself ends a run with (the installer's ExitCode names them
// too): memory ran out; a key wait that needs a decision found no key left; the response
// file (or the clock setting) cannot be read or holds a token it does not know; the
// terminal cannot show the screens (no cursor addressing, unknown or empty TERM); an
// assertion of the screen library failed (a fixed window's save buffer could not be had).
constexpr int kExitOutOfMemory = 15;
constexpr int kExitNoKeyLeft = 99;
constexpr int kExitBadResponseFile = 98;
constexpr int kExitTerminalUnusable = 97;
constexpr int kExitAssertion = 96;

}  // namespace pc
