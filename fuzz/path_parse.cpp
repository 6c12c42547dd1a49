// Arbitrary bytes as a path for path_parse, into outputs of exactly the sizes its callers
// give (3, 80, 13 and 13 bytes), so a part copied past its room is caught. The first byte
// chooses keep: the outputs then start with parts of another path, as file_copy fills them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "screen/util.h"

namespace {

struct Part {
  explicit Part(size_t n) : size(n), bytes(new char[n]) {}
  size_t size;
  std::unique_ptr<char[]> bytes;
  size_t length() const {
    const void* end = std::memchr(bytes.get(), 0, size);
    if (end == nullptr) __builtin_trap();
    return static_cast<size_t>(static_cast<const char*>(end) - bytes.get());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int keep = data[0] & 1;
  std::string path(reinterpret_cast<const char*>(data) + 1, size - 1);
  Part drive(3), dir(80), name(13), ext(13);
  std::strcpy(drive.bytes.get(), "C:");
  std::strcpy(dir.bytes.get(), "\\KORVEN\\LIB\\");
  std::strcpy(name.bytes.get(), "PRINTER");
  std::strcpy(ext.bytes.get(), ".SLB");
  const uint16_t flags = path_parse(path.c_str(), drive.bytes.get(), dir.bytes.get(),
                                    name.bytes.get(), ext.bytes.get(), keep);
  // Every part ends inside its room; a part the path gave sets its flag.
  const size_t d = drive.length(), n = name.length(), e = ext.length();
  dir.length();
  if (keep == 0) {
    if (((flags & kPathDrive) != 0) != (d > 0)) __builtin_trap();
    if (((flags & kPathName) != 0) != (n > 0)) __builtin_trap();
    if (((flags & kPathExt) != 0) != (e > 0)) __builtin_trap();
  }
  if ((flags & kPathDrive) != 0 && (d != 2 || drive.bytes[1] != ':')) __builtin_trap();
  if ((flags & kPathExt) != 0 && ext.bytes[0] != '.') __builtin_trap();
  // A path that is not flagged invalid fits DOS: name 8, extension 4 with its point.
  if ((flags & kPathInvalid) == 0 && (flags & kPathName) != 0 && n > 8) __builtin_trap();
  if ((flags & kPathInvalid) == 0 && (flags & kPathExt) != 0 && e > 4) __builtin_trap();
  // No output at all: only the flags.
  if (path_parse(path.c_str(), nullptr, nullptr, nullptr, nullptr, keep) != flags) __builtin_trap();
  return 0;
}
