// The title line, the main menu and the exit double-check.
#pragma once

// Draws the title line in window 1 (nothing while listing).
void title_line();
// Draws the main menu in window 7; it stays behind what follows.
void menu_draw();
// Runs the main menu until ESC ends it.
void menu_loop();
// Compiles the file list of the marked printers and, unless a file is missing, writes the
// destination library (menu option 3 and the install-all form).
void install_selected();
// Asks whether to leave with n printers marked; the key's character, upper-cased.
int exit_double_check(int marked);
