// SPDX-License-Identifier: Apache-2.0
// Any bytes from a terminal: every byte is consumed, nothing is read past the input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/keydecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so reading past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  size_t at = 0;
  while (at < bytes.size()) {
    size_t left = bytes.size() - at;
    pc::KeyDecode partial = pc::decode_key(bytes.data() + at, left, true);
    if (partial.used > left) __builtin_trap();
    pc::KeyDecode d = pc::decode_key(bytes.data() + at, left, false);
    if (d.used == 0 || d.used > left) __builtin_trap();
    at += d.used;
  }
  return 0;
}
