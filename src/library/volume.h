// A source library spread over diskettes: its volume files concatenated are the library's
// logical byte stream, and an rba (relative byte address) is an offset into that stream.
// One volume file is open at a time, as src_stream; the others are asked for when needed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/settings.h"
#include "library/format.h"

struct vdisk_record {
  vdisk_record* prev = nullptr;
  vdisk_record* next = nullptr;
  int16_t number = 0;
  // Library name and volume letter. Room for the longest library name, so the letter is
  // never cut off.
  char label[kNameSize + 2] = {};
  // Sized like srclib_found, into which it is copied.
  char path[kNameSize] = {};
  // 64-bit, so that rba + size never overflows whatever an index says.
  int64_t volsize = 0;
  int64_t osetlow = 0;   // rba of the volume's first byte
  int64_t osethigh = 0;  // osetlow + volsize
};

struct Volumes {
  vdisk_record volume1;     // the static record; later ones are heap blocks
  int16_t VDISK_COUNT = 0;  // known volumes: 0 before locating, then only growing
  int16_t mounted = 0;      // volume whose file src_stream has open
  vdisk_record* current = nullptr;
  char volume_letter[2] = "A";  // of the last volume discovered
  bool swap_notice_shown = false;
  // The library located (srclib, or updlib when that took its place); further volumes are
  // named after it.
  char libname[81] = {};
};

extern Volumes volumes;

// The buffer a driver file is fetched into. It starts at 32,767 bytes and grows, as the
// data arrives, to hold a longer file whole.
constexpr uint32_t kTransferSize = 32767;
struct Transfer {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kTransferSize);
  uint32_t length = 0;  // bytes the last fetch brought; the rest of the buffer is stale
};
extern Transfer transfer;

// The source library's stream buffer (20,480 bytes) for a newly opened src_stream; a
// refused buffer ends the run with 15.
constexpr size_t kSourceBufferSize = 20480;
void set_source_buffer(FILE* f);

// Forget every volume (releasing the records) and the transfer buffer (tests).
void volumes_reset();

// Record of volume n, searched from volume 1; null when not known.
vdisk_record* find_volume(int n);

// Make volume n the mounted volume, asking for its diskette until its file is there. ESC
// at the prompt ends the run with 3; a volume that has no record ends it with 5.
void mount_volume(int n, const char* caller);
// Mount the volume after the mounted one, discovering (and asking for) it when not known.
void mount_next_volume(const char* caller);

// The disk-change dialog in window 9 (the swap notice first, once per run); the key.
uint16_t disk_prompt(const char* label);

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

// Fetches an item's file whole into the transfer buffer, from the source library, or, for
// vnumber 254 in update mode, from the old library stream. Returns the bytes fetched (also
// in transfer.length); fewer than the item's length only when the library ran out, which
// is reported in the current window.
uint32_t fetch_file_data(const index_item* item, int vnumber);
