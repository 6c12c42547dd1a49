// SPDX-License-Identifier: Apache-2.0
// The terminal console on a pseudo-terminal that stands in for standard input, where it
// reads its keys; what it writes to the terminal is kept for the test to read.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/terminal.h"
#include "pc/video.h"

class PtyTerminal : public ::testing::Test {
 protected:
  void SetUp() override { open_terminal(25); }
  void TearDown() override { close_terminal(); }

  void close_terminal() {
    if (master_ < 0) return;
    if (term_) term_->finish(0);
    term_.reset();
    pc::kbd_reset();
    if (out_ != nullptr) fclose(out_);
    if (in_ != nullptr) fclose(in_);
    if (saved_in_ >= 0) {
      dup2(saved_in_, 0);
      close(saved_in_);
    }
    if (saved_term_.empty()) {
      unsetenv("TERM");
    } else {
      setenv("TERM", saved_term_.c_str(), 1);
    }
    stop_ = true;
    if (drain_.joinable()) drain_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
    master_ = slave_ = saved_in_ = -1;
    out_ = in_ = nullptr;
    saved_term_.clear();
    stop_ = false;
    written_.clear();
  }

  // A terminal of 80 columns and the given rows, with the console started on it.
  void open_terminal(int rows) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    const char* name = ptsname(master_);
    ASSERT_NE(name, nullptr);
    slave_ = open(name, O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    resize(rows);
    // The screen the terminal draws is read away, so that a write never blocks.
    drain_ = std::thread([this] {
      char buf[4096];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 5) <= 0 || !(p.revents & POLLIN)) continue;
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;
        std::lock_guard<std::mutex> lock(written_mutex_);
        written_.append(buf, static_cast<size_t>(n));
      }
    });
    const char* term = std::getenv("TERM");
    if (term != nullptr) saved_term_ = term;
    setenv("TERM", "xterm", 1);
    saved_in_ = dup(0);
    dup2(slave_, 0);
    out_ = fdopen(dup(slave_), "w");
    in_ = fdopen(dup(slave_), "r");
    ASSERT_NE(out_, nullptr);
    ASSERT_NE(in_, nullptr);
    pc::video_reset();
    pc::kbd_reset();
    term_.reset(pc::make_terminal_console(out_, in_));
    term_->present();  // curses starts
  }

  void resize(int rows) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = 80;
    ioctl(slave_, TIOCSWINSZ, &ws);
  }

  // A keystroke typed at the terminal, there to be read once this returns.
  void type(char c) {
    ASSERT_EQ(write(master_, &c, 1), 1);
    pollfd p{0, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
  }

  // What the terminal has been sent so far, once some 50 ms have passed without more.
  std::string written() {
    std::string last;
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::lock_guard<std::mutex> lock(written_mutex_);
      if (written_ == last) break;
      last = written_;
    }
    return last;
  }

  void forget_written() {
    written();
    std::lock_guard<std::mutex> lock(written_mutex_);
    written_.clear();
  }

  std::unique_ptr<pc::Console> term_;

 private:
  int master_ = -1, slave_ = -1, saved_in_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  std::string saved_term_;
  std::thread drain_;
  std::atomic<bool> stop_{false};
  std::mutex written_mutex_;
  std::string written_;
};
