// SPDX-License-Identifier: Apache-2.0
// The library file format, shared by source, update and destination libraries: a 14-byte
// header, an index of 25-byte items, then the data of every stored file, each whole.
//
// Everything here works on bytes in memory and touches neither the screen nor a file, so
// the installer and the library tool read and write libraries through the same code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kFlibHeaderSize = 14;
constexpr int kIndexItemSize = 25;
constexpr int kItemNameSize = 12;
constexpr int kItemTrailerSize = 5;
// The index length is a 16-bit count of bytes, so an index holds at most 2,621 items.
constexpr int kMaxIndexItems = 0xFFFF / kIndexItemSize;

constexpr uint8_t kFlibFormatByte = 0x0B;
constexpr uint16_t kFlibSignature = 0xABCD;
constexpr uint8_t kFlibFormatByte2 = 0x4C;

struct flib_header {
  uint8_t format_byte = kFlibFormatByte;
  uint16_t signature = kFlibSignature;
  uint8_t reserved[5] = {};
  uint8_t format_byte2 = kFlibFormatByte2;
  uint16_t index_length = 0;  // bytes of the index that follows
  uint8_t item_length = kIndexItemSize;
  uint16_t item_count = 0;
};

// One index item with its two 32-bit fields in native order.
struct index_item {
  char name[kItemNameSize] = {};  // ends with a NUL when shorter than 12, else unterminated
  uint32_t data_offset = 0;       // in the library's logical byte stream
  uint32_t data_length = 0;
  uint8_t trailer[kItemTrailerSize] = {};  // copied, never interpreted
};

// 16-bit little-endian, and the word-swapped 32-bit form of the index items: the high
// word first, each word low byte first.
uint16_t get_le16(const uint8_t* p);
void put_le16(uint8_t* p, uint16_t v);
uint32_t get_swapped32(const uint8_t* p);
void put_swapped32(uint8_t* p, uint32_t v);

// The header as the writer writes it for a given item count.
flib_header header_for(uint16_t item_count);
void header_encode(const flib_header& h, uint8_t out[kFlibHeaderSize]);
flib_header header_decode(const uint8_t in[kFlibHeaderSize]);

void item_encode(const index_item& item, uint8_t out[kIndexItemSize]);
index_item item_decode(const uint8_t in[kIndexItemSize]);

// The item's name as text: up to the first NUL, at most 12 characters.
std::string item_name(const index_item& item);
// A name as a message shows it: every byte outside printable ASCII as \xNN.
std::string printable_name(const std::string& name);
// Stores a name of at most 12 characters; false (item unchanged) when it is longer.
bool item_set_name(index_item* item, const char* name);
// Why a member name cannot be the name of a file in a directory it is unpacked into, or
// null when it can: one plain name, with no directory separator, drive letter, "..",
// control byte, and not "." or empty.
const char* member_name_problem(const std::string& name);
// The lookups' comparison: the first 12 characters, stopping at a NUL in either, ASCII
// letters compared without regard to case.
bool item_name_matches(const index_item& item, const char* name);

// How an index parse went. Anything but kOk means only the items that were wholly there
// were taken.
enum class IndexStatus {
  kOk,
  kShortHeader,        // fewer than 14 bytes
  kCountBeyondLength,  // item count x 25 exceeds the header's index length
  kShortIndex,         // the index runs past the bytes there are
};
const char* index_status_text(IndexStatus status);

// Parses header and index from the start of a library's bytes (the whole file, or just
// the header and what was read of the index). Items are taken only while they lie wholly
// inside both the header's index length and the bytes given.
IndexStatus index_parse(const uint8_t* data, size_t size, flib_header* header,
                        std::vector<index_item>* items);

// Finds items by name the way the lookups compare, the earliest item winning, in constant
// time: built once after an index is read.
class NameLookup {
 public:
  void build(const std::vector<index_item>& items);
  // Position of the first item whose name matches, or -1.
  int find(const char* name) const;
  void clear();

 private:
  struct Slot {
    uint8_t key[kItemNameSize];
    int32_t item;  // -1: empty
  };
  std::vector<Slot> slots_;
};

// An index table as the installer keeps it: the header copy, the items in file order and
// the lookup built over them.
struct IndexTable {
  flib_header header;
  uint16_t item_count = 0;  // items held, never more than the index had room for
  std::vector<index_item> items;
  NameLookup lookup;
};

// Replaces the table's contents with the index parsed from the bytes.
IndexStatus index_table_load(IndexTable* table, const uint8_t* data, size_t size);
// Empties the table, releasing its items.
void index_table_clear(IndexTable* table);
// The first item whose name matches, or null.
const index_item* index_table_find(const IndexTable& table, const char* name);

// A library image, as the writer lays it out: header, index, then each file's data in item
// order. Item names must fit (checked by the caller); offsets are filled in here. Empty
// when there are more members than an index can hold.
struct LibraryMember {
  std::string name;
  std::vector<uint8_t> data;
  uint8_t trailer[kItemTrailerSize] = {};
};
std::vector<uint8_t> library_image(const std::vector<LibraryMember>& members);

// Volume files of a library spread over diskettes: the name with the volume letter
// appended, and ".SLB" when that holds no dot ("PRINTER", 'B' -> "PRINTERB.SLB";
// "LIB.X", 'B' -> "LIB.XB").
std::string volume_file_name(const char* library_name, char letter);
// The volume label: the library name followed by the letter.
std::string volume_label(const char* library_name, char letter);
// "%p" of the traces: a 32-bit rba as two groups of four upper-case hexadecimal digits,
// high word first ("0001:86A0"). out has room for 10 bytes.
void format_rba(char out[10], uint32_t rba);
