// SPDX-License-Identifier: Apache-2.0
// Arbitrary bytes as a path from the host, turned into the cells that show it. The first
// byte chooses the user's locale (UTF-8 or C). Each cell is a character that window output
// shows as it is, no character makes more than one cell, and a host cell is a '?'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pc/locale.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static int in_use = -1;
  const int locale = data[0] & 1;
  if (locale != in_use) {
    setenv("LC_ALL", locale != 0 ? "C" : "C.UTF-8", 1);
    pc::user_locale_reload();
    in_use = locale;
  }
  const std::string host(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::u32string lacking;
  const std::string cells = pc::host_text_on_screen(host, &lacking);
  if (cells.size() > host.size() || lacking.size() != cells.size()) __builtin_trap();
  if (pc::host_text_on_screen(host) != cells) __builtin_trap();
  for (size_t i = 0; i < cells.size(); ++i) {
    const auto c = static_cast<unsigned char>(cells[i]);
    if (c < 0x20 || c == 0xF8 || c == 0xFF) __builtin_trap();
    // A host cell stands for a character, never a control, that no byte of its own shows.
    if (lacking[i] != 0 && (c != '?' || lacking[i] < 0xA0)) __builtin_trap();
  }
  // In the C locale the ASCII that is printable stays, and every other byte is a '?'.
  if (locale != 0) {
    if (cells.size() != host.size()) __builtin_trap();
    for (size_t i = 0; i < host.size(); ++i) {
      const auto b = static_cast<unsigned char>(host[i]);
      const char want = b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '?';
      if (cells[i] != want) __builtin_trap();
    }
  }
  return 0;
}
