// Values the control file's dot-commands set: titles, menu texts, prompts, messages.
// Capacities are the characters kept; each field has room for its terminator.
#pragma once

struct CatalogueSettings {
  char main_title[80] = "LIBRARY/DRIVER INSTALLATION PROCEDURE";
  char menu_opt[4][81] = {"Options", "Mark/Unmark items to be installed.", "List selected items.",
                          "Install selected items"};
  char menu_help[4][15] = {};  // [1]..[3], stored upper case
  int menu_count = 3;
  char esc_msg[81] = "Exit to DOS";
  char category_title[50] = "Category";
  char item_title[50] = "Item";
  char disk_volname[30] = "PRINT DISK ";
  char default_driver[21] = "Printer not listed";
  char* dswap_message = nullptr;  // owned; null for none
};

extern CatalogueSettings catalogue_settings;
