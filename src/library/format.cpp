// SPDX-License-Identifier: Apache-2.0
#include "library/format.h"

#include <cstdio>
#include <cstring>

#include "pc/ascii.h"

namespace {

// Both the hashed lookup and item_name_matches fold case through here, so the two cannot disagree
// on which names are equal.
uint8_t upper(uint8_t c) {
  return static_cast<uint8_t>(ascii_upper(static_cast<char>(c)));
}

// The lookup key of a name: its first 12 characters up to a NUL, upper-cased, padded
// with NULs, so that equal keys are exactly the names the comparison calls equal.
void make_key(const char* name, size_t limit, uint8_t key[kItemNameSize]) {
  // The bounds are tested before the byte is read, because a stored name of exactly 12 characters
  // has no NUL to stop at. "abc.gpd" becomes "ABC.GPD" and five NULs.
  size_t i = 0;
  for (; i < limit && i < kItemNameSize && name[i] != 0; ++i)
    key[i] = upper(static_cast<uint8_t>(name[i]));
  // Whatever followed the NUL in the source is left out of the key; otherwise leftover bytes would
  // make equal names differ under memcmp.
  for (; i < kItemNameSize; ++i) key[i] = 0;
}

// FNV-1a over all 12 bytes, padding included; the unsigned product wraps modulo 2^32. Different
// keys may share a hash, so the callers still compare the keys themselves.
uint32_t key_hash(const uint8_t key[kItemNameSize]) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < kItemNameSize; ++i) h = (h ^ key[i]) * 16777619u;
  return h;
}

}  // namespace

// Built byte by byte, so p needs no alignment and the host's byte order does not matter.
uint16_t get_le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void put_le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The bytes 01 00 A0 86 give the words 0x0001 and 0x86A0, thus 0x000186A0. The high word is
// widened before the shift, as a 16-bit value would be promoted to a signed int and could
// overflow.
uint32_t get_swapped32(const uint8_t* p) {
  return (static_cast<uint32_t>(get_le16(p)) << 16) | get_le16(p + 2);
}

void put_swapped32(uint8_t* p, uint32_t v) {
  put_le16(p, static_cast<uint16_t>(v >> 16));
  put_le16(p + 2, static_cast<uint16_t>(v & 0xFFFF));
}

// The fields not set here keep the defaults of flib_header.
flib_header header_for(uint16_t item_count) {
  flib_header h;
  h.item_count = item_count;
  // item_count must not exceed kMaxIndexItems: 2,621 items give 65,525 bytes, but 2,622 would give
  // 65,550 and wrap to 14. library_image checks this before it calls.
  h.index_length = static_cast<uint16_t>(item_count * kIndexItemSize);
  return h;
}

// Fields are placed one at a time because the struct in memory may hold padding, while the 14
// bytes of the file hold none.
void header_encode(const flib_header& h, uint8_t out[kFlibHeaderSize]) {
  out[0] = h.format_byte;
  put_le16(out + 1, h.signature);
  std::memcpy(out + 3, h.reserved, sizeof h.reserved);
  out[8] = h.format_byte2;
  put_le16(out + 9, h.index_length);
  out[11] = h.item_length;
  put_le16(out + 12, h.item_count);
}

// Nothing is judged here: the format bytes, signature and item length come back as read, even
// where they differ from the defaults.
flib_header header_decode(const uint8_t in[kFlibHeaderSize]) {
  flib_header h;
  h.format_byte = in[0];
  h.signature = get_le16(in + 1);
  std::memcpy(h.reserved, in + 3, sizeof h.reserved);
  h.format_byte2 = in[8];
  h.index_length = get_le16(in + 9);
  h.item_length = in[11];
  h.item_count = get_le16(in + 12);
  return h;
}

void item_encode(const index_item& item, uint8_t out[kIndexItemSize]) {
  std::memcpy(out, item.name, kItemNameSize);
  put_swapped32(out + 12, item.data_offset);
  put_swapped32(out + 16, item.data_length);
  std::memcpy(out + 20, item.trailer, kItemTrailerSize);
}

index_item item_decode(const uint8_t in[kIndexItemSize]) {
  index_item item;
  std::memcpy(item.name, in, kItemNameSize);
  item.data_offset = get_swapped32(in + 12);
  item.data_length = get_swapped32(in + 16);
  std::memcpy(item.trailer, in + 20, kItemTrailerSize);
  return item;
}

// The bound is tested first, since a 12-character name fills the field without a NUL.
std::string item_name(const index_item& item) {
  size_t n = 0;
  while (n < kItemNameSize && item.name[n] != 0) ++n;
  return std::string(item.name, n);
}

std::string printable_name(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    // Unsigned, so that a byte such as 0xE4 shifts to the digits E and 4 instead of a negative
    // subscript. A backslash passes through unchanged, so the result is for display and cannot be
    // reliably turned back.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F) {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

bool item_set_name(index_item* item, const char* name) {
  size_t n = std::strlen(name);
  // Checked before the item is touched, which is what leaves it unchanged on failure.
  if (n > kItemNameSize) return false;
  // Clears the rest of a longer earlier name and supplies the NULs after a shorter new one.
  std::memset(item->name, 0, kItemNameSize);
  std::memcpy(item->name, name, n);
  return true;
}

// Gives the first reason met, as a string literal the caller must not free.
const char* member_name_problem(const std::string& name) {
  if (name.empty() || name == ".") return "names no file";
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    // With a signed char, bytes from 0x80 up would compare as negative and be refused as control
    // bytes; here they pass.
    if (u < 0x20 || u == 0x7F) return "holds a control byte";
    if (c == '/' || c == '\\') return "holds a directory separator";
    // A colon only ever follows a drive letter; no host name needs one.
    if (c == ':') return "holds a drive letter";
  }
  // A DOS name has one point at most; two in a row would step up a directory wherever the
  // name is ever joined to a path.
  if (name.find("..") != std::string::npos) return "holds \"..\"";
  return nullptr;
}

bool item_name_matches(const index_item& item, const char* name) {
  for (int i = 0; i < kItemNameSize; ++i) {
    uint8_t a = upper(static_cast<uint8_t>(item.name[i]));
    uint8_t b = upper(static_cast<uint8_t>(name[i]));
    if (a != b) return false;
    // The two bytes are equal here, so a zero means both names ended together. Stopping also keeps
    // the loop from reading past the terminator of name.
    if (a == 0) return true;
  }
  // All 12 characters agree; anything longer in name is not looked at.
  return true;
}

const char* index_status_text(IndexStatus status) {
  switch (status) {
    case IndexStatus::kOk:
      return "index read";
    case IndexStatus::kShortHeader:
      return "the file is shorter than the library header";
    case IndexStatus::kCountBeyondLength:
      return "the item count needs more room than the index length gives";
    case IndexStatus::kShortIndex:
      return "the index runs past the end of the file";
  }
  // Reached only by a value outside the enumerators. With no default in the switch, a compiler can
  // warn when a new status has no text.
  return "unknown index status";
}

IndexStatus index_parse(const uint8_t* data, size_t size, flib_header* header,
                        std::vector<index_item>* items) {
  items->clear();
  if (size < static_cast<size_t>(kFlibHeaderSize)) {
    // Keep what there was of the header, the rest zero; there is no index to take.
    uint8_t bytes[kFlibHeaderSize] = {};
    // With size 0 nothing is copied, so data may then be null.
    if (size > 0) std::memcpy(bytes, data, size);
    *header = header_decode(bytes);
    return IndexStatus::kShortHeader;
  }
  *header = header_decode(data);
  IndexStatus status = IndexStatus::kOk;
  // Items are taken only from bytes that are both part of the index and really there, so
  // neither a lying count nor a truncated file leads the reader past what was read.
  size_t room = header->index_length;
  size_t wanted = static_cast<size_t>(header->item_count) * kIndexItemSize;
  // This status takes precedence: a file that is also cut short still reports the count.
  if (wanted > room) status = IndexStatus::kCountBeyondLength;
  size_t present = size - kFlibHeaderSize;
  if (room > present) {
    // A cut index is an error only if it costs items. With an index length of 100 and 60 bytes
    // present, a count of 2 needs 50 and stays kOk, while a count of 4 gives kShortIndex.
    if (status == IndexStatus::kOk && wanted > present) status = IndexStatus::kShortIndex;
    room = present;
  }
  size_t count = header->item_count;
  // Rounds down to whole items: 60 bytes of room yield two, and the last 10 bytes are ignored.
  if (count > room / kIndexItemSize) count = room / kIndexItemSize;
  items->reserve(count);
  const uint8_t* p = data + kFlibHeaderSize;
  for (size_t i = 0; i < count; ++i, p += kIndexItemSize) items->push_back(item_decode(p));
  return status;
}

void NameLookup::build(const std::vector<index_item>& items) {
  // Capacity is a power of two, so a mask can replace the modulo, and at least twice the item
  // count, so empty slots remain to end each probe. Nine items need 18 and get 32.
  size_t capacity = 16;
  while (capacity < items.size() * 2) capacity *= 2;
  slots_.assign(capacity, Slot{{}, -1});
  size_t mask = capacity - 1;
  for (size_t i = 0; i < items.size(); ++i) {
    Slot s;
    make_key(items[i].name, kItemNameSize, s.key);
    s.item = static_cast<int32_t>(i);
    // Linear probing: a slot taken by another key sends the search to the next one, wrapping at
    // the end of the table.
    for (size_t at = key_hash(s.key) & mask;; at = (at + 1) & mask) {
      if (slots_[at].item < 0) {
        slots_[at] = s;
        break;
      }
      // The same key again: the earlier item keeps the slot, as a scan would find it.
      if (std::memcmp(slots_[at].key, s.key, kItemNameSize) == 0) break;
    }
  }
}

int NameLookup::find(const char* name) const {
  // A lookup never built, or cleared, has no slots to probe, and its mask would be meaningless.
  if (slots_.empty()) return -1;
  uint8_t key[kItemNameSize];
  make_key(name, kItemNameSize, key);
  size_t mask = slots_.size() - 1;
  for (size_t at = key_hash(key) & mask;; at = (at + 1) & mask) {
    const Slot& s = slots_[at];
    // Slots are never freed one by one, so a gap proves that the key was not stored further along.
    if (s.item < 0) return -1;
    if (std::memcmp(s.key, key, kItemNameSize) == 0) return s.item;
  }
}

void NameLookup::clear() {
  slots_.clear();
  slots_.shrink_to_fit();
}

IndexStatus index_table_load(IndexTable* table, const uint8_t* data, size_t size) {
  index_table_clear(table);
  IndexStatus status = index_parse(data, size, &table->header, &table->items);
  // Counts the items really taken, which may be fewer than header.item_count. The index length
  // limits them to 2,621, so the cast loses nothing.
  table->item_count = static_cast<uint16_t>(table->items.size());
  // The lookup stores positions in items, so it must be rebuilt whenever that vector changes.
  table->lookup.build(table->items);
  return status;
}

// The header stays as it was; a caller that wants it reset must do so itself.
void index_table_clear(IndexTable* table) {
  table->items.clear();
  table->items.shrink_to_fit();
  table->item_count = 0;
  table->lookup.clear();
}

const index_item* index_table_find(const IndexTable& table, const char* name) {
  int at = table.lookup.find(name);
  // Points into the table's own vector, so it is valid only until the table is loaded or cleared
  // again.
  return at < 0 ? nullptr : &table.items[static_cast<size_t>(at)];
}

std::vector<uint8_t> library_image(const std::vector<LibraryMember>& members) {
  // Must come before the count is narrowed to 16 bits. An empty result means refusal; a library
  // without members still gives a 14-byte image.
  if (members.size() > static_cast<size_t>(kMaxIndexItems)) return {};
  uint16_t count = static_cast<uint16_t>(members.size());
  flib_header h = header_for(count);
  size_t total = kFlibHeaderSize + h.index_length;
  for (const LibraryMember& m : members) total += m.data.size();
  std::vector<uint8_t> image(total);
  header_encode(h, image.data());
  // Data starts right behind the index. Two members of 100 and 30 bytes get offsets 14 + 50 = 64
  // and 164, in an image of 194 bytes.
  uint32_t offset = static_cast<uint32_t>(kFlibHeaderSize + h.index_length);
  uint8_t* item_at = image.data() + kFlibHeaderSize;
  for (const LibraryMember& m : members) {
    index_item item;
    // The item's name starts zeroed, so a shorter name is NUL-padded.
    std::memcpy(item.name, m.name.data(),
                m.name.size() < kItemNameSize ? m.name.size() : kItemNameSize);
    item.data_offset = offset;
    item.data_length = static_cast<uint32_t>(m.data.size());
    std::memcpy(item.trailer, m.trailer, kItemTrailerSize);
    item_encode(item, item_at);
    // An empty member still gets its item, with the same offset as the member after it.
    if (!m.data.empty()) std::memcpy(image.data() + offset, m.data.data(), m.data.size());
    item_at += kIndexItemSize;
    offset += static_cast<uint32_t>(m.data.size());
  }
  return image;
}

std::string volume_file_name(const char* library_name, char letter) {
  std::string name = volume_label(library_name, letter);
  if (name.find('.') == std::string::npos) name += ".SLB";
  return name;
}

std::string volume_label(const char* library_name, char letter) {
  std::string label = library_name;
  label += letter;
  return label;
}

void format_rba(char out[10], uint32_t rba) {
  // Four digits, a colon, four digits and the NUL fill the 10 bytes exactly.
  std::snprintf(out, 10, "%04X:%04X", static_cast<unsigned>(rba >> 16),
                static_cast<unsigned>(rba & 0xFFFF));
}
