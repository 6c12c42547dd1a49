// SPDX-License-Identifier: Apache-2.0
// Reading the cells back in screen-library tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "pc/video.h"

namespace screen_test {

// Parameterised cases are named by their own name field.
struct CaseName {
  template <class P>
  std::string operator()(const ::testing::TestParamInfo<P>& p) const {
    return p.param.name;
  }
};

inline uint8_t ch_at(int row, int col) {
  return pc::video.mem[pc::cell_offset(row, col)];
}
inline uint8_t attr_at(int row, int col) {
  return pc::video.mem[pc::cell_offset(row, col) + 1];
}

inline std::string row_text(int row, int left = 0, int right = pc::kCols - 1) {
  std::string s;
  for (int col = left; col <= right; ++col) s += static_cast<char>(ch_at(row, col));
  return s;
}

}  // namespace screen_test
