// SPDX-License-Identifier: Apache-2.0
#include "library/volume_map.h"

#include "screen/util.h"

// Lays volumes end to end as one run of rbas, in a linked list that starts at volume1.
// set_first_volume comes before add_volume, which starts each range where the last one ended.
Volumes volumes;

void volumes_reset() {
  // Frees the records in later, so pointers from find_volume or add_volume no longer hold.
  volumes = Volumes{};
}

vdisk_record* find_volume(int n) {
  if (volumes.VDISK_COUNT == 0) return nullptr;
  for (vdisk_record* r = &volumes.volume1; r != nullptr; r = r->next)
    if (r->number == n) return r;
  return nullptr;
}

vdisk_record* last_volume() {
  vdisk_record* r = &volumes.volume1;
  while (r->next != nullptr) r = r->next;
  return r;
}

bool volume_covers(const vdisk_record& r, int64_t rba) {
  return r.osetlow <= rba && rba <= r.osethigh;
}

int volume_span(const vdisk_record& r, int64_t rba, int64_t size) {
  // With osethigh 1000, rba 900 and size 100 stay on the volume; size 101 gives -number.
  return rba + size > r.osethigh ? -r.number : r.number;
}

void set_first_volume(const char* label, const char* path, int64_t size) {
  vdisk_record& r = volumes.volume1;
  txt_copy(r.label, label, sizeof r.label);
  txt_copy(r.path, path, sizeof r.path);
  r.volsize = size;
  r.osetlow = 0;
  r.osethigh = size;
  volumes.mounted = 1;
}

vdisk_record* add_volume(const char* label, const char* path, int64_t size) {
  vdisk_record* prev = last_volume();
  // Held by pointer, so a record keeps its address, and its links, when the vector grows.
  vdisk_record* r = volumes.later.emplace_back(std::make_unique<vdisk_record>()).get();
  r->number = ++volumes.VDISK_COUNT;
  txt_copy(r->label, label, sizeof r->label);
  txt_copy(r->path, path, sizeof r->path);
  r->volsize = size;
  r->osetlow = prev->osethigh;
  r->osethigh = r->osetlow + r->volsize;
  r->prev = prev;
  prev->next = r;
  return r;
}
