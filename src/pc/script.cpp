// SPDX-License-Identifier: Apache-2.0
#include "pc/script.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "pc/ascii.h"
#include "pc/cp437.h"
#include "pc/keyboard.h"
#include "pc/keynames.h"
#include "pc/locale.h"
#include "pc/machine.h"
#include "pc/streams.h"
#include "pc/ticks.h"

namespace pc {

bool parse_response(const std::string& text, std::vector<ScriptKey>* keys, std::string* error) {
  size_t i = 0;
  int line = 1;
  bool pause = false;  // a "Pause" waits for the key after it
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    bool ahead = false;
    if (c == '@') {
      ahead = true;
      ++i;
      if (i >= text.size()) return fail("'@' must stand right before a key");
      c = static_cast<unsigned char>(text[i]);
    }
    bool together = false;
    if (c == '&') {
      together = true;
      ++i;
      if (i >= text.size()) return fail("'&' must stand right before a key");
      c = static_cast<unsigned char>(text[i]);
    }
    if (c == '"') {
      size_t end = text.find('"', i + 1);
      size_t eol = text.find('\n', i + 1);
      if (end == std::string::npos || (eol != std::string::npos && eol < end))
        return fail("a quoted text must end on its own line");
      if (end == i + 1) return fail("an empty quoted text is no key");
      for (size_t k = i + 1; k < end; ++k) {
        uint16_t code = key_for_char(static_cast<uint8_t>(text[k]));
        if (code == 0) return fail("a quoted text holds a byte that no key types");
        keys->push_back({code, ahead, line, pause && k == i + 1, together});
      }
      pause = false;
      i = end + 1;
      continue;
    }
    size_t start = i;
    while (i < text.size()) {
      unsigned char t = static_cast<unsigned char>(text[i]);
      if (t == ' ' || t == '\t' || t == '\r' || t == '\n' || t == '#') break;
      ++i;
    }
    std::string token = text.substr(start, i - start);
    if (!ahead && !together && ascii_equal_nocase(token.c_str(), kPauseToken)) {
      pause = true;
      continue;
    }
    uint16_t code = key_from_name(token);
    if (code == 0) {
      std::string shown;
      for (unsigned char t : token.substr(0, 40)) {
        if (t >= 0x20 && t < 0x7F) {
          shown += static_cast<char>(t);
        } else {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", t);
          shown += hex;
        }
      }
      return fail("\"" + shown + "\" is not a key name");
    }
    keys->push_back({code, ahead, line, pause, together});
    pause = false;
  }
  if (!keys->empty() && keys->back().with_next)
    return fail("'&' must be followed by the key it comes with");
  return true;
}

namespace {

// A character as UTF-8.
void append_utf8(std::string& s, char32_t u) {
  if (u < 0x80) {
    s += static_cast<char>(u);
  } else if (u < 0x800) {
    s += static_cast<char>(0xC0 | (u >> 6));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    s += static_cast<char>(0xE0 | (u >> 12));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (u >> 18));
    s += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// Cells as text in the user's encoding, a host cell as its character.
std::string cells_for_user(const char* pc, size_t n, const char32_t* host) {
  if (host == nullptr) return cp437_text_for_user(std::string(pc, n));
  std::string text;
  for (size_t i = 0; i < n; ++i)
    text += host[i] != 0 ? host_char_for_user(host[i]) : cp437_text_for_user(std::string(1, pc[i]));
  return text;
}

}  // namespace

std::string snapshot_text(const Video& v, const std::string& heading) {
  std::string s = "=== " + heading + "\n";
  char utf8[5];
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (const char32_t host = video_host_char(v, r, c)) {
        append_utf8(s, host);
        continue;
      }
      cp437_utf8(v.mem[cell_offset(r, c)], utf8);
      s += utf8;
    }
    s += '\n';
  }
  s += "--- attributes\n";
  static const char hex[] = "0123456789ABCDEF";
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      uint8_t a = v.mem[cell_offset(r, c) + 1];
      s += hex[a >> 4];
      s += hex[a & 15];
    }
    s += '\n';
  }
  s += "--- cursor " + std::to_string(v.cursor_row) + " " + std::to_string(v.cursor_col) + "\n";
  return s;
}

std::string screen_as_text(const Video& v) {
  std::vector<std::string> rows;
  for (int r = 0; r < kRows; ++r) {
    std::string row;
    int last = -1;
    for (int c = 0; c < kCols; ++c) {
      uint8_t ch = v.mem[cell_offset(r, c)];
      if (ch != ' ' && ch != 0 && ch != 0xFF) last = c;
    }
    char32_t host[kCols] = {};
    bool any_host = false;
    for (int c = 0; c <= last; ++c) {
      row += static_cast<char>(v.mem[cell_offset(r, c)]);
      host[c] = video_host_char(v, r, c);
      any_host = any_host || host[c] != 0;
    }
    rows.push_back(cells_for_user(row.data(), row.size(), any_host ? host : nullptr));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

namespace {

constexpr KeyCode kEnter = 0x1C0D;

class ScriptConsole : public Console {
 public:
  ScriptConsole() {
    ticks_set_virtual(true);
    video_set_text_sink([](const char* line, size_t n, const char32_t* host) {
      // An install says thousands of lines, nearly all of them ASCII.
      unsigned other = 0;
      for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        other |= static_cast<unsigned>(b < 0x20 || b >= 0x7F);
      }
      if (other == 0 && host == nullptr) {
        say_line_on_stderr(line, n);
      } else {
        const std::string text = cells_for_user(line, n, host);
        say_line_on_stderr(text.data(), text.size());
      }
    });
    const char* keys_path = std::getenv("DRVSET_KEYS");
    if (keys_path && *keys_path) {
      have_response_file_ = true;
      keys_path_ = keys_path;
      std::string text;
      if (!read_file(keys_path, &text)) {
        set_failure_text(std::strerror(errno));
        const std::string message = "drvset: cannot read the response file " +
                                    visible_text(keys_path) + ": " + failure_text();
        end_before_start(kExitBadResponseFile, message);
      }
      std::vector<ScriptKey> parsed;
      std::string error;
      if (!parse_response(text, &parsed, &error)) {
        const std::string message =
            "drvset: response file " + visible_text(keys_path) + ", " + error;
        end_before_start(kExitBadResponseFile, message);
      }
      keys_.assign(parsed.begin(), parsed.end());
    }
    const char* screens = std::getenv("DRVSET_SCREENS");
    if (screens && *screens) {
      screens_ = std::fopen(screens, "a");
      if (!screens_) {
        const std::string message =
            "drvset: cannot write the screens file " + visible_text(screens);
        end_before_start(kExitBadResponseFile, message);
      }
    }
  }

  ~ScriptConsole() override {
    if (screens_) std::fclose(screens_);
  }

  void present() override {}
  bool presents() const override { return false; }

  // A key typed while the program was busy reaches the first look at the keyboard after
  // the key before it was taken, as it did when it was recorded.
  void pump() override {
    if (!keys_.empty() && keys_.front().typed_ahead && kbd_waiting() == 0) {
      give_front();
    }
  }

  void idle(int, WaitKind kind) override {
    ++waits_;
    snapshot("key wait " + std::to_string(waits_));
    pump();
    if (kbd_waiting() == 0 && !keys_.empty()) give_front();
    // The log says what the screen says at the wait, so a batch run tells why it went on or
    // why it stopped; the lines said are not said again when they leave the screen.
    video_say_marked();
    if (kbd_waiting() > 0) return;
    if (kind == WaitKind::kAcknowledge) {
      kbd_store(kEnter);
      return;
    }
    if (have_response_file_) {
      stderr_line("drvset: the response file " + visible_text(keys_path_) +
                  " has no key left for key wait " + std::to_string(waits_) +
                  ", which needs a decision; the run ends here");
    } else {
      stderr_line("drvset: key wait " + std::to_string(waits_) +
                  " needs a decision, but there is no terminal and no response file "
                  "(DRVSET_KEYS); the run ends here");
    }
    end_process(kExitNoKeyLeft);
  }

  bool unattended() const override { return !have_response_file_; }
  bool batch() const override { return true; }
  bool key_can_come() const override { return !keys_.empty() || kbd_waiting() > 0; }

  void sleep_ms(int) override {}

  void tone(uint16_t divisor, uint32_t ticks) override {
    log("tone " + std::to_string(divisor) + " " + std::to_string(ticks) + "\n");
  }

  void bell() override { log("bell\n"); }

  void finish(int status) override {
    if (finished_) return;
    // Set before the work, so only the first call's status is logged and the screen is printed
    // once at most.
    finished_ = true;
    snapshot("exit " + std::to_string(status));
    if (screen_kept_on_exit()) print_screen();
  }

 private:
  // A key from the response file into the keyboard buffer; a pause before it passes on the
  // tick counter, which stands still otherwise.
  // Keys marked to come with the key after them go in together, as one read.
  void give_front() {
    if (keys_.front().after_pause) ticks_sleep(kPauseTicks);
    std::vector<KeyCode> burst;
    bool more = true;
    while (more && !keys_.empty()) {
      more = keys_.front().with_next;
      burst.push_back(keys_.front().code);
      keys_.pop_front();
    }
    kbd_store_burst(burst.data(), burst.size());
  }

  // False with errno on a failure: a read a signal interrupts is asked again, and a
  // directory of that name is no file to read.
  static bool read_file(const char* path, std::string* text) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char buf[4096];
    size_t n;
    while ((n = dos_read(f, buf, sizeof buf)) > 0) text->append(buf, n);
    const int error = errno != 0 ? errno : EIO;
    bool ok = !std::ferror(f);
    std::fclose(f);
    errno = error;
    return ok;
  }

  void log(const std::string& line) {
    if (!screens_) return;
    std::fputs(line.c_str(), screens_);
    // Flushed at each entry, so the log is complete up to the last one even if the process ends
    // without closing the file.
    std::fflush(screens_);
  }

  // Made only when there is a screens file: the screen at the last key wait is 4,000 bytes
  // of text, and a batch run has none to keep.
  void snapshot(const std::string& heading) {
    if (screens_) log(snapshot_text(video, heading));
  }

  // The screen that stays after the run (the usage screen) goes to standard output, so a
  // batch job's log shows it.
  static void print_screen() {
    std::fputs(screen_as_text(video).c_str(), stdout);
    std::fflush(stdout);
  }

  std::deque<ScriptKey> keys_;
  bool have_response_file_ = false;
  std::string keys_path_;
  FILE* screens_ = nullptr;
  // Numbers the waits from 1, in the snapshot headings and in the message that ends the run, so
  // the two can be matched.
  int waits_ = 0;
  bool finished_ = false;
};

}  // namespace

Console* make_script_console() {
  return new ScriptConsole();
}

}  // namespace pc
