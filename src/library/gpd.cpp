// SPDX-License-Identifier: Apache-2.0
#include "library/gpd.h"

#include "library/format.h"
#include "pc/ascii.h"

GpdWidthRefs gpd_width_refs(const uint8_t* data, size_t size) {
  GpdWidthRefs out;
  // With have equal to size there is nothing further to ask for, so one call completes the result.
  gpd_width_refs_partial(data, size, size, &out);
  return out;
}

size_t gpd_width_refs_partial(const uint8_t* data, size_t have, size_t size, GpdWidthRefs* refs) {
  GpdWidthRefs& out = *refs;
  // Each call starts afresh and keeps nothing from the last, so data must again hold the file from
  // its first byte. Until 0 is returned, *refs is only partly filled.
  out = GpdWidthRefs{};
  if (have > size) have = size;
  if (size < kGpdTableWordAt + 2) {
    out.status = GpdTableStatus::kTooShort;
    return 0;
  }
  if (have < kGpdTableWordAt + 2) return kGpdTableWordAt + 2;
  out.table_offset = get_le16(data + kGpdTableWordAt);
  size_t table = out.table_offset;
  if (table + 2 > size) {
    out.status = GpdTableStatus::kTableOutside;
    return 0;
  }
  if (have < table + 2) return table + 2;
  out.entry_count = get_le16(data + table);
  // Whole entries that fit after the count word: a file of 300 bytes with its table at 270 has
  // room for (300 - 270 - 2) / 4 = 7.
  size_t fit = (size - table - 2) / 4;
  size_t count = out.entry_count;
  if (count > fit) {
    out.status = GpdTableStatus::kTableTruncated;
    count = fit;
  }
  if (have < table + 2 + 4 * count) return table + 2 + 4 * count;
  // What the name records need: first their length words, then the names those give.
  size_t lengths = 0, names = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + table + 2 + 4 * i;
    size_t record = get_le16(entry + 2);
    if (entry[1] != kGpdWidthTableKind || record + 5 > size) continue;
    if (record + 5 > lengths) lengths = record + 5;
    // The length word is not here yet. lengths now exceeds have, so the call returns before the
    // incomplete names figure is used.
    if (record + 5 > have) continue;
    size_t length = get_le16(data + record + 3);
    // A name that will be refused anyway asks for no bytes.
    if (length == 0 || length > kItemNameSize || record + 5 + length > size) continue;
    if (record + 5 + length > names) names = record + 5 + length;
  }
  if (have < lengths) return lengths;
  if (have < names) return names;
  // All the bytes this pass reads are now present, so its checks are against size alone.
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + table + 2 + 4 * i;
    if (entry[1] != kGpdWidthTableKind) continue;
    GpdWidthRef ref;
    ref.entry = static_cast<int>(i);
    ref.record_offset = get_le16(entry + 2);
    size_t record = ref.record_offset;
    if (record + 5 > size) {
      ref.status = GpdRefStatus::kRecordOutside;
    } else {
      ref.name_length = get_le16(data + record + 3);
      // Tested before the length limit, so an overlong name that also leaves the file counts as
      // truncated.
      if (record + 5 + ref.name_length > size) {
        ref.status = GpdRefStatus::kNameTruncated;
      } else if (ref.name_length == 0) {
        ref.status = GpdRefStatus::kNameEmpty;
      } else if (ref.name_length > kItemNameSize) {
        ref.status = GpdRefStatus::kNameTooLong;
      } else {
        for (size_t k = 0; k < ref.name_length; ++k) {
          ref.name += ascii_upper(static_cast<char>(data[record + 5 + k]));
        }
      }
    }
    // Refused references are kept too, with their status and an empty name.
    out.refs.push_back(ref);
  }
  return 0;
}
