// SPDX-License-Identifier: Apache-2.0
// The title line, the main menu and the exit double-check.
#pragma once

// Draws the main menu in window 7; it stays behind what follows.
void menu_draw();
// Runs the main menu until ESC ends it.
void menu_loop();
// Asks whether to leave with n printers marked; the key's character, upper-cased.
int exit_double_check(int marked);
