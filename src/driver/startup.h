// Start-up, the command line and the usage screen.
#pragma once

// The program entry after the machine has started. Never returns.
[[noreturn]] void drvset_main(int argc, char** argv);

// Prints the syntax (and what is missing) and ends the process with code 1.
[[noreturn]] void usage_screen(int argc);
