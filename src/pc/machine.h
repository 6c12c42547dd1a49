// The process around the program: start, exit, signals and the last words on stderr.
#pragma once
#include <cstddef>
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
// outcome line, then exit with the status.
[[noreturn]] void end_before_start(int status);

// The screen is to stay as drawn after the program ends (the usage screen): the terminal
// shows it on its normal screen, the script console prints its rows to standard output.
void keep_screen_on_exit();
bool screen_kept_on_exit();

// An assertion failed or the program must stop at once: the text (one or more lines) goes
// to standard error after the terminal is restored, and the process ends with status
// (3 unless told) through exit(), so the exit handlers still remove temporary files.
[[noreturn]] void abnormal_end(const char* text, int status = 3);

// A descriptor that becomes readable when a signal arrives (for waits that poll).
int signal_fd();

// A signal that arrived; 0 when none. Checked at every poll and wait: the run then ends
// through exit() with 128 + the signal's number.
int pending_signal();
void check_signals();

// The signals that end a process at once (SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU): their handler puts the terminal
// back and removes this run's temporary files with async-signal-safe calls only, then
// raises the signal again under the disposition it had before, so the status (and any
// core dump) are what they would have been. A signal ignored at start stays ignored.
void fatal_signals_hook();

// This run's temporary files by host path, for that handler, which can do no more than
// unlink them: the path is resolved and copied into a fixed slot when the file is recorded.
enum class TempFile { kImage, kLibrary };
void temp_file_record(TempFile which, const char* dos_name);
void temp_file_forget(TempFile which);
// The host path recorded, "" when none (tests).
std::string temp_file_recorded(TempFile which);

// What the handler writes to put the terminal back, prepared by the terminal console once
// it has the terminal: the descriptor, the mode it had before, and the bytes that leave the
// alternate screen and show the cursor again.
void terminal_restore_arm(int fd, const termios& mode, const char* sequence, size_t length);
void terminal_restore_disarm();

// Exit statuses of the consoles: a key wait that needs a decision found no key left; the
// response file (or the clock setting) cannot be read or holds a token it does not know;
// the terminal cannot show the screens (no cursor addressing, unknown or empty TERM).
constexpr int kExitNoKeyLeft = 99;
constexpr int kExitBadResponseFile = 98;
constexpr int kExitTerminalUnusable = 97;

}  // namespace pc
