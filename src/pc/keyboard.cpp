#include "pc/keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "pc/clock.h"
#include "pc/console.h"
#include "pc/keynames.h"
#include "pc/machine.h"
#include "pc/script.h"
#include "pc/ticks.h"

namespace pc {

namespace {

constexpr size_t kBiosBufferKeys = 15;  // what the BIOS type-ahead buffer holds

struct Keyboard {
  std::deque<KeyCode> buffer;
  bool hook = false;
  bool idled = false;  // kbd_idle ran since the last take
  bool last_take_waited = false;
  FILE* record = nullptr;  // DRVSET_RECORD: every key taken, as a response file
  bool record_checked = false;
  bool last_recorded_typed = false;  // the key recorded last was a printable character
  uint32_t last_recorded_ticks = 0;
};

Keyboard kbd;

void record_key(KeyCode code, bool waited) {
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
  const bool typed = (code & 0xFF) >= 0x20 && (code & 0xFF) < 0x7F;
  const uint32_t now = ticks_now();
  if (typed && kbd.last_recorded_typed && now - kbd.last_recorded_ticks > kPauseTicks - 1)
    std::fprintf(kbd.record, "%s\n", kPauseToken);
  kbd.last_recorded_typed = typed;
  kbd.last_recorded_ticks = now;
  // A key typed while the program was busy is marked, so a replay offers it to the next
  // poll rather than to the next key wait.
  std::fprintf(kbd.record, "%s%s\n", waited ? "" : "@", key_name(code).c_str());
  std::fflush(kbd.record);
}

}  // namespace

void kbd_store(KeyCode code) {
  if (kbd.hook) {
    // The hook empties the buffer before each keystroke is stored.
    kbd.buffer.clear();
  } else if (kbd.buffer.size() >= kBiosBufferKeys) {
    return;  // a full BIOS buffer drops the key
  }
  kbd.buffer.push_back(code);
}

KeyCode kbd_take() {
  check_signals();
  console().pump();
  console_poll_present();
  while (!kbd.buffer.empty()) {
    KeyCode code = kbd.buffer.front();
    kbd.buffer.pop_front();
    if (code == 0) continue;  // Ctrl-Break is stored as 0 and reads as no key
    kbd.last_take_waited = kbd.idled;
    kbd.idled = false;
    record_key(code, kbd.last_take_waited);
    return code;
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
  while (!kbd.buffer.empty() && kbd.buffer.front() == 0) kbd.buffer.pop_front();
  return !kbd.buffer.empty();
}

bool kbd_last_take_was_waited() {
  return kbd.last_take_waited;
}

}  // namespace pc
