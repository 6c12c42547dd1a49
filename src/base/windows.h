// SPDX-License-Identifier: Apache-2.0
// The installer's fixed windows.
#pragma once

constexpr int kWinTitle = 1;
constexpr int kWinVendors = 2;
constexpr int kWinPrinters = 3;
constexpr int kWinPrompt = 4;
constexpr int kWinInfo = 5;
constexpr int kWinMenu = 7;
constexpr int kWinWork = 8;
constexpr int kWinDialog = 9;

extern char work_title[80];
extern char dialog_title[50];

// Define windows 1, 2, 3, 4, 5, 7, 8 and 9, in this order.
void define_windows();

// Draws the title line in window 1 (nothing while listing).
void title_line();
