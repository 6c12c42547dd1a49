// SPDX-License-Identifier: Apache-2.0
// ASCII letter case, as DOS names and control-file words compare: only A-Z and a-z change;
// every other byte (code page 437's accented letters among them) stays as it is.
#pragma once

constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Less than, equal to or greater than zero as a is before, equal to or after b, with ASCII
// letters folded to lower case (so '_' sorts before letters); other bytes compare by their
// unsigned value.
constexpr int ascii_compare_nocase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = static_cast<unsigned char>(ascii_lower(*a));
    const unsigned char y = static_cast<unsigned char>(ascii_lower(*b));
    if (x != y || x == 0) return x - y;
  }
}

constexpr bool ascii_equal_nocase(const char* a, const char* b) {
  return ascii_compare_nocase(a, b) == 0;
}
