#include "library/gpd.h"

#include "library/format.h"
#include "pc/ascii.h"

GpdWidthRefs gpd_width_refs(const uint8_t* data, size_t size) {
  GpdWidthRefs out;
  if (size < kGpdTableWordAt + 2) {
    out.status = GpdTableStatus::kTooShort;
    return out;
  }
  out.table_offset = get_le16(data + kGpdTableWordAt);
  size_t table = out.table_offset;
  if (table + 2 > size) {
    out.status = GpdTableStatus::kTableOutside;
    return out;
  }
  out.entry_count = get_le16(data + table);
  size_t fit = (size - table - 2) / 4;
  size_t count = out.entry_count;
  if (count > fit) {
    out.status = GpdTableStatus::kTableTruncated;
    count = fit;
  }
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
    out.refs.push_back(ref);
  }
  return out;
}
