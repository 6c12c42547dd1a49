// SPDX-License-Identifier: Apache-2.0
// Any bytes as a response file: parsed or refused with a message, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<pc::ScriptKey> keys;
  std::string error;
  if (!pc::parse_response(text, &keys, &error) && error.empty()) __builtin_trap();
  for (const pc::ScriptKey& k : keys)
    if (k.code == 0) __builtin_trap();  // a parsed key is always a key
  return 0;
}
