// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as the name of a library member that flib extract would make a file of.
// A name the check accepts must be one entry of the directory it is joined to, whatever a
// path makes of it, and hold nothing a DOS name reads as a drive or a directory.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "library/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  if (member_name_problem(name) != nullptr) return 0;
  const std::filesystem::path dir = "/unpack/into";
  const std::filesystem::path joined = (dir / name).lexically_normal();
  if (joined.parent_path() != dir || joined.filename().string() != name) __builtin_trap();
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') __builtin_trap();
  }
  return 0;
}
