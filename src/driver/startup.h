// SPDX-License-Identifier: Apache-2.0
// Start-up, the command line and the usage screen.
#pragma once

// The program entry after the machine has started. Never returns.
[[noreturn]] void drvset_main(int argc, char** argv);

// --help, -h or --version as the only parameter: the usage text or the program's name and
// version on standard output. True when it was one of them: the run then ends (0, or 1
// when standard output could not take it).
bool conventional_option(int argc, char** argv);

// Prints the syntax (and what is missing) and ends the process with code 1.
[[noreturn]] void usage_screen(int argc);
