// SPDX-License-Identifier: Apache-2.0
// A source path in a fresh directory, the installer's windows, and a console that answers
// each key wait from a script and keeps a copy of the screen as it was at that wait.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/progress.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "base/windows.h"
#include "library/format.h"
#include "library/index.h"
#include "library/volume.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/video.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/util.h"
#include "screen/window.h"
#include "unit/dos_fixture.h"

constexpr uint16_t kAnyKey = 0x1C0D;  // Enter

class ScriptedConsole : public pc::Console {
 public:
  struct Step {
    uint16_t key;
    std::function<void()> before;  // runs at the wait, before the key is typed
  };
  using Screen = std::vector<std::string>;

  void present() override {}
  void pump() override {}
  void idle(int, pc::WaitKind) override {
    Screen s;
    for (int r = 0; r < pc::kRows; ++r) {
      std::string row;
      for (int c = 0; c < pc::kCols; ++c) row += static_cast<char>(scr_char_at(r, c));
      while (!row.empty() && row.back() == ' ') row.pop_back();
      s.push_back(row);
      // In a death test the screens are only seen through standard error.
      if (echo) std::fprintf(stderr, "%s\n", row.c_str());
    }
    screens.push_back(s);
    if (steps.empty()) {
      ADD_FAILURE() << "a key wait the script did not expect (wait " << screens.size() << ")";
      pc::kbd_store(kKeyEsc);
      return;
    }
    Step step = steps.front();
    steps.pop_front();
    if (step.before) step.before();
    pc::kbd_store(step.key);
  }
  void sleep_ms(int) override {}
  void tone(uint16_t divisor, uint32_t) override { tones.push_back(divisor); }
  void bell() override {}
  void finish(int) override {}

  void keys(std::initializer_list<uint16_t> ks) {
    for (uint16_t k : ks) steps.push_back({k, nullptr});
  }
  void then(uint16_t key, std::function<void()> before) { steps.push_back({key, before}); }

  std::deque<Step> steps;
  std::vector<Screen> screens;
  std::vector<uint16_t> tones;
  bool echo = false;
};

inline bool screen_shows(const ScriptedConsole::Screen& s, const std::string& text) {
  for (const std::string& row : s)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

inline std::string screen_text(const ScriptedConsole::Screen& s) {
  std::string text;
  for (const std::string& row : s) text += row + "\n";
  return text;
}

class LibraryDisk : public DosTree {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    reset_run_state();
    define_windows();
    pc::console_install(&console);
    srcpath = root_ + "/";
    txt_copy(startup_settings().srcpath, srcpath.c_str(), kNameSize);
    txt_copy(startup_settings().srclib, "PRINTER", sizeof startup_settings().srclib);
  }

  void TearDown() override {
    pc::console_install(nullptr);
    reset_run_state();
    DosTree::TearDown();
  }

  void write_bytes(const std::string& rel, const std::vector<uint8_t>& bytes) const {
    write_file(rel, std::string(bytes.begin(), bytes.end()));
  }

  // Writes the logical stream as volume files PRINTERA.SLB, PRINTERB.SLB... of the sizes
  // given (the last one takes the rest); only the first `present` volumes are written.
  void write_volumes(const std::vector<uint8_t>& stream, const std::vector<size_t>& sizes,
                     size_t present = 99) const {
    size_t at = 0;
    for (size_t v = 0; v < sizes.size() && v < present; ++v) {
      size_t n = v + 1 == sizes.size() ? stream.size() - at : sizes[v];
      write_file(volume_file_name("PRINTER", static_cast<char>('A' + v)),
                 std::string(stream.begin() + static_cast<long>(at),
                             stream.begin() + static_cast<long>(at + n)));
      at += n;
    }
  }

  // Opens the located library as start-up does and reads its index.
  void open_source() {
    ASSERT_TRUE(src_stream_open(progress.srclib_found)) << progress.srclib_found;
    read_source_index();
  }

  ScriptedConsole console;
  std::string srcpath;
};

// The byte at an rba of the test libraries' data.
inline uint8_t pattern_at(size_t rba) {
  return static_cast<uint8_t>((rba * 31 + 7) % 251);
}

// A logical stream of `size` pattern bytes with an index of the given items laid over its
// start (the items' data are wherever their offsets say).
inline std::vector<uint8_t> pattern_library(size_t size, const std::vector<index_item>& items) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = pattern_at(i);
  header_encode(header_for(static_cast<uint16_t>(items.size())), bytes.data());
  for (size_t i = 0; i < items.size(); ++i)
    item_encode(items[i], bytes.data() + kFlibHeaderSize + i * kIndexItemSize);
  return bytes;
}

inline index_item make_item(const char* name, uint32_t offset, uint32_t length) {
  index_item it;
  item_set_name(&it, name);
  it.data_offset = offset;
  it.data_length = length;
  return it;
}
