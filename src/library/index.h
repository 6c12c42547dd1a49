// SPDX-License-Identifier: Apache-2.0
// The installer's two index tables: the source library's (or the update library's, which
// then takes its place) and the existing destination library's, with their lookups.
#pragma once
#include <cstdio>
#include <memory>

#include "library/format.h"
#include "pc/streams.h"

struct SourceIndex : IndexTable {};

class ImageCopy;

struct OldLibraryIndex : IndexTable {
  pc::DosFile stream;  // the old library stream; open only in update mode
  // Its image while it is made: the copy, its bytes, and whether every piece came back
  // from it as it went.
  pc::DosFile image;
  int64_t image_bytes = 0;
  bool image_whole = false;
  // The image made and checked behind the install (old_library_copy_image_behind).
  std::shared_ptr<ImageCopy> behind;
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
// A read of the installed library that the host refused (an I/O error) ends the run with
// 17, naming the library and the host's reason: nothing can be merged or updated from a
// library that cannot be read, and its absence must not be assumed.
[[noreturn]] void installed_library_not_read(int error);
// A read of the source library that the host refused, after its index was read: ends the
// run with 4, naming the library and the host's reason.
[[noreturn]] void source_library_not_read(int error);

// Releases the old library index and closes its stream.
void discard_old_library_index();

// The old library stream, null when none is open; what it reads from is decided here.
FILE* old_library_stream();
void close_old_library_stream();
// Closes it on a thread of its own, for a run that reads it no more: an image's pages are
// given back to the host meanwhile, while the run puts its new library on the disk.
void close_old_library_stream_behind();
// How a copy of the old library into its image went.
enum class ImageCopied {
  kYes,
  kEmpty,          // the library holds nothing: no image is made
  kNotCreated,     // the image's file cannot be created; errno tells why
  kNotRead,        // the library (or its size) cannot be read; errno tells why, when the host did
  kNotWritten,     // a write to the image, or a read back from it, failed; errno tells why
  kNotTheLibrary,  // dstlib_path is no longer the file this run read
};

// The old library's image, made in two steps so that the screens can say each. First the
// old library is copied, through its stream, into a file of this run's own beside the name
// `to` (the image goes into TMP, which others may share, so it has no name there that
// anyone could take or block), each piece read back and compared as it is written, so that
// the library is read once; the copy stops at the first piece that fails or differs. Never
// kNotTheLibrary: that is for the next step to find.
ImageCopied old_library_copy_image(const char* to);
// Then, when every piece came back as it went and dstlib_path is still the file it was
// copied from, as long as it was, the old library stream reads the image from now on
// (true); otherwise the image goes (false).
bool old_library_use_image();

// The same image, made and checked behind what the run does next, for an install that
// nobody waits at: the file is created and the copy started (the host copies, another
// thread checks each piece against the library), and the old library stream reads the
// image from then on, once dstlib_path is seen to be still the file it is copied from.
// kYes once the copy is under way; kNotRead when the library's size cannot be had; never
// kNotWritten: a copy that fails is told by old_library_image_ready().
ImageCopied old_library_copy_image_behind(const char* to);
// Until the image is copied and checked through `end` (its whole, and no byte more in the
// library, when end is negative): true when it is, and for an image made at once. false
// when the copy or the check of a step up to there failed (one further on is told to a
// later wait, however far the copy has got): *copy_failed then says whether it was the
// copy (errno tells why) and the image is no longer read.
bool old_library_image_ready(int64_t end, bool* copy_failed);

// The first item of that name (12 characters at most, case ignored), or null.
const index_item* find_source_item(const char* name);
const index_item* find_old_item(const char* name);
