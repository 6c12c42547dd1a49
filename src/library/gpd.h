// SPDX-License-Identifier: Apache-2.0
// The width-table references of a GPD driver file: the word at 0x102 gives the offset of a
// table of 4-byte entries; an entry of kind 0x19 points at a name record (3 bytes, a
// 16-bit length, the name). Pure: works on the file's bytes in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kGpdTableWordAt = 0x102;
constexpr uint8_t kGpdWidthTableKind = 0x19;

enum class GpdTableStatus {
  kOk,
  kTooShort,       // the file ends before the word at 0x102
  kTableOutside,   // the table's entry count lies outside the file
  kTableTruncated  // the entries run past the end of the file (those inside are taken)
};

enum class GpdRefStatus {
  kOk,
  kRecordOutside,  // the name record's length word lies outside the file
  kNameTruncated,  // the name runs past the end of the file
  kNameEmpty,
  kNameTooLong  // longer than a DOS file name (12 characters)
};

struct GpdWidthRef {
  int entry = 0;               // position in the table
  uint16_t record_offset = 0;  // of the name record, from the start of the file
  uint16_t name_length = 0;    // as the record says
  std::string name;            // upper case; empty unless status is kOk
  GpdRefStatus status = GpdRefStatus::kOk;
};

struct GpdWidthRefs {
  GpdTableStatus status = GpdTableStatus::kOk;
  uint16_t table_offset = 0;
  uint16_t entry_count = 0;       // as the table says
  std::vector<GpdWidthRef> refs;  // entries of kind 0x19 that lie inside the file, in order
};

GpdWidthRefs gpd_width_refs(const uint8_t* data, size_t size);

// The same for a file of `size` bytes of which only the first `have` are at `data`, so that
// a file need be read only as far as its table needs: 0 when *refs is complete (it is then
// what gpd_width_refs gives for the whole file), otherwise how many of the file's first
// bytes the next step needs, more than `have` and at most `size`: read that far and call
// again. At most five steps.
size_t gpd_width_refs_partial(const uint8_t* data, size_t have, size_t size, GpdWidthRefs* refs);
