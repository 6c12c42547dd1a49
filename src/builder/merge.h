// An existing destination library at start-up: the printers it holds, read back from its
// control document, are flagged in the catalogue as installed and, when asked, marked
// again, so that the new library can include them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "builder/document.h"

// Merge modes: flag the printers found, or flag and mark them for installing.
constexpr int kMergeLog = 1;
constexpr int kMergeMark = 0xFF;

// Results of find_and_flag.
constexpr int kNotFound = 0;
constexpr int kLogged = 1;
constexpr int kMarked = 2;

struct OldDocument {
  // The document's bytes followed by zero bytes, so that the text always ends; empty when
  // none was read.
  std::vector<uint8_t> bytes;
};

extern OldDocument old_document;

// One line of a control document as the merge reads it: the name field and the driver
// file field, each ending early where the line or the data ends, or at a NUL.
struct DocumentLine {
  char name[kControlNameWidth + 1] = {};
  char driver[kControlFileWidth + 1] = {};
};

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

// Finds the first printer that the document's name stands for and flags it and its vendor
// (marking both with kMergeMark): kNotFound, kLogged or kMarked. Trailing blanks of the
// name are ignored and the comparison covers only the rest, case counting, so a name cut
// to the document's field finds the printer whose full name begins with it.
int find_and_flag(const char* name, int mode);

// Releases the old document.
void old_document_free();
