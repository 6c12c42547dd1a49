// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as the start of a library: the index parse, the lookup built over it,
// and lookups of the names found and of names made from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "library/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly the bytes given, so reading one past them is caught.
  std::vector<uint8_t> bytes(data, data + size);
  IndexTable table;
  index_table_load(&table, bytes.data(), bytes.size());
  if (table.item_count != table.items.size()) __builtin_trap();
  for (const index_item& item : table.items) {
    const index_item* found = index_table_find(table, item.name);
    // A name always finds an item of that name, the first such.
    if (found == nullptr || !item_name_matches(*found, item.name) || found > &item)
      __builtin_trap();
    uint8_t back[kIndexItemSize];
    item_encode(item, back);
    index_item again = item_decode(back);
    if (std::memcmp(&again.name, &item.name, kItemNameSize) != 0 ||
        again.data_offset != item.data_offset || again.data_length != item.data_length)
      __builtin_trap();
  }
  // The input's last 13 bytes as a query: terminated, shorter or longer than 12.
  char query[14] = {};
  size_t n = size < 13 ? size : 13;
  std::memcpy(query, data + size - n, n);
  const index_item* q = index_table_find(table, query);
  if (q != nullptr && !item_name_matches(*q, query)) __builtin_trap();
  return 0;
}
