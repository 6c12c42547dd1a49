// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a whole library for flib check's validator: every header, index,
// data, GPD and control-document check runs over them. The first byte chooses the options.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  CheckOptions options;
  options.destination = (data[0] & 1) != 0;
  if ((data[0] & 2) != 0) options.volume_sizes = {static_cast<uint64_t>(data[0]) * 4, size};
  std::vector<uint8_t> bytes(data + 1, data + size);
  library_check(bytes.data(), bytes.size(), options);
  return 0;
}
