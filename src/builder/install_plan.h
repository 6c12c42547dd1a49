// SPDX-License-Identifier: Apache-2.0
// The install plan: the order in which the file list's files go into the new library (by
// source volume, so that each diskette is asked for once) and whether the library format
// can hold them at all.
#pragma once
#include <cstdint>
#include <vector>

// Gives each file of the list whose volume is not known yet its volume (asking for disks
// when the volumes are not all found yet).
void resolve_volumes(const char* caller);

// Links the file list through install_next from filedata.install_head: volume 1 and the
// old library's files, then those spanning 1 and 2, volume 2, and so on.
void install_ordering();

// What the library will take: its files (the control document besides) and its bytes.
struct PlanSize {
  int files = 0;
  uint64_t bytes = 0;
  bool too_many_files = false;  // more than a 16-bit index length holds
  bool too_large = false;       // offsets beyond 32 bits
};
PlanSize plan_size(int document_size);

// The library's header and index as they are written: the control document's item
// (document_size bytes) first, then each file's in install order, the data offsets running
// on from the end of the index.
std::vector<uint8_t> library_head(int document_size);
