// SPDX-License-Identifier: Apache-2.0
// Bytes the terminal console writes per arrow key in the printer pick list, against a full
// redraw of the screen as the baseline. The terminal front end runs on a pseudo-terminal
// of 80 x 25 whose output is counted; the keys come from a script.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "base/windows.h"
#include "catalogue/catalogue.h"
#include "catalogue/infomsg.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/terminal.h"
#include "pc/video.h"
#include "screen/keys.h"
#include "screen/output.h"
#include "screen/window.h"
#include "selection/picklist.h"

namespace {

// The master side of the pty: a thread drains it so the terminal never blocks on a full
// buffer, and counts what arrives.
class Pty {
 public:
  bool open_pair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    const char* name = ptsname(master_);
    if (name == nullptr) return false;
    slave_ = open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) return false;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(slave_, TIOCSWINSZ, &ws);
    reader_ = std::thread([this] { drain(); });
    return true;
  }
  ~Pty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  int slave() const { return slave_; }
  // The bytes so far, once the output has settled.
  long settled() {
    long last = -1;
    for (;;) {
      long now = total_.load();
      if (now == last) return now;
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
  }

 private:
  void drain() {
    char buf[4096];
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) total_ += n;
      }
    }
  }
  int master_ = -1, slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<long> total_{0};
};

// Keys from a script; at each key wait the screen goes to the terminal and the bytes it
// took are noted against the key that caused them.
class Bench final : public pc::Console {
 public:
  Bench(pc::Console* term, Pty* pty) : term_(term), pty_(pty) {}
  void present() override { term_->present(); }
  void pump() override {}
  void idle(int, pc::WaitKind) override {
    term_->present();
    long now = pty_->settled();
    bytes.push_back(now - mark_);
    mark_ = now;
    if (full_redraw_at == static_cast<int>(bytes.size()) - 1) {
      // A resize makes the terminal draw every cell again.
      std::raise(SIGWINCH);
      term_->present();
      now = pty_->settled();
      full_redraw = now - mark_;
      mark_ = now;
    }
    pc::kbd_store(keys.empty() ? kKeyEsc : keys.front());
    if (!keys.empty()) keys.pop_front();
  }
  void sleep_ms(int) override {}
  void tone(uint16_t, uint32_t) override {}
  void bell() override {}
  void finish(int status) override { term_->finish(status); }

  std::deque<uint16_t> keys;
  std::vector<long> bytes;  // bytes[i]: written for key i - 1 (bytes[0]: the first screen)
  int full_redraw_at = -1;
  long full_redraw = 0;

 private:
  pc::Console* term_;
  Pty* pty_;
  long mark_ = 0;
};

constexpr int kPrinters = 40;
constexpr int kInWindow = 11;  // Down keys before the bar reaches the bottom row
constexpr int kScrolling = 20;

struct Result {
  long full_redraw = 0;
  double in_window = 0, scrolling = 0;
};

double mean(const std::vector<long>& v, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count; ++i) sum += static_cast<double>(v.at(i));
  return sum / static_cast<double>(count);
}

bool run(bool messages, Result* result) {
  Pty pty;
  if (!pty.open_pair()) return false;
  FILE* out = fdopen(dup(pty.slave()), "w");
  FILE* in = fdopen(dup(pty.slave()), "r");
  if (out == nullptr || in == nullptr) return false;
  pc::Console* term = pc::make_terminal_console(out, in);
  Bench bench(term, &pty);
  pc::console_install(&bench);

  catalogue_reset();
  windows_reset();
  pc::video_reset();
  ::out = OutputState{};
  pick_lists = PickLists{};
  info_display = InfoDisplay{};
  define_windows();
  add_vendor("Vendor 01");
  for (int i = 1; i <= kPrinters; ++i) {
    std::string name = "Model " + std::to_string(i);
    add_printer(name.c_str(), "M.GPD");
    if (messages) {
      std::string text = "Message of printer " + std::to_string(i) + "\nSet its switches.";
      store_info_message(static_cast<int16_t>(i), text.c_str(), "BENCH.CTL");
      catalogue.current_printer->infomsg = static_cast<int16_t>(i);
    }
  }
  // Wait 0: the vendor list; key 0 Enter opens the printer list; then the Down keys.
  bench.keys.push_back(kKeyEnter);
  for (int i = 0; i < kInWindow + kScrolling; ++i) bench.keys.push_back(kKeyDown);
  bench.keys.push_back(kKeyEsc);
  bench.keys.push_back(kKeyEsc);
  bench.full_redraw_at = 1;

  win_open(kWinPrompt);
  win_clear(kWinPrompt);
  win_open(kWinVendors);
  win_clear(kWinVendors);
  win_open(kWinPrinters);
  win_clear(kWinPrinters);
  vendor_pick_list();

  term->finish(0);
  pc::console_install(nullptr);
  delete term;
  fclose(out);
  fclose(in);
  // bytes[2 + k] was written for Down key k.
  result->full_redraw = bench.full_redraw;
  result->in_window = mean(bench.bytes, 2, kInWindow);
  result->scrolling = mean(bench.bytes, 2 + kInWindow, kScrolling);
  catalogue_reset();
  windows_reset();
  return true;
}

}  // namespace

int main() {
  setenv("TERM", "xterm-256color", 1);
  Result plain, with_messages;
  if (!run(false, &plain) || !run(true, &with_messages)) {
    std::fprintf(stderr, "picklist_bytes: no pseudo-terminal to be had\n");
    return 1;
  }
  const double base = static_cast<double>(plain.full_redraw);
  std::printf("Printer pick list: bytes to the terminal per Down key (80 x 25, %s)\n",
              std::getenv("TERM"));
  std::printf("  %-44s %8s %8s\n", "", "bytes", "ratio");
  std::printf("  %-44s %8ld %8.3f\n", "full redraw of the screen (baseline)", plain.full_redraw,
              1.0);
  std::printf("  %-44s %8.1f %8.3f\n", "bar moves one row", plain.in_window,
              plain.in_window / base);
  std::printf("  %-44s %8.1f %8.3f\n", "bar at the bottom row: list scrolls one line",
              plain.scrolling, plain.scrolling / base);
  std::printf("  %-44s %8.1f %8.3f\n", "bar moves one row, info message changes",
              with_messages.in_window, with_messages.in_window / base);
  std::printf("  %-44s %8.1f %8.3f\n", "list scrolls, info message changes",
              with_messages.scrolling, with_messages.scrolling / base);
  return 0;
}
