// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a DOS text file read line by line straight from the stream's
// read-ahead, against fgets over the same stream: both must give the same lines, whatever
// the line buffer and the read-ahead (the first two bytes choose their sizes, small ones
// included, so CR LF pairs and the end mark fall across every edge). The same bytes as a
// number must read as strtol reads them.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/streams.h"
#include "screen/util.h"
#include "support/fresh_run.h"

namespace {

const std::string& file_path() {
  static const std::string path = testsupport::work_dir("fuzz_lines") + "LINES.TXT";
  return path;
}

std::vector<std::string> direct_lines(size_t size, size_t ahead) {
  std::vector<char> buffer(ahead);
  std::vector<std::string> lines;
  FILE* f = pc::dos_open(file_path().c_str(), "r");
  if (f == nullptr) std::abort();
  if (ahead > 0 && !pc::dos_read_ahead(f, buffer.data(), buffer.size())) std::abort();
  std::vector<char> line(size);
  for (size_t n; (n = pc::dos_read_line(f, line.data(), size)) > 0;) {
    if (n >= size || line[n] != 0) std::abort();
    lines.emplace_back(line.data());  // as a C string, as fgets gives it
  }
  pc::dos_close(f);
  return lines;
}

std::vector<std::string> fgets_lines(size_t size) {
  std::vector<std::string> lines;
  FILE* f = pc::dos_open(file_path().c_str(), "r");
  if (f == nullptr) std::abort();
  std::vector<char> line(size);
  while (std::fgets(line.data(), static_cast<int>(size), f) != nullptr)
    lines.emplace_back(line.data());
  pc::dos_close(f);
  return lines;
}

void check_number(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  int16_t value = 0;
  const char* next = txt_take_number(text.c_str(), &value);
  char* end = nullptr;
  errno = 0;
  const long expected = std::strtol(text.c_str(), &end, 10);
  if (next != end || value != static_cast<int16_t>(expected)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t line_size = data[0] >= 0xF0 ? 1000 : 2 + data[0] % 40;
  const size_t ahead = data[1] < 0x20 ? 0 : 2 + data[1] % 48;
  FILE* f = std::fopen(file_path().c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 2) std::fwrite(data + 2, 1, size - 2, f);
  std::fclose(f);
  if (direct_lines(line_size, ahead) != fgets_lines(line_size)) std::abort();
  check_number(data + 2, size - 2);
  return 0;
}
