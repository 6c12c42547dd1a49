// Keys from the terminal: polls between key waits may leave the terminal unasked for a few
// milliseconds, a wait never does. The terminal console runs on a pseudo-terminal that
// stands in for standard input, where it reads its keys.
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
#include <string>
#include <thread>

#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/terminal.h"
#include "pc/video.h"

namespace {

class TerminalInput : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    const char* name = ptsname(master_);
    ASSERT_NE(name, nullptr);
    slave_ = open(name, O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(slave_, TIOCSWINSZ, &ws);
    // The screen the terminal draws is read away, so that a write never blocks.
    drain_ = std::thread([this] {
      char buf[4096];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN) && read(master_, buf, sizeof buf) < 0) break;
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

  void TearDown() override {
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
  }

  // A keystroke typed at the terminal, there to be read once this returns.
  void type(char c) {
    ASSERT_EQ(write(master_, &c, 1), 1);
    pollfd p{0, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
  }

  std::unique_ptr<pc::Console> term_;

 private:
  int master_ = -1, slave_ = -1, saved_in_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  std::string saved_term_;
  std::thread drain_;
  std::atomic<bool> stop_{false};
};

// Each case asks the terminal right after a pump did, when a second pump would not.
TEST_F(TerminalInput, WaitsReadAtOnce) {
  struct Case {
    const char* name;
    void (*wait)(pc::Console&);
  };
  const Case cases[] = {
      {"key wait", [](pc::Console& c) { c.idle(1000); }},
      {"tone or tick wait", [](pc::Console& c) { c.sleep_ms(20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    term_->pump();
    type('a');
    c.wait(*term_);
    EXPECT_EQ(pc::kbd_waiting(), 1);
    pc::kbd_reset();
  }
}

TEST_F(TerminalInput, PollsBetweenWaitsSeeKeysSoon) {
  term_->pump();
  type('b');
  // Past the pause between two askings, whatever the clock's grain.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  term_->pump();
  EXPECT_EQ(pc::kbd_waiting(), 1);
}

}  // namespace
