// SPDX-License-Identifier: Apache-2.0
// An existing destination library at start-up: the printers it holds, read back from its
// control document, are flagged in the catalogue as installed and, when asked, marked
// again, so that the new library can include them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/document.h"

struct printer_rec;
struct vendor_rec;

// Merge modes: flag the printers found, or flag and mark them for installing.
constexpr int kMergeLog = 1;
constexpr int kMergeMark = 0xFF;

// Results of find_and_flag.
constexpr int kNotFound = 0;
constexpr int kLogged = 1;
constexpr int kMarked = 2;

// One line of a control document as the merge reads it: the name field and the driver
// file field, each ending early where the line or the data ends, or at a NUL.
struct DocumentLine {
  char name[kControlNameWidth + 1] = {};
  char driver[kControlFileWidth + 1] = {};
};

struct OldDocument {
  // The document's bytes followed by zero bytes, so that the text always ends; empty when
  // none was read.
  std::vector<uint8_t> bytes;
  // The records the merge found no printer of the catalogue for: no install keeps them.
  std::vector<DocumentLine> unmatched;
};

extern OldDocument old_document;

// Takes the line that starts at *at and moves *at past its line feed. false, with nothing
// taken, at the end mark, at a NUL, or when no line feed follows. Reads nothing outside
// data[0, size).
bool next_document_line(const uint8_t* data, size_t size, size_t* at, DocumentLine* line);

// The default-driver record, which names no installed printer.
bool is_default_record(const DocumentLine& line);

// Start-up: when a library exists at dstlib_path, the "Existing Library File" choice (1
// flag only, 2 flag and mark; the install-all form takes 1 without a key) and the merge.
// keep 0 releases the old library index and document afterwards; 1 keeps both.
void existing_library_at_startup(int keep);

// Reads the old library index and document and flags the catalogue (mode 0 does nothing).
// An index or document that cannot be read is reported and leaves the catalogue as it was.
void merge_existing_library(int mode);

// Reads "!!ZRLPRT.DAT" of the old library into old_document: 0, or -1.
int read_old_control_document();

// The catalogue's printers by the names a control document knows them by (the profile
// message, or the vendor's name and the printer's), sorted, so that each record of a
// document finds the printers it fits without a walk of the whole list. It holds the
// printers as they are when it is made.
class DocumentNames {
 public:
  DocumentNames();
  // Flags the printer that a record (its name and driver file fields) stands for, and its
  // vendor, marking both with kMergeMark: kNotFound, kLogged or kMarked. Trailing blanks of
  // both fields are ignored; the name is compared on the rest only, case counting, so a
  // name cut to the document's field fits every printer whose full name begins with it.
  // Of several, the record takes the first in catalogue order that no record has taken
  // before (none is flagged yet) whose driver file is the record's (ASCII case ignored);
  // failing that the first not taken; when all are taken, the first.
  int find_and_flag(const char* name, const char* driver, int mode);

 private:
  struct Entry {
    std::string key;  // the name the printer is known by, whole
    size_t position;  // in printer_list
    printer_rec* printer;
    vendor_rec* vendor;
  };
  static std::string written_name(const vendor_rec* v, const printer_rec* p);
  std::vector<Entry> entries_;
};

// One record looked up in the catalogue as it is now (DocumentNames::find_and_flag).
int find_and_flag(const char* name, const char* driver, int mode);

// Releases the old document.
void old_document_free();
