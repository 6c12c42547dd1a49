// Start-up, the command line, the usage screen and the exit routine.
#pragma once

// The program entry after the machine has started. Never returns.
[[noreturn]] void drvset_main(int argc, char** argv);

// Prints the syntax (and what is missing) and ends the process with code 1.
[[noreturn]] void usage_screen(int argc);

// Registered once the screen is the installer's: restores, clears and deletes.
void exit_cleanup();
