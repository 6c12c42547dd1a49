// SPDX-License-Identifier: Apache-2.0
#include "pc/keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/keynames.h"
#include "pc/machine.h"
#include "pc/script.h"
#include "pc/ticks.h"

namespace pc {

namespace {

constexpr size_t kBiosBufferKeys = 15;  // what the BIOS type-ahead buffer holds

// A stored keystroke, with the printable characters of its burst that the hook dropped
// before it.
struct Stored {
  KeyCode code;
  std::string before;
};

bool printable(KeyCode code) {
  const int c = code & 0xFF;
  return c >= 0x20 && c < 0x7F;
}

struct Keyboard {
  std::deque<Stored> buffer;
  std::string last_before;  // of the key taken last
  bool hook = false;
  bool idled = false;  // kbd_idle ran since the last take
  bool last_take_waited = false;
  FILE* record = nullptr;  // DRVSET_RECORD: every key taken, as a response file
  bool record_checked = false;
  bool last_recorded_typed = false;  // the key recorded last was a printable character
  uint32_t last_recorded_ticks = 0;
};

Keyboard kbd;

// The key taken, after the characters of its burst that came before it (each marked to
// come together with the key after it, so that a replay stores them as one burst).
void record_key(KeyCode code, bool waited, const std::string& before) {
  if (!kbd.record_checked) {
    kbd.record_checked = true;
    const char* path = std::getenv("DRVSET_RECORD");
    if (path && *path) {
      kbd.record = std::fopen(path, "w");
      if (kbd.record) std::fputs("# drvset response file (recorded)\n", kbd.record);
    }
  }
  if (!kbd.record) return;
  // Typed characters more than a second apart are two texts to a list that finds by name;
  // the replay, whose keys follow each other at once, is told so.
  const bool typed = printable(code);
  const uint32_t now = ticks_now();
  if (typed && kbd.last_recorded_typed && now - kbd.last_recorded_ticks > kPauseTicks - 1)
    std::fprintf(kbd.record, "%s\n", kPauseToken);
  kbd.last_recorded_typed = typed;
  kbd.last_recorded_ticks = now;
  // A key typed while the program was busy is marked, so a replay offers it to the next
  // poll rather than to the next key wait.
  const char* ahead = waited ? "" : "@";
  for (char c : before)
    std::fprintf(kbd.record, "%s&%s\n", ahead,
                 key_name(key_for_char(static_cast<uint8_t>(c))).c_str());
  std::fprintf(kbd.record, "%s%s\n", ahead, key_name(code).c_str());
  std::fflush(kbd.record);
}

// One keystroke into the buffer; in_burst_after says the key before it came in the same
// burst, so that what the hook drops of the burst goes on with this one.
void store(KeyCode code, bool in_burst_after) {
  std::string before;
  if (kbd.hook) {
    // The hook empties the buffer before each keystroke is stored.
    // The run of printable characters directly before this key in its burst: a key of
    // another kind (an arrow, Enter) ends it, since typing to find stops at such a key.
    if (in_burst_after && !kbd.buffer.empty() && printable(kbd.buffer.back().code)) {
      before = std::move(kbd.buffer.back().before);
      before += static_cast<char>(kbd.buffer.back().code & 0xFF);
    }
    kbd.buffer.clear();
  } else if (kbd.buffer.size() >= kBiosBufferKeys) {
    return;  // a full BIOS buffer drops the key
  }
  kbd.buffer.push_back({code, std::move(before)});
}

}  // namespace

void kbd_store(KeyCode code) {
  store(code, false);
}

void kbd_store_burst(const KeyCode* codes, size_t n) {
  for (size_t i = 0; i < n; ++i) store(codes[i], i > 0);
}

const std::string& kbd_burst_before_last() {
  return kbd.last_before;
}

KeyCode kbd_take() {
  check_signals();
  console().pump();
  console_poll_present();
  while (!kbd.buffer.empty()) {
    Stored key = std::move(kbd.buffer.front());
    kbd.buffer.pop_front();
    if (key.code == 0) continue;  // Ctrl-Break is stored as 0 and reads as no key
    kbd.last_take_waited = kbd.idled;
    kbd.idled = false;
    kbd.last_before = std::move(key.before);
    record_key(key.code, kbd.last_take_waited, kbd.last_before);
    return key.code;
  }
  return 0;
}

void kbd_hook(bool on) {
  kbd.hook = on;
  if (on && kbd.buffer.size() > 1) kbd.buffer.erase(kbd.buffer.begin(), kbd.buffer.end() - 1);
}

bool kbd_hook_installed() {
  return kbd.hook;
}

void kbd_idle(WaitKind kind) {
  kbd.idled = true;
  if (!kbd.buffer.empty()) return;
  console().idle(ms_to_next_second(), kind);
  check_signals();
}

void kbd_reset() {
  kbd.buffer.clear();
  kbd.last_before.clear();
  kbd.hook = false;
  kbd.idled = false;
  kbd.last_take_waited = false;
}

int kbd_waiting() {
  return static_cast<int>(kbd.buffer.size());
}

bool kbd_peek() {
  check_signals();
  console().pump();
  console_poll_present();
  // A Ctrl-Break entry (0) reads as no key, as kbd_take skips it.
  while (!kbd.buffer.empty() && kbd.buffer.front().code == 0) kbd.buffer.pop_front();
  return !kbd.buffer.empty();
}

bool kbd_last_take_was_waited() {
  return kbd.last_take_waited;
}

}  // namespace pc
