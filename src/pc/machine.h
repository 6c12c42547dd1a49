// The process around the program: start, exit, signals and the last words on stderr.
#pragma once

namespace pc {

// Called first thing in main: chooses the console, hooks SIGINT/SIGTERM/SIGHUP and
// registers the machine's own exit handler (which runs after the program's).
void machine_start(int argc, char** argv);

// A line printed on standard error after the terminal is restored at exit (the reason a
// run ended abnormally). Escape bytes (0xF8 and the next byte, 0xFF) are left out.
void set_exit_message(const char* text);

// The screen is to stay as drawn after the program ends (the usage screen): the terminal
// shows it on its normal screen, the script console prints its rows to standard output.
void keep_screen_on_exit();
bool screen_kept_on_exit();

// An assertion failed or the program must stop at once: the text (one or more lines) goes
// to standard error after the terminal is restored, and the process ends with status 3
// through exit(), so the exit handlers still remove temporary files.
[[noreturn]] void abnormal_end(const char* text);

// A descriptor that becomes readable when a signal arrives (for waits that poll).
int signal_fd();

// A signal that arrived; 0 when none. Checked at every poll and wait: the run then ends
// through exit() with 128 + the signal's number.
int pending_signal();
void check_signals();

// Exit status the script console uses when a key wait finds no key left in the response
// file, and when the response file cannot be read or holds a token it does not know.
constexpr int kExitNoKeyLeft = 99;
constexpr int kExitBadResponseFile = 98;

}  // namespace pc
