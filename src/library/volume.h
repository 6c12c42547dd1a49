// SPDX-License-Identifier: Apache-2.0
// Reading a source library spread over diskettes (the arithmetic is in volume_map.h): one
// volume file is open at a time, as src_stream; the others are asked for when needed, with
// the disk-change dialog.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/settings.h"
#include "library/format.h"
#include "library/volume_map.h"

// The buffer a driver file is fetched into. It starts at 32,767 bytes and grows, as the
// data arrives, to hold a longer file whole.
constexpr uint32_t kTransferSize = 32767;
struct Transfer {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kTransferSize);
  uint32_t length = 0;  // bytes the last fetch brought; the rest of the buffer is stale
};
extern Transfer transfer;

// The source library's stream, src_stream: opened at start-up, reopened on each volume
// change, closed at the end, all here. Null when none is open.
FILE* src_stream();
// Opens the library (or volume) file as src_stream, with the 20,480-byte stream buffer (a
// refused buffer ends the run with 15); false when it cannot be opened.
constexpr size_t kSourceBufferSize = 20480;
bool src_stream_open(const char* path);
void src_stream_close();

// Make volume n the mounted volume, asking for its diskette until its file is there. ESC
// at the prompt ends the run with 3; a volume that has no record ends it with 5.
void mount_volume(int n, const char* caller);
// Mount the volume after the mounted one, discovering (and asking for) it when not known.
// A known one is stepped on to without its disk, which is asked for, until it is in, when
// something is read from that volume.
void mount_next_volume(const char* caller);

// The disk-change dialog in window 9 (the swap notice first, once per run); the key.
// looked_for holds the files looked for in vain. When no key can answer (a batch run with
// no key left), the run ends with 5 after naming each of them on standard error.
uint16_t disk_prompt(const char* label, const std::vector<std::string>& looked_for);

// k when rba..rba+size lies wholly on volume k, -k when it runs on from k to k+1, 0 for
// rba 0. May discover volumes.
int compute_source_volume(uint32_t rba, uint32_t size, const char* caller);

// Position a stream at an rba, mounting the byte's volume first; 0 on success. In update
// mode, and for rba 0, the stream is seeked to rba itself.
int fseek_volume(FILE* stream, uint32_t rba, int origin);

// Reads the rest (total - got bytes) from the start of the next volume into the buffer at
// got, growing it as the bytes arrive; the count read. 0 in update mode.
uint32_t read_spanned_volumes(std::vector<uint8_t>* buffer, uint32_t total, uint32_t got);
// Whether a short read from the mounted volume's stream stopped at the size the volume had
// when it was found, so that the rest lies on the next volume. A volume file that has
// become shorter since stops before that: the rest is on no other volume.
bool volume_ended(FILE* stream);

// Where a copy puts an item's data: room(want, &size) gives memory for up to `want` of the
// next bytes (size says how many fit, at least 1), filled(n) takes the n bytes put there
// and returns false to stop the copy (its own failure, reported by its owner).
class ItemSink {
 public:
  virtual uint8_t* room(uint32_t want, uint32_t* size) = 0;
  virtual bool filled(uint32_t n) = 0;
  // The n bytes of `in` at `from`, unread: true when the sink takes them as they lie (it
  // reads them itself, elsewhere), false when they are to be read into its room.
  virtual bool take(FILE* in, int64_t from, uint32_t n) {
    (void)in;
    (void)from;
    (void)n;
    return false;
  }

 protected:
  ~ItemSink() = default;
};

// The volume number that stands for the installed library in update mode: a file taken
// from there is read from the old library stream, not from a volume of the source.
constexpr int16_t kOldLibraryVolume = 254;

// Reads an item's data from where it lies: the source library, volume after volume, or,
// for vnumber kOldLibraryVolume in update mode, the old library stream. Without a sink the
// data is gathered whole in the transfer buffer, which grows as the bytes arrive
// (transfer.length then says how many came, unless the seek failed); with `write`, it goes
// to that sink piece by piece: read straight into the sink's room when the data lies wholly
// in the file open for it, otherwise through the transfer buffer. A failed seek and data
// the library does not hold are reported in the current window under `name`; the spanned
// reads are traced at debug level 1. The bytes read.
uint32_t read_item_data(const index_item* item, int vnumber, const char* name,
                        ItemSink* write = nullptr);
// The host's error of read_item_data's last read when that failed; 0 when the data ended
// short (the file holds fewer bytes than its index says) or came whole.
int last_item_read_error();

// Reads n bytes of an item's data, from `from` on, where they lie, when the whole of the
// data lies in the file open for it (its volume mounted, or the old library stream) by the
// volume records and by that file's size, taken at the first such read after a mount or
// reread_file_sizes(); false when it does not, or the bytes could not be read. Nothing is
// mounted, asked for or reported: the caller then fetches the file whole.
bool read_item_part(const index_item* item, int vnumber, uint32_t from, uint8_t* bytes, uint32_t n);
// Has read_item_part take the files' sizes afresh (each compile starts so): a file may have
// lost its end since.
void reread_file_sizes();

// A stream of its own on a member of the source library (a control file, a help file),
// opened with mode on the volume file that holds the member's first byte and positioned
// there; src_stream keeps its own place. Null when the member cannot be reached. What the
// stream gives ends with that volume's file. *whole, when asked, says whether that file
// holds the member to its end (false too when its size cannot be had).
FILE* open_member(const index_item* item, const char* mode, bool* whole = nullptr);

// Fetches an item's file whole into the transfer buffer, from the source library, or, for
// vnumber kOldLibraryVolume in update mode, from the old library stream. Returns the bytes
// fetched (also in transfer.length); fewer than the item's length only when the library
// ran out, which is reported in the current window.
uint32_t fetch_file_data(const index_item* item, int vnumber);
