// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a path for path_parse, into parts on the heap of their own, so a part
// that runs past its field or the parts is caught. The first byte chooses keep: the parts
// then start with parts of another path, as file_copy fills them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "screen/util.h"

namespace {

// The length of a part, which must end inside its field.
template <size_t N>
size_t length(const char (&field)[N]) {
  const void* end = std::memchr(field, 0, N);
  if (end == nullptr) __builtin_trap();
  return static_cast<size_t>(static_cast<const char*>(end) - field);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int keep = data[0] & 1;
  std::string path(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto parts = std::make_unique<PathParts>();
  std::strcpy(parts->drive, "C:");
  std::strcpy(parts->dir, "\\KORVEN\\LIB\\");
  std::strcpy(parts->name, "PRINTER");
  std::strcpy(parts->ext, ".SLB");
  const uint16_t flags = path_parse(path.c_str(), parts.get(), keep);
  // Every part ends inside its field; a part the path gave sets its flag.
  const size_t d = length(parts->drive), n = length(parts->name), e = length(parts->ext);
  length(parts->dir);
  if (keep == 0) {
    if (((flags & kPathDrive) != 0) != (d > 0)) __builtin_trap();
    if (((flags & kPathName) != 0) != (n > 0)) __builtin_trap();
    if (((flags & kPathExt) != 0) != (e > 0)) __builtin_trap();
  }
  if ((flags & kPathDrive) != 0 && (d != 2 || parts->drive[1] != ':')) __builtin_trap();
  if ((flags & kPathExt) != 0 && parts->ext[0] != '.') __builtin_trap();
  // A path that is not flagged invalid fits DOS: name 8, extension 4 with its point.
  if ((flags & kPathInvalid) == 0 && (flags & kPathName) != 0 && n > 8) __builtin_trap();
  if ((flags & kPathInvalid) == 0 && (flags & kPathExt) != 0 && e > 4) __builtin_trap();
  // No output at all: only the flags.
  if (path_parse(path.c_str(), nullptr, keep) != flags) __builtin_trap();
  return 0;
}
