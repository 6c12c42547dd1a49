// SPDX-License-Identifier: Apache-2.0
// Terminal input bytes to BIOS key codes. Pure: no terminal, no state, so a table of byte
// strings can test every variant the terminals send.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

struct KeyDecode {
  uint16_t code;  // the key, or 0 when the bytes make no key (they are still consumed)
  size_t used;    // bytes taken from the front; 0: an incomplete prefix, wait for more
};

// Decode the first key in buf[0..len). With more_may_come false nothing is left waiting:
// a lone Esc is the Esc key and a cut-off sequence is consumed. With len > 0 and
// more_may_come false, used is always between 1 and len.
KeyDecode decode_key(const uint8_t* buf, size_t len, bool more_may_come);

}  // namespace pc
