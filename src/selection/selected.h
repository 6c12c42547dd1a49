// SPDX-License-Identifier: Apache-2.0
// Main menu option 2: every marked printer with its vendor, one line each, in window 8.
#pragma once

// Changes nothing in the catalogue; current_vendor and current_printer are put back.
void show_selected();
