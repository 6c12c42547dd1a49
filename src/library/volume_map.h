// SPDX-License-Identifier: Apache-2.0
// A source library spread over diskettes, as arithmetic: its volume files concatenated are
// the library's logical byte stream, and an rba (relative byte address) is an offset into
// that stream. The records of the volumes found so far say which part of the stream each
// holds. Pure: touches neither the screen nor a file.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "base/settings.h"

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
  vdisk_record volume1;  // the static record; later ones are linked behind it and owned here
  std::vector<std::unique_ptr<vdisk_record>> later;
  int16_t VDISK_COUNT = 0;  // known volumes: 0 before locating, then only growing
  int16_t mounted = 0;      // volume whose file src_stream has open
  vdisk_record* current = nullptr;
  char volume_letter[2] = "A";  // of the last volume discovered
  bool swap_notice_shown = false;
  // The library was found as one file without a volume letter: the whole library, with no
  // further volume to ask for; data the index places beyond its end is missing from it.
  bool single_file = false;
  // The library located (srclib, or updlib when that took its place); further volumes are
  // named after it.
  char libname[81] = {};
};

extern Volumes volumes;

// Forget every volume, releasing the records (the transfer buffer goes too: see volume.h).
void volumes_reset();

// Record of volume n, searched from volume 1; null when not known.
vdisk_record* find_volume(int n);
// The last volume found.
vdisk_record* last_volume();

// Whether the rba lies in the volume's range (its end included: a file may start there
// and lie wholly on the next volume).
bool volume_covers(const vdisk_record& r, int64_t rba);
// k when rba..rba+size lies wholly on r (volume k), -k when it runs on into k+1.
int volume_span(const vdisk_record& r, int64_t rba, int64_t size);

// The volume numbers in the order files are taken from them: 1, -1, 2, -2, ... (k, then
// the files that run on from k into k+1, then k+1), so each is read while its diskette is
// in and one spanning two between them. The number after v.
constexpr int next_in_volume_order(int v) {
  return v > 0 ? -v : -v + 1;
}

// Volume 1 as located: the record takes the label, the path and the size, and its range
// starts the stream. It becomes the mounted volume.
void set_first_volume(const char* label, const char* path, int64_t size);
// A newly found volume after the last one, its range following on: the record, numbered
// VDISK_COUNT + 1.
vdisk_record* add_volume(const char* label, const char* path, int64_t size);
