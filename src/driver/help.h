// SPDX-License-Identifier: Apache-2.0
// Menu help: F1 in the main menu asks for an option's number and shows the help file the
// control file gave it, from the source path or else from inside the source library.
#pragma once

// Asks for the option and shows at most one help screen; the current window is put back.
void menu_help_choice();
// The help of option n (1 to menu_count) in a pop-up, until a key.
void menu_help_screen(int n);
