// SPDX-License-Identifier: Apache-2.0
// A console for fuzz targets and benchmarks: shows nothing, sounds nothing, and answers
// every key wait with one key (Enter unless told otherwise).
#pragma once
#include <cstdint>

#include "pc/console.h"
#include "pc/keyboard.h"
#include "screen/keys.h"

namespace testsupport {

class AnsweringConsole : public pc::Console {
 public:
  void present() override {}
  void pump() override {}
  void idle(int, pc::WaitKind) override { pc::kbd_store(answer); }
  void sleep_ms(int) override {}
  void tone(uint16_t, uint32_t) override {}
  void bell() override {}
  void finish(int) override {}
  uint16_t answer = kKeyEnter;
};

}  // namespace testsupport
