// SPDX-License-Identifier: Apache-2.0
// Keys from the terminal: polls between key waits may leave the terminal unasked for a few
// milliseconds, a wait never does. The terminal console runs on a pseudo-terminal that
// stands in for standard input, where it reads its keys.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pc/console.h"
#include "pc/keyboard.h"
#include "unit/pty_fixture.h"

namespace {

using TerminalInput = PtyTerminal;

// Each case asks the terminal right after a pump did, when a second pump would not.
TEST_F(TerminalInput, WaitsReadAtOnce) {
  struct Case {
    const char* name;
    void (*wait)(pc::Console&);
  };
  const Case cases[] = {
      {"key wait", [](pc::Console& c) { c.idle(1000, pc::WaitKind::kDecision); }},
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
