// SPDX-License-Identifier: Apache-2.0
#include "builder/install_plan.h"

#include "base/prompt.h"
#include "base/settings.h"
#include "builder/filelist.h"
#include "library/check.h"
#include "library/format.h"
#include "library/volume.h"
#include "screen/output.h"

namespace {

// `link` holds the address of the chain's last null pointer, so the first record placed fills
// install_head and each later one its predecessor's install_next, with no case for an empty chain.
void place(filedata_record*** link, filedata_record* r) {
  r->state = FileState::kPlaced;
  r->install_next = nullptr;
  **link = r;
  *link = &r->install_next;
  if (settings().debug_level == 1) win_printf("Vol %d - %s \n", r->vnumber, r->name);
}

}  // namespace

// Every record with volume 0 must have an item, since its offset and length are read unchecked.
void resolve_volumes(const char* caller) {
  for (filedata_record* r = filedata.filedata_list; r != nullptr; r = r->next) {
    if (r->vnumber == 0)
      r->vnumber = static_cast<int16_t>(
          compute_source_volume(r->item->data_offset, r->item->data_length, caller));
  }
}

// No record may still be kPlaced on entry: both loops skip such records, so they would be left out
// of the new chain. kWritten has the value of kCreated, which lets a written list be ordered
// again.
void install_ordering() {
  filedata.install_head = nullptr;
  filedata_record** link = &filedata.install_head;
  int count = 0;
  for (filedata_record* r = filedata.filedata_list; r != nullptr; r = r->next) ++count;
  // Mend: the first file placed is also the head, so a file spanning volumes 1 and 2 goes
  // before volume 2's even when no file lies on volume 1 alone.
  int placed = 0;
  for (int v = 1; placed < count; v = next_in_volume_order(v)) {
    if (v > volumes.VDISK_COUNT) {
      win_printf("VDISK_COUNT exceeded...\n");
      win_printf("Press any key to continue.\n");
      key_wait(KeyWait::kAcknowledge);
      break;
    }
    for (filedata_record* r = filedata.filedata_list; r != nullptr; r = r->next) {
      // Old library files match whatever v is, so the first pass takes them all, mixed with volume
      // 1's in compile order.
      if (r->state == FileState::kPlaced || (r->vnumber != v && r->vnumber != kOldLibraryVolume))
        continue;
      place(&link, r);
      ++placed;
    }
  }
  // Mend: whatever no volume claimed still goes in, in compile order, so that the index
  // and the data written agree.
  for (filedata_record* r = filedata.filedata_list; r != nullptr && placed < count; r = r->next) {
    if (r->state == FileState::kPlaced) continue;
    place(&link, r);
    ++placed;
  }
}

PlanSize plan_size(int document_size) {
  PlanSize p;
  for (const filedata_record* r = filedata.filedata_list; r != nullptr; r = r->next) {
    ++p.files;
    p.bytes += r->item->data_length;
  }
  // Summed in 64 bits, so that a total beyond 32 bits shows in too_large instead of wrapping.
  p.bytes += kFlibHeaderSize + static_cast<uint64_t>(p.files + 1) * kIndexItemSize +
             static_cast<uint64_t>(document_size);
  p.too_many_files = p.files + 1 > kMaxIndexItems;
  p.too_large = p.bytes > UINT32_MAX;
  return p;
}

// Needs the chain from install_ordering, and a plan that plan_size found neither too large nor too
// long: the count is cut to 16 bits and the offsets run in 32.
std::vector<uint8_t> library_head(int document_size) {
  int files = 0;
  for (const filedata_record* r = filedata.install_head; r != nullptr; r = r->install_next) ++files;
  std::vector<uint8_t> head(kFlibHeaderSize + static_cast<size_t>(files + 1) * kIndexItemSize);
  header_encode(header_for(static_cast<uint16_t>(files + 1)), head.data());
  uint8_t* at = head.data() + kFlibHeaderSize;
  // With two files and a 100-byte document, the index has three items; the document follows it and
  // the first file starts 100 bytes later.
  uint32_t running = kFlibHeaderSize + static_cast<uint32_t>(files + 1) * kIndexItemSize;
  index_item document_item;
  item_set_name(&document_item, kControlDocumentName);
  document_item.data_length = static_cast<uint32_t>(document_size);
  document_item.data_offset = running;
  running += document_item.data_length;
  item_encode(document_item, at);
  for (const filedata_record* r = filedata.install_head; r != nullptr; r = r->install_next) {
    at += kIndexItemSize;
    // A copy, because the library's own item must keep the offset its data is read from.
    index_item item = *r->item;
    item.data_offset = running;
    running += item.data_length;
    item_encode(item, at);
  }
  return head;
}
