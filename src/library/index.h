// The installer's two index tables: the source library's (or the update library's, which
// then takes its place) and the existing destination library's, with their lookups.
#pragma once
#include <cstdio>

#include "library/format.h"
#include "pc/dosfs.h"

struct SourceIndex : IndexTable {};

struct OldLibraryIndex : IndexTable {
  pc::DosFile stream;  // the old library stream; open only in update mode
};

extern SourceIndex source_index;
extern OldLibraryIndex old_library_index;

// Reads header and index from src_stream (positioned at 0 first) into the source index,
// replacing the previous table. A damaged index (too short, or a count the index length
// cannot hold) keeps the items that were read whole and is reported in the current window,
// with a key wait; the result says how the read went.
IndexStatus read_source_index();

// Opens dstlib_path and reads its index into the old library index. The stream stays open
// as the old library stream only in update mode. 0 when read; -1 when the file cannot be
// opened or its index is damaged: the table is then empty and the stream closed.
int read_old_library_index();

// Releases the old library index and closes its stream.
void discard_old_library_index();

// The old library stream, null when none is open; what it reads from is decided here.
FILE* old_library_stream();
void close_old_library_stream();
// The verified image of the old library takes the old library stream's place.
void old_library_read_from(pc::DosFile image);

// The first item of that name (12 characters at most, case ignored), or null.
const index_item* find_source_item(const char* name);
const index_item* find_old_item(const char* name);
