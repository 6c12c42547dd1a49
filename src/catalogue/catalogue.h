// SPDX-License-Identifier: Apache-2.0
// The catalogue: vendors, their printers and the info messages, as the control files
// describe them. Records are linked by their own prev/next pointers and owned by their
// lists; the lists live for the whole run. Vendor and printer records and the printers'
// profile messages are pieces of the catalogue's arena; info messages are heap blocks.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "catalogue/arena.h"

// Characters kept in each field. Longer input is cut to the field, so no record ever
// overflows and a name still prints in its record's attribute.
constexpr int kCatNameMax = 99;       // vendor and printer names
constexpr int kCatFileNameMax = 12;   // driver file name, 8.3
constexpr int kCatProfmsgMax = 99;    // profile message
constexpr int kCatMessageMax = 1759;  // info message text

// What the selection and the file-list compile have made of a printer.
enum class PrinterMark : uint8_t {
  kNone,         // not selected
  kSelected,     // marked: the install takes it
  kUnsupported,  // selected, then dropped by the compile as not supported
  kFileMissing,  // selected, but its driver file is in no library
};

// The name (or text) is stored inline behind the fixed part: a record takes
// sizeof(record) + length + 1 bytes. attr_escape, attr and name lie side by side, so text
// output started at &attr_escape prints the name in the record's own attribute. That
// attribute only shows the mark: set_mark sets both, and what to install is decided by the
// mark alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

struct vendor_rec {
  vendor_rec* prev;
  vendor_rec* next;
  int16_t number;       // 1, 2, 3 ... in order of creation; printers refer to it
  uint8_t update;       // created in update mode, or given a printer in update mode
  uint8_t logged;       // one of its printers is in the installed library
  bool marked_;         // through set_mark only
  uint8_t attr_escape;  // always 0xF8
  uint8_t attr;         // 7, or 112 while marked
  char name[];          // as first written

  // Marked with its printers (selection/marking.h keeps the two in step).
  bool is_marked() const { return marked_; }
  void set_mark(bool on);
};

struct printer_rec {
  printer_rec* prev;
  printer_rec* next;
  int16_t vendor_number;
  int16_t seq;      // printer_seq when created or last redefined
  int16_t vnumber;  // source volume of the driver file; 0 until the file-list compiler sets it
  int16_t infomsg;  // 0: none
  uint8_t update;
  uint8_t logged;
  PrinterMark mark_;                    // through set_mark only
  char* profmsg;                        // owned (a piece of the arena); null for none
  char file_name[kCatFileNameMax + 1];  // upper case
  uint8_t attr_escape;                  // always 0xF8
  uint8_t attr;  // the mark drawn: 7 none, 112 marked, 15 unsupported, 143 file missing
  char name[];

  PrinterMark mark() const { return mark_; }
  bool is_marked() const { return mark_ == PrinterMark::kSelected; }
  void set_mark(bool on) { set_mark(on ? PrinterMark::kSelected : PrinterMark::kNone); }
  void set_mark(PrinterMark mark);
};

struct info_message_rec {
  info_message_rec* next;
  info_message_rec* prev;
  int16_t number;
  int16_t use_count;  // printers that name it, counted by the listing
  uint8_t duplicate;  // a second definition was met
  char text[];        // lines joined by a single line feed
};

#pragma GCC diagnostic pop

// Where the printers of one vendor number lie in printer_list: the run runs from first to
// last; both null while the number has no printer.
struct PrinterRun {
  printer_rec* first = nullptr;
  printer_rec* last = nullptr;
};

// An info message's record, its text behind it, is one block of its own size.
struct InfoMessageFree {
  void operator()(info_message_rec* m) const { ::operator delete(m); }
};
using InfoMessagePtr = std::unique_ptr<info_message_rec, InfoMessageFree>;

struct Catalogue {
  vendor_rec* vendor_list = nullptr;  // in ascending case-insensitive order of name
  // vendor_list's records in its order, so that a name is found by halving instead of by
  // walking the list; kept by add_vendor and remove_vendor.
  std::vector<vendor_rec*> vendor_index;
  int16_t vendor_count = 0;  // also the last vendor number given out
  vendor_rec* current_vendor = nullptr;
  printer_rec* printer_list = nullptr;  // one run per vendor, runs in order of first printer
  printer_rec* current_printer = nullptr;
  // Side indexes into printer_list, kept by add_printer and remove_printer, so that a
  // printer finds its place without walking the list. Runs are indexed by the vendor
  // number taken as unsigned, the way the numbers wrap.
  std::vector<PrinterRun> printer_runs;
  printer_rec* printer_tail = nullptr;
  int16_t printer_seq = 1;
  info_message_rec* info_message_list = nullptr;  // in order of definition
  std::vector<InfoMessagePtr> info_messages;      // owns the records of that list
  info_message_rec* info_message_tail = nullptr;
  int16_t info_message_count = 0;  // duplicates not counted
  int16_t info_message_max = 0;
  // Options the control-file reader has taken for the next printer; apply_printer_options
  // consumes them. 0 / empty: none.
  int16_t pending_infomsg = 0;
  char pending_profmsg[kCatProfmsgMax + 1] = {};
  // Where the vendor and printer records and the profile messages live.
  RecordArena arena;
};

extern Catalogue catalogue;

// Release every record and text, and start afresh, settings included (tests).
void catalogue_reset();

// Select the vendor of that name (case-insensitive), creating it in its sorted place.
void add_vendor(const char* name);
// Add a printer under current_vendor, or redefine the one of the same name found in the
// vendor's run. Does nothing while there is no current vendor.
void add_printer(const char* name, const char* file_name);
// The same with both texts' lengths known (neither holds a NUL within its length).
void add_printer(std::string_view name, std::string_view file_name);
// Give current_printer the pending info message number and profile message.
void apply_printer_options();

// Store an info message; a number already stored is flagged and reported in a pop-up.
void store_info_message(int16_t number, const char* text, const char* ctlfile);
info_message_rec* find_info_message(int16_t number);
// 0 for null, else 1 plus the line feeds in the text.
int16_t count_message_lines(const info_message_rec* message);
// An unlinked record (text cut to its field), for stand-ins.
InfoMessagePtr make_info_message(int16_t number, const char* text);

// Drop the printers and vendors that neither the update nor the installed library concern.
void prune_for_update();
// Unlink and release a record; returns the one that followed it.
printer_rec* remove_printer(printer_rec* printer);
vendor_rec* remove_vendor(vendor_rec* vendor);
