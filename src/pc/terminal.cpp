#include "pc/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/cp437.h"
#include "pc/keyboard.h"
#include "pc/keydecode.h"
#include "pc/machine.h"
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

void write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

bool codeset_is_utf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// The cells need UTF-8 output. The C rules for character classes are kept as well, so
// upper-casing a name never depends on the user's language.
void choose_locale() {
  for (const char* name : {"C.UTF-8", "C.utf8"}) {
    if (std::setlocale(LC_CTYPE, name) && codeset_is_utf8()) return;
  }
  if (std::setlocale(LC_CTYPE, "") && codeset_is_utf8()) return;
  if (std::setlocale(LC_CTYPE, "en_US.UTF-8")) return;
  std::setlocale(LC_CTYPE, "");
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
  TerminalConsole(FILE* out, FILE* in) : out_stream_(out), in_stream_(in) {}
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

  void idle(int timeout_ms) override {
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

  void finish(int) override {
    if (finished_) return;
    finished_ = true;
    if (started_) {
      keypad(stdscr, FALSE);
      curs_set(1);
      endwin();
      if (winch_pipe_[0] >= 0) sigaction(SIGWINCH, &old_winch_, nullptr);
      winch_write_fd = -1;
    }
    if (screen_kept_on_exit()) show_kept_screen();
  }

 private:
  static constexpr int kEscWaitMs = 25;
  static constexpr int64_t kPumpIntervalMs = 5;

  // Reads what the terminal has sent and stores the keys it decodes.
  void take_input() {
    if (!start()) return;
    read_input();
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
      if (d.code) kbd_store(d.code);
    }
    in_len_ = 0;
  }

  // Starts curses at the first use, so a run that never shows anything (the usage
  // screen kept on exit) never switches screens.
  bool start() {
    if (started_) return true;
    if (finished_) return false;
    choose_locale();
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
      abnormal_end(msg.c_str());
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
    return true;
  }

  // Drains the resize pipe; on a resize takes the new size. True when the size changed.
  bool take_resize() {
    if (winch_pipe_[0] < 0) return false;
    char drain[64];
    bool got = false;
    while (read(winch_pipe_[0], drain, sizeof drain) > 0) got = true;
    if (!got) return false;
    winsize ws{};
    if (ioctl(fileno(out_stream_), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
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
    fds[0] = {input_ok_ ? 0 : -1, POLLIN, 0};
    fds[1] = {winch_pipe_[0], POLLIN, 0};
    fds[2] = {signal_fd(), POLLIN, 0};
  }

  bool wait_input(int ms) {
    if (!input_ok_) return false;
    pollfd p{0, POLLIN, 0};
    return poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
  }

  // Reads whatever the terminal has sent, without waiting. Returns the bytes read.
  size_t read_input() {
    size_t got = 0;
    while (input_ok_ && in_len_ < sizeof in_) {
      pollfd p{0, POLLIN, 0};
      int r = poll(&p, 1, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      if (!(p.revents & POLLIN)) {
        // Hung up: stop watching it, or every wait would return at once.
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) input_ok_ = false;
        break;
      }
      ssize_t n = read(0, in_ + in_len_, sizeof in_ - in_len_);
      if (n > 0) {
        in_len_ += static_cast<size_t>(n);
        got += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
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
                       std::to_string(COLS) + " x " + std::to_string(LINES) + ".";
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
    for (int r = 0; r < kRows; ++r) {
      const uint8_t* row = video.mem + r * kCols * 2;
      if (!full && std::memcmp(row, shown_mem_ + r * kCols * 2, kCols * 2) == 0) continue;
      cchar_t cells[kCols];
      for (int c = 0; c < kCols; ++c) make_cell(row[c * 2], row[c * 2 + 1], &cells[c]);
      // Copies the row without moving the cursor, so the bottom-right cell is safe.
      mvadd_wchnstr(r, 0, cells, kCols);
    }
    std::memcpy(shown_mem_, video.mem, sizeof shown_mem_);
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

  void make_cell(uint8_t ch, uint8_t attr, cchar_t* cell) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(ch)), 0};
    attr_t a = kNormal;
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

  void show_kept_screen() {
    std::string out = "\x1b[0m\x1b[H\x1b[2J";
    out += render_ansi(video);
    int row = video.cursor_row, col = video.cursor_col;
    if (row < 0 || row >= kRows || col < 0 || col >= kCols) {
      // No cursor on the screen: the shell goes on below the last row with text.
      int last = -1;
      for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
          uint8_t ch = video.mem[(r * kCols + c) * 2];
          if (ch != ' ' && ch != 0 && ch != 0xFF) last = r;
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
    write_all(STDOUT_FILENO, out);
  }

  FILE* out_stream_;
  FILE* in_stream_;
  bool started_ = false;
  bool finished_ = false;
  SCREEN* screen_ = nullptr;
  int winch_pipe_[2] = {-1, -1};
  struct sigaction old_winch_ {};

  bool input_ok_ = true;
  uint8_t in_[256];
  size_t in_len_ = 0;
  int64_t last_pump_ms_ = 0;  // when a pump last asked the terminal

  bool small_ = false;
  bool dirty_ = true;  // everything is to be drawn again
  uint32_t shown_generation_ = 0;
  int shown_row_ = -1, shown_col_ = -1;
  uint8_t shown_mem_[kVideoBytes] = {};
  int cursor_visible_ = -1;

  bool colour_ = false;
  bool bright16_ = false;
  short pairs_[16 * 8] = {};
  int next_pair_ = 1;
};

}  // namespace

Console* make_terminal_console() {
  return new TerminalConsole(stdout, stdin);
}

Console* make_terminal_console(FILE* out, FILE* in) {
  return new TerminalConsole(out, in);
}

std::string render_ansi(const Video& v) {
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
      char u[5];
      cp437_utf8(ch, u);
      out += u;
    }
  }
  out += "\x1b[0m";
  return out;
}

}  // namespace pc
