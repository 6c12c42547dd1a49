// SPDX-License-Identifier: Apache-2.0
#include "pc/keynames.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pc {

namespace {

// Scan codes of the US keyboard by the character its key types, unshifted or shifted.
struct ScanTable {
  // Stays 0 for a character that no key in the rows types.
  uint8_t scan[128] = {};
  constexpr ScanTable() {
    const char* rows[] = {
        "1234567890-=",  // 0x02..0x0D
        "qwertyuiop[]",  // 0x10..0x1B
        "asdfghjkl;'`",  // 0x1E..0x29
        "\\zxcvbnm,./",  // 0x2B..0x35
    };
    const char* shifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
    const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
    for (int r = 0; r < 4; ++r) {
      for (int i = 0; rows[r][i]; ++i) {
        // Both characters of a key share its scan code: 'e' and 'E' are at position 2 of the
        // second row, so both get 0x10 + 2 = 0x12.
        scan[static_cast<uint8_t>(rows[r][i])] = static_cast<uint8_t>(first[r] + i);
        scan[static_cast<uint8_t>(shifted[r][i])] = static_cast<uint8_t>(first[r] + i);
      }
    }
    scan[static_cast<uint8_t>(' ')] = 0x39;
  }
};
constexpr ScanTable kScan;

uint8_t scan_of_char(uint8_t c) {
  return c < 128 ? kScan.scan[c] : 0;
}

uint16_t code(uint8_t scan, uint8_t ch) {
  return static_cast<uint16_t>(scan << 8 | ch);
}

struct Named {
  std::string name;
  uint16_t code;
};

// Built on the first call and shared by both directions of the lookup, so a name that key_name
// writes is one that key_from_name finds.
const std::vector<Named>& names() {
  static const std::vector<Named> table = [] {
    std::vector<Named> t = {
        {"Esc", 0x011B},   {"Enter", 0x1C0D}, {"Tab", 0x0F09},  {"Backspace", 0x0E08},
        {"Space", 0x3920}, {"Up", 0x4800},    {"Down", 0x5000}, {"Left", 0x4B00},
        {"Right", 0x4D00}, {"Home", 0x4700},  {"End", 0x4F00},  {"PgUp", 0x4900},
        {"PgDn", 0x5100},  {"Ins", 0x5200},   {"Del", 0x5300},  {"F11", 0x8500},
        {"F12", 0x8600},
    };
    for (int i = 0; i < 10; ++i) {
      t.push_back({"F" + std::to_string(i + 1), static_cast<uint16_t>(0x3B00 + (i << 8))});
      t.push_back({"Alt-F" + std::to_string(i + 1), static_cast<uint16_t>(0x6800 + (i << 8))});
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
      uint8_t lower = static_cast<uint8_t>(c - 'A' + 'a');
      // The scan code is the letter's own, so Ctrl-M is 0x320D and stays distinct from Enter,
      // 0x1C0D, though both carry the character 0x0D.
      t.push_back(
          {std::string("Ctrl-") + c, code(scan_of_char(lower), static_cast<uint8_t>(c - 'A' + 1))});
      t.push_back({std::string("Alt-") + c, key_alt_of_char(lower)});
    }
    for (char c = '0'; c <= '9'; ++c) {
      t.push_back({std::string("Alt-") + c, key_alt_of_char(static_cast<uint8_t>(c))});
    }
    return t;
  }();
  return table;
}

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

uint16_t key_for_char(uint8_t c) {
  // These cases must come before the Ctrl-letter range below, which also covers 0x08, 0x09 and
  // 0x0D and would make them Ctrl-H, Ctrl-I and Ctrl-M.
  switch (c) {
    case 0x00:
      return 0x0300;  // Ctrl-2 (Ctrl-@)
    case 0x08:
      return 0x0E08;  // Backspace
    case 0x09:
      return 0x0F09;  // Tab
    case 0x0D:
      return 0x1C0D;  // Enter
    case 0x1B:
      return 0x011B;  // Esc
    case 0x1C:
      return 0x2B1C;  // Ctrl-Backslash
    case 0x1D:
      return 0x1B1D;  // Ctrl-]
    case 0x1E:
      return 0x071E;  // Ctrl-6
    case 0x1F:
      return 0x0C1F;  // Ctrl-Minus
    case 0x7F:
      return 0x0E7F;  // Ctrl-Backspace
    default:
      break;
  }
  // Byte 0x0A maps to 'j', scan code 0x24, and gives 0x240A, Ctrl-J.
  if (c >= 0x01 && c <= 0x1A) return code(scan_of_char(static_cast<uint8_t>('a' + c - 1)), c);
  if (c >= 0x20 && c < 0x7F) return code(scan_of_char(c), c);
  return 0;
}

uint16_t key_alt_of_char(uint8_t c) {
  // '1' gives 0x7800 and '9' gives 0x8000. '0' follows '9' on the keyboard but precedes '1' in
  // ASCII, so it has its own case.
  if (c >= '1' && c <= '9') return code(static_cast<uint8_t>(0x78 + c - '1'), 0);
  if (c == '0') return 0x8100;
  if (c == '-') return 0x8200;
  if (c == '=') return 0x8300;
  if (c == ' ') return 0x3920;
  // Zero is ruled out first because strchr would match it with the string's terminating NUL.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
      (c != 0 && std::strchr("[];'`\\,./", c))) {
    return code(scan_of_char(c), 0);
  }
  return 0;
}

std::string key_name(uint16_t c) {
  for (const Named& n : names()) {
    if (n.code == c) return n.name;
  }
  uint8_t ch = static_cast<uint8_t>(c & 0xFF);
  // The character stands for the key only if it leads back to the same code. 0x1071 is written as
  // "q", but the keypad's 0x4F31 stays in hex, since '1' typed in the main row is 0x0231.
  if (ch > 0x20 && ch < 0x7F && key_for_char(ch) == c) return std::string(1, static_cast<char>(ch));
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", c);
  return hex;
}

uint16_t key_from_name(const std::string& name) {
  // A single character is taken as typed, before the table that ignores case, so "q" and "Q"
  // remain different keys.
  if (name.size() == 1) return key_for_char(static_cast<uint8_t>(name[0]));
  for (const Named& n : names()) {
    if (same_name(n.name, name)) return n.code;
  }
  // Limits the number to between one and four hex digits, so the value fits the 16 bits of a key
  // code.
  if (name.size() >= 3 && name.size() <= 6 && name[0] == '0' &&
      (name[1] == 'x' || name[1] == 'X')) {
    unsigned value = 0;
    for (size_t i = 2; i < name.size(); ++i) {
      if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return 0;
      char h = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
      value = value * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : h - 'a' + 10);
    }
    return static_cast<uint16_t>(value);
  }
  return 0;
}

}  // namespace pc
