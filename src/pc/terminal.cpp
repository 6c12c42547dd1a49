// SPDX-License-Identifier: Apache-2.0
#include "pc/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "pc/cp437.h"
#include "pc/fdio.h"
#include "pc/keyboard.h"
#include "pc/keydecode.h"
#include "pc/locale.h"
#include "pc/machine.h"
#include "pc/script.h"
#include "pc/ticks.h"

// The curses header and its macros use C casts; keep the warning on for our own code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#define NCURSES_NOMACROS 1  // erase(), clear(), move()... stay functions, not macros
#include <curses.h>

namespace {
const attr_t kBold = A_BOLD;
const attr_t kBlink = A_BLINK;
const attr_t kReverse = A_REVERSE;
const attr_t kNormal = A_NORMAL;
const chtype kCharText = A_CHARTEXT;
const chtype kAttributes = A_ATTRIBUTES;

// The terminal's own line-drawing characters (after newterm), or their ASCII stand-ins
// where it has none.
chtype acs_corner(uint8_t directions) {
  switch (directions) {
    case pc::kLineDown | pc::kLineRight:
      return ACS_ULCORNER;
    case pc::kLineDown | pc::kLineLeft:
      return ACS_URCORNER;
    case pc::kLineUp | pc::kLineRight:
      return ACS_LLCORNER;
    case pc::kLineUp | pc::kLineLeft:
      return ACS_LRCORNER;
    case pc::kLineUp | pc::kLineDown | pc::kLineRight:
      return ACS_LTEE;
    case pc::kLineUp | pc::kLineDown | pc::kLineLeft:
      return ACS_RTEE;
    case pc::kLineDown | pc::kLineLeft | pc::kLineRight:
      return ACS_TTEE;
    case pc::kLineUp | pc::kLineLeft | pc::kLineRight:
      return ACS_BTEE;
    case pc::kLineLeft | pc::kLineRight:
      return ACS_HLINE;
    case pc::kLineUp | pc::kLineDown:
      return ACS_VLINE;
    default:
      return ACS_PLUS;
  }
}

// Symbols the line-drawing set has, for a character set that lacks them; 0 for none.
chtype acs_symbol(uint8_t b) {
  switch (b) {
    case 0x18:
    case 0x1E:
      return ACS_UARROW;
    case 0x19:
    case 0x1F:
      return ACS_DARROW;
    case 0x1A:
    case 0x10:
      return ACS_RARROW;
    case 0x1B:
    case 0x11:
      return ACS_LARROW;
    case 0x04:
      return ACS_DIAMOND;
    case 0x07:
    case 0xF9:
    case 0xFA:
      return ACS_BULLET;
    case 0xF8:
      return ACS_DEGREE;
    case 0xF1:
      return ACS_PLMINUS;
    case 0xF2:
      return ACS_GEQUAL;
    case 0xF3:
      return ACS_LEQUAL;
    case 0xE3:
      return ACS_PI;
    case 0x9C:
      return ACS_STERLING;
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return ACS_CKBOARD;
    default:
      return 0;
  }
}

chtype acs_block() {
  return ACS_BLOCK;
}

const char* capability(const char* name) {
  char* s = tigetstr(name);
  return s == nullptr || s == reinterpret_cast<char*>(-1) ? nullptr : s;
}

// A capability's bytes without the padding delays ("$<50>") that terminfo writes into some,
// for writing as they are; a terminal of today needs none.
std::string unpadded(const char* s) {
  std::string out;
  for (const char* p = s; *p != 0; ++p) {
    const char* end = p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
    if (end != nullptr) {
      p = end;
    } else {
      out += *p;
    }
  }
  return out;
}
}  // namespace
#pragma GCC diagnostic pop

namespace pc {

namespace {

// The PC's colour order (black, blue, green, cyan, red, magenta, brown, white) in
// terminal colour numbers (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kPcToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};

volatile sig_atomic_t winch_write_fd = -1;

void on_winch(int) {
  int saved = errno;
  int fd = winch_write_fd;
  if (fd >= 0) {
    char b = 1;
    ssize_t ignored = write(fd, &b, 1);
    (void)ignored;
  }
  errno = saved;
}

double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Cheap to read, with a grain of a few milliseconds.
int64_t coarse_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool codeset_is_utf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// The terminal speaks the user's character set, and curses writes in the process's. Under
// UTF-8 the C rules for character classes are kept as well, so upper-casing a name never
// depends on the user's language. True when the output is UTF-8.
bool choose_locale() {
  if (user_locale_utf8()) {
    for (const char* name : {"C.UTF-8", "C.utf8"}) {
      if (std::setlocale(LC_CTYPE, name) && codeset_is_utf8()) return true;
    }
    if (std::setlocale(LC_CTYPE, "") && codeset_is_utf8()) return true;
  }
  if (!std::setlocale(LC_CTYPE, "")) std::setlocale(LC_CTYPE, "C");
  return codeset_is_utf8();
}

// A character in the process's locale, or false when it has none.
bool encodable(wchar_t wc) {
  char buf[MB_LEN_MAX];
  std::mbstate_t state{};
  const size_t n = std::wcrtomb(buf, wc, &state);
  return n != static_cast<size_t>(-1) && n > 0;
}

std::string sgr(uint8_t attr) {
  std::string s = "\x1b[0;";
  int fg = kPcToTerminal[attr & 7];
  s += std::to_string((attr & 8 ? 90 : 30) + fg);
  s += ';';
  s += std::to_string(40 + kPcToTerminal[(attr >> 4) & 7]);
  if (attr & 0x80) s += ";5";
  s += 'm';
  return s;
}

class TerminalConsole final : public Console {
 public:
  TerminalConsole(FILE* out, FILE* in)
      : out_stream_(out), in_stream_(in), out_fd_(fileno(out)), in_fd_(fileno(in)) {}
  ~TerminalConsole() override { finish(0); }

  void present() override {
    if (finished_ || !start()) return;
    take_resize();
    if (small_) {
      if (dirty_) show_notice();
      return;
    }
    if (!dirty_ && video.generation == shown_generation_ && video.cursor_row == shown_row_ &&
        video.cursor_col == shown_col_) {
      return;
    }
    show_cells();
  }

  // Polls come at every line of a control file, and asking the terminal is a system call
  // or two: between key waits it is asked at most every few milliseconds, a delay no typist
  // notices. A wait reads at once.
  void pump() override {
    if (finished_) return;
    int64_t now = coarse_ms();
    if (now - last_pump_ms_ < kPumpIntervalMs) return;
    last_pump_ms_ = now;
    take_input();
  }

  void idle(int timeout_ms, WaitKind) override {
    // The timeout counts from the call, so that drawing the cells first does not make the
    // wake for the clock's next second late.
    const double deadline = now_ms() + timeout_ms;
    present();
    if (finished_) return;
    pollfd fds[3];
    wait_fds(fds);
    const double left = std::ceil(deadline - now_ms());
    poll(fds, 3, timeout_ms < 0 ? -1 : static_cast<int>(std::max(left, 0.0)));
    // A resize can also end the poll with EINTR, so the pipe is looked at either way.
    if (take_resize()) present();
    take_input();
    check_signals();
  }

  void sleep_ms(int ms) override {
    present();
    if (finished_) return;
    const double deadline = now_ms() + ms;
    for (;;) {
      double left = deadline - now_ms();
      if (left <= 0) break;
      pollfd fds[3];
      wait_fds(fds);
      int r = poll(fds, 3, static_cast<int>(std::ceil(left)));
      if (take_resize()) present();
      if (r > 0 && fds[0].revents) take_input();
      check_signals();
    }
  }

  void tone(uint16_t, uint32_t ticks) override {
    // A terminal has no speaker to tune; the bell and the tone's length remain.
    bell();
    sleep_ms(static_cast<int>(std::lround(static_cast<double>(ticks) * 1000.0 / kTicksPerSecond)));
  }

  void bell() override {
    if (finished_ || !start()) return;
    beep();
  }

  // The terminal as the shell had it while the run is stopped: the settings of the start
  // (the shell's own, not whatever the shell has on when it continues the run), the
  // normal screen. Back, the whole screen is drawn again.
  void suspend() override {
    if (!started_ || finished_) {
      stop_process();
      return;
    }
    set_term(screen_);
    // Curses puts the terminal back only once it has drawn.
    present();
    keypad(stdscr, FALSE);
    curs_set(1);
    endwin();
    stop_process();
    // Continued in the background, the first change to the terminal stops the run
    // again (SIGTTOU) until it is in the foreground.
    clearok(curscr, TRUE);
    cursor_visible_ = -1;
    dirty_ = true;
    present();
    keypad(stdscr, TRUE);
  }

  void finish(int) override {
    if (finished_) return;
    finished_ = true;
    if (started_) {
      terminal_restore_disarm();
      set_term(screen_);  // the current screen may be another console's (tests)
      keypad(stdscr, FALSE);
      curs_set(1);
      // A terminal without an alternate screen keeps the last screen drawn, and endwin
      // leaves the cursor on its bottom row, where the shell's prompt would land on a
      // window's frame: it is cleared, as the program clears its own screen at exit.
      const std::string clear = alternate_screen() ? std::string() : clear_sequence();
      endwin();
      if (!clear.empty()) {
        std::fputs(clear.c_str(), out_stream_);
        std::fflush(out_stream_);
      }
      if (winch_pipe_[0] >= 0) sigaction(SIGWINCH, &old_winch_, nullptr);
      winch_write_fd = -1;
    }
    if (screen_kept_on_exit()) show_kept_screen();
  }

 private:
  static constexpr int kEscWaitMs = 25;
  static constexpr uint16_t kCtrlC = 0x2E03;
  static constexpr int64_t kPumpIntervalMs = 5;

  // Reads what the terminal has sent and stores the keys it decodes, those of one read as
  // one burst (they came together: a paste, a link that groups keys). While the terminal is
  // too small to show the screen, a key would answer a question nobody can see: it is
  // dropped, and the bell says so.
  void take_input() {
    if (!start()) return;
    take_resize();
    read_input();
    KeyCode burst[kInputSize];
    size_t keys = 0;
    bool dropped = false;
    size_t pos = 0;
    while (pos < in_len_) {
      KeyDecode d = decode_key(in_ + pos, in_len_ - pos, true);
      if (d.used == 0) {
        // A prefix such as a lone Esc: the rest of a sequence follows within a few
        // milliseconds, a key of its own does not.
        std::memmove(in_, in_ + pos, in_len_ - pos);
        in_len_ -= pos;
        pos = 0;
        if (wait_input(kEscWaitMs) && read_input() > 0) continue;
        d = decode_key(in_, in_len_, false);
      }
      pos += d.used;
      if (d.code == kCtrlC && small_) {
        // The one way out while no key reaches the installer: an interrupt, as at any
        // other terminal program, ending through the exit routine with 128 + SIGINT.
        raise(SIGINT);
      } else if (d.code != 0 && small_) {
        dropped = true;
      } else if (d.code != 0) {
        // A prefix's wait may read on past one buffer's keys: they go in as they are.
        if (keys == kInputSize) {
          kbd_store_burst(burst, keys);
          keys = 0;
        }
        burst[keys++] = d.code;
      }
    }
    in_len_ = 0;
    kbd_store_burst(burst, keys);
    if (dropped) beep();
  }

  // Starts curses at the first use, so a run that never shows anything (the usage
  // screen kept on exit) never switches screens.
  bool start() {
    if (started_) return true;
    if (finished_) return false;
    utf8_ = choose_locale();
    // The mode to go back to should a signal end the run where no exit handler can.
    struct termios shell_mode {};
    const bool have_mode = tcgetattr(out_fd_, &shell_mode) == 0;
    if (pipe2(winch_pipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
      winch_write_fd = winch_pipe_[1];
      // Ours before curses starts: it then leaves SIGWINCH alone.
      struct sigaction sa {};
      sa.sa_handler = on_winch;
      sigemptyset(&sa.sa_mask);
      sa.sa_flags = SA_RESTART;
      sigaction(SIGWINCH, &sa, &old_winch_);
    } else {
      winch_pipe_[0] = winch_pipe_[1] = -1;
    }
    const char* term = std::getenv("TERM");
    screen_ = newterm(term, out_stream_, in_stream_);
    if (!screen_) {
      finished_ = true;
      if (winch_pipe_[0] >= 0) sigaction(SIGWINCH, &old_winch_, nullptr);
      winch_write_fd = -1;
      std::string msg = "drvset: cannot drive this terminal (TERM=";
      msg += term ? term : "";
      msg += ").";
      end_process(kExitTerminalUnusable, msg.c_str());
    }
    started_ = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);  // sends the terminal's keypad-transmit mode
    typeahead(-1);         // curses never looks at the input: it is ours
    set_escdelay(kEscWaitMs);
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    if (has_colors()) {
      start_color();
      use_default_colors();
      colour_ = true;
      bright16_ = COLORS >= 16;
    }
    small_ = COLS < kCols || LINES < kRows;
    dirty_ = true;
    make_glyphs();
    if (have_mode) arm_restore(shell_mode);
    return true;
  }

  // What a fatal signal's handler writes: attributes off, the cursor shown, the keypad
  // back in its normal mode, the normal screen again.
  void arm_restore(const struct termios& mode) {
    std::string seq;
    for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
      if (const char* s = capability(cap)) seq += unpadded(s);
    }
    if (!alternate_screen()) seq += clear_sequence();
    terminal_restore_arm(out_fd_, mode, seq.data(), seq.size());
  }

  static bool alternate_screen() { return capability("smcup") && capability("rmcup"); }
  static std::string clear_sequence() {
    const char* s = capability("clear");
    return s != nullptr ? unpadded(s) : std::string();
  }

  // The glyph of every PC character. Under UTF-8 its Unicode character; otherwise lines and
  // corners from the terminal's line-drawing set, other characters in the locale's
  // encoding where it has them, else a line-drawing symbol or an ASCII stand-in, so that
  // nothing goes out that the terminal cannot read.
  void make_glyphs() {
    for (int b = 0; b < 256; ++b) {
      Glyph& g = glyphs_[b];
      const auto byte = static_cast<uint8_t>(b);
      const char32_t u = cp437_to_unicode(byte);
      g = {static_cast<wchar_t>(u), kNormal};
      if (utf8_ || u < 0x80) continue;
      chtype acs = 0;
      if (const uint8_t directions = cp437_line_directions(byte)) {
        acs = acs_corner(directions);
      } else if (encodable(static_cast<wchar_t>(u))) {
        continue;
      } else if ((acs = acs_symbol(byte)) == 0 && cp437_is_block(byte)) {
        acs = acs_block();
      }
      if (acs != 0) {
        g = {static_cast<wchar_t>(acs & kCharText), static_cast<attr_t>(acs & kAttributes)};
      } else {
        g = {static_cast<wchar_t>(cp437_stand_in(byte)), kNormal};
      }
    }
  }

  // Drains the resize pipe; on a resize takes the new size. True when the size changed.
  bool take_resize() {
    if (winch_pipe_[0] < 0) return false;
    char drain[64];
    bool got = false;
    while (read(winch_pipe_[0], drain, sizeof drain) > 0) got = true;
    if (!got) return false;
    winsize ws{};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      resizeterm(ws.ws_row, ws.ws_col);
    }
    clearok(curscr, TRUE);
    small_ = COLS < kCols || LINES < kRows;
    dirty_ = true;
    return true;
  }

  // What a wait watches: the terminal (fds[0]), the resize pipe and the machine's signal
  // pipe. poll() skips an entry whose descriptor is -1.
  void wait_fds(pollfd fds[3]) {
    fds[0] = {input_ok_ ? in_fd_ : -1, POLLIN, 0};
    fds[1] = {winch_pipe_[0], POLLIN, 0};
    fds[2] = {signal_fd(), POLLIN, 0};
  }

  bool wait_input(int ms) {
    if (!input_ok_) return false;
    pollfd p{in_fd_, POLLIN, 0};
    return poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
  }

  // Reads whatever the terminal has sent, without waiting. Returns the bytes read.
  size_t read_input() {
    size_t got = 0;
    while (input_ok_ && in_len_ < sizeof in_) {
      pollfd p{in_fd_, POLLIN, 0};
      if (retry_eintr([&p] { return poll(&p, 1, 0); }) <= 0) break;
      if (!(p.revents & POLLIN)) {
        // Hung up: stop watching it, or every wait would return at once.
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) input_ok_ = false;
        break;
      }
      const ssize_t n =
          retry_eintr([this] { return read(in_fd_, in_ + in_len_, sizeof in_ - in_len_); });
      if (n > 0) {
        in_len_ += static_cast<size_t>(n);
        got += static_cast<size_t>(n);
      } else if (n < 0 && errno == EAGAIN) {
        break;
      } else {
        input_ok_ = false;  // end of file or an error: the terminal is gone
      }
    }
    return got;
  }

  void show_notice() {
    erase();
    curs_set(0);
    std::string text = "drvset needs a terminal of at least 80 x 25; this one is " +
                       std::to_string(COLS) + " x " + std::to_string(LINES) +
                       ". Keys are ignored until it is larger; Ctrl-C leaves.";
    // Word-wrapped to the width there is.
    int row = 0;
    size_t pos = 0;
    const size_t width = static_cast<size_t>(COLS > 0 ? COLS : 1);
    while (pos < text.size() && row < LINES) {
      size_t len = std::min(width, text.size() - pos);
      if (pos + len < text.size()) {
        size_t blank = text.rfind(' ', pos + len);
        if (blank != std::string::npos && blank > pos) len = blank - pos;
      }
      mvaddnstr(row++, 0, text.c_str() + pos, static_cast<int>(len));
      pos += len;
      while (pos < text.size() && text[pos] == ' ') ++pos;
    }
    refresh();
    cursor_visible_ = 0;
    dirty_ = false;
  }

  void show_cells() {
    const bool full = dirty_;
    if (full) erase();
    const bool hosts = video.host_cells || shown_host_cells_;
    for (int r = 0; r < kRows; ++r) {
      const uint8_t* row = video.mem + r * kCols * 2;
      const char32_t* host = video.host + r * kCols;
      if (!full && std::memcmp(row, shown_mem_ + r * kCols * 2, kCols * 2) == 0 &&
          (!hosts || std::memcmp(host, shown_host_ + r * kCols, kCols * sizeof *host) == 0))
        continue;
      cchar_t cells[kCols];
      for (int c = 0; c < kCols; ++c)
        make_cell(row[c * 2], row[c * 2 + 1], video.host_cells ? host[c] : 0, &cells[c]);
      // Copies the row without moving the cursor, so the bottom-right cell is safe.
      mvadd_wchnstr(r, 0, cells, kCols);
    }
    std::memcpy(shown_mem_, video.mem, sizeof shown_mem_);
    if (hosts) std::memcpy(shown_host_, video.host, sizeof shown_host_);
    shown_host_cells_ = video.host_cells;
    const bool visible = video.cursor_row >= 0 && video.cursor_row < kRows &&
                         video.cursor_col >= 0 && video.cursor_col < kCols;
    if (cursor_visible_ != (visible ? 1 : 0)) {
      curs_set(visible ? 1 : 0);
      cursor_visible_ = visible ? 1 : 0;
    }
    if (visible) move(video.cursor_row, video.cursor_col);
    refresh();
    shown_generation_ = video.generation;
    shown_row_ = video.cursor_row;
    shown_col_ = video.cursor_col;
    dirty_ = false;
  }

  // A host cell shows its character where the terminal can, in one column; its '?' elsewhere.
  void make_cell(uint8_t ch, uint8_t attr, char32_t host, cchar_t* cell) {
    wchar_t text[2] = {glyphs_[ch].wc, 0};
    attr_t a = glyphs_[ch].extra;
    const auto wc = static_cast<wchar_t>(host);
    if (host != 0 && wcwidth(wc) == 1 && (utf8_ || encodable(wc))) {
      text[0] = wc;
      a = kNormal;
    }
    short pair = 0;
    style(attr, &a, &pair);
    if (setcchar(cell, text, a, pair, nullptr) == ERR) {
      text[0] = L'?';
      setcchar(cell, text, a, pair, nullptr);
    }
  }

  void style(uint8_t attr, attr_t* a, short* pair) {
    const int fg = attr & 7;
    const bool intense = attr & 8;
    const int bg = (attr >> 4) & 7;
    if (attr & 0x80) *a |= kBlink;
    if (!colour_) {
      if (bg != 0) *a |= kReverse;
      if (intense) *a |= kBold;
      return;
    }
    int tfg = kPcToTerminal[fg];
    if (intense) {
      if (bright16_) {
        tfg += 8;
      } else {
        *a |= kBold;
      }
    }
    *pair = pair_for(tfg, kPcToTerminal[bg]);
  }

  // Colour pairs are made as attributes first appear; a screen uses only a few.
  short pair_for(int fg, int bg) {
    short& p = pairs_[fg * 8 + bg];
    if (p == 0 && next_pair_ < COLOR_PAIRS && next_pair_ < 32767) {
      if (init_pair(static_cast<short>(next_pair_), static_cast<short>(fg),
                    static_cast<short>(bg)) != ERR) {
        p = static_cast<short>(next_pair_++);
      }
    }
    return p;
  }

  // The screen left behind on the terminal's normal screen; with standard output
  // redirected (a log, a pipe), as plain text there instead.
  void show_kept_screen() {
    if (!isatty(STDOUT_FILENO)) {
      std::fputs(screen_as_text(video).c_str(), stdout);
      std::fflush(stdout);
      return;
    }
    std::string out = "\x1b[0m\x1b[H\x1b[2J";
    out += render_ansi(video, user_locale_utf8());
    auto blank = [](int r, int c) {
      const uint8_t ch = video.mem[(r * kCols + c) * 2];
      return ch == ' ' || ch == 0 || ch == 0xFF;
    };
    int row = video.cursor_row, col = video.cursor_col;
    bool on_text = false;  // what follows (a message, the shell's prompt) would write over it
    if (row >= 0 && row < kRows && col >= 0 && col < kCols)
      for (int c = col; c < kCols && !on_text; ++c) on_text = !blank(row, c);
    if (row < 0 || row >= kRows || col < 0 || col >= kCols || on_text) {
      // The shell goes on below the last row with text.
      int last = -1;
      for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
          if (!blank(r, c)) last = r;
        }
      }
      row = last + 1;
      col = 0;
    }
    if (row >= kRows) {
      out += "\x1b[" + std::to_string(kRows) + ";1H\r\n";
    } else {
      out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H";
    }
    out += "\x1b[?25h";
    std::fflush(stdout);
    write_full(STDOUT_FILENO, out.data(), out.size());
  }

  struct Glyph {
    wchar_t wc;
    attr_t extra;  // the line-drawing set's attribute, for its characters
  };

  FILE* out_stream_;
  FILE* in_stream_;
  int out_fd_;
  int in_fd_;
  bool utf8_ = true;
  Glyph glyphs_[256] = {};
  bool started_ = false;
  bool finished_ = false;
  SCREEN* screen_ = nullptr;
  int winch_pipe_[2] = {-1, -1};
  struct sigaction old_winch_ {};

  bool input_ok_ = true;
  static constexpr size_t kInputSize = 256;
  uint8_t in_[kInputSize];
  size_t in_len_ = 0;
  int64_t last_pump_ms_ = 0;  // when a pump last asked the terminal

  bool small_ = false;
  bool dirty_ = true;  // everything is to be drawn again
  uint32_t shown_generation_ = 0;
  int shown_row_ = -1, shown_col_ = -1;
  uint8_t shown_mem_[kVideoBytes] = {};
  char32_t shown_host_[kRows * kCols] = {};
  bool shown_host_cells_ = false;
  int cursor_visible_ = -1;

  bool colour_ = false;
  bool bright16_ = false;
  short pairs_[16 * 8] = {};
  int next_pair_ = 1;
};

}  // namespace

Console* make_terminal_console(FILE* out, FILE* in) {
  return new TerminalConsole(out, in);
}

std::string render_ansi(const Video& v, bool utf8) {
  std::string out;
  out.reserve(kRows * (kCols * 3 + 24));
  int current = -1;
  for (int r = 0; r < kRows; ++r) {
    out += "\x1b[" + std::to_string(r + 1) + ";1H";
    for (int c = 0; c < kCols; ++c) {
      uint8_t ch = v.mem[(r * kCols + c) * 2];
      uint8_t attr = v.mem[(r * kCols + c) * 2 + 1];
      if (attr != current) {
        out += sgr(attr);
        current = attr;
      }
      if (const char32_t host = video_host_char(v, r, c)) {
        out += host_char_for_user(host);
      } else if (utf8) {
        char u[5];
        cp437_utf8(ch, u);
        out += u;
      } else {
        out += cp437_text_for_user(std::string(1, static_cast<char>(ch)));
      }
    }
  }
  out += "\x1b[0m";
  return out;
}

}  // namespace pc
