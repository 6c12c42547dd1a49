// SPDX-License-Identifier: Apache-2.0
// What the terminal console sends: glyphs the user's character set can read, and no key
// given to the installer while the terminal is too small to show the screen.
#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/locale.h"
#include "pc/video.h"
#include "unit/pty_fixture.h"

namespace {

class TerminalTooSmall : public PtyTerminal {
 protected:
  void SetUp() override { open_terminal(24); }
};

TEST_F(TerminalTooSmall, KeysAreDroppedWithTheBellUntilItGrows) {
  forget_written();
  type('1');
  term_->idle(200, pc::WaitKind::kDecision);
  EXPECT_EQ(pc::kbd_waiting(), 0);
  EXPECT_NE(written().find('\a'), std::string::npos);

  resize(25);
  std::raise(SIGWINCH);
  term_->idle(200, pc::WaitKind::kDecision);
  EXPECT_EQ(pc::kbd_waiting(), 0);  // the key typed while small is gone for good
  type('2');
  term_->idle(200, pc::WaitKind::kDecision);
  ASSERT_EQ(pc::kbd_waiting(), 1);
  pc::console_install(term_.get());
  EXPECT_EQ(pc::kbd_take() & 0xFF, '2');
  pc::console_install(nullptr);
}

// The console starts under the locale the test sets, so each case opens its own terminal.
class TerminalCharset : public PtyTerminal {
 protected:
  void SetUp() override {}
  void TearDown() override {
    close_terminal();
    unsetenv("LC_ALL");
    unsetenv("LOCPATH");
    pc::user_locale_reload();
    std::setlocale(LC_CTYPE, "C");
  }

  // A frame corner and edge, a letter Latin-1 has (e acute) and one it lacks (alpha), as
  // the terminal is sent them under the locale.
  std::string shown_under(const char* locale) {
    setenv("LC_ALL", locale, 1);
    pc::user_locale_reload();
    open_terminal(25);
    forget_written();
    const uint8_t cells[] = {0xC9, 0xCD, 0xBB, ' ', 0x82, ' ', 0xE0, ' ', 'A'};
    for (size_t i = 0; i < sizeof cells; ++i) {
      pc::video.mem[pc::cell_offset(3, static_cast<int>(i))] = cells[i];
    }
    ++pc::video.generation;
    term_->present();
    return written();
  }

  static bool any_byte_in(const std::string& s, unsigned lo, unsigned hi) {
    for (unsigned char c : s)
      if (c >= lo && c <= hi) return true;
    return false;
  }
};

TEST_F(TerminalCharset, UnderUtf8EveryCharacterIsItsUnicode) {
  const std::string out = shown_under("C.UTF-8");
  EXPECT_NE(out.find("\u2554\u2550\u2557"), std::string::npos);
  EXPECT_NE(out.find("\u00e9"), std::string::npos);
  EXPECT_NE(out.find("\u03b1"), std::string::npos);
}

TEST_F(TerminalCharset, UnderAsciiLinesAreTheTerminalsOwnAndNoByteIsEightBit) {
  const std::string out = shown_under("C");
  EXPECT_FALSE(any_byte_in(out, 0x80, 0xFF));
  // xterm's line-drawing set: ESC ( 0, then its letters for the corners and the edge.
  EXPECT_NE(out.find("\x1b(0"), std::string::npos);
  EXPECT_NE(out.find("lqk"), std::string::npos);
  EXPECT_EQ(out.find("\xe9"), std::string::npos);
}

// A Latin-1 locale of its own, since a machine need not have one installed.
TEST_F(TerminalCharset, UnderLatin1LettersAreLatin1AndNoByteStartsAControl) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("drvset-locale-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string cmd = "localedef -i en_US -f ISO-8859-1 " +
                          (dir / "en_US.ISO-8859-1").string() + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0 && !fs::exists(dir / "en_US.ISO-8859-1")) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no Latin-1 locale can be made here (localedef)";
  }
  setenv("LOCPATH", dir.c_str(), 1);
  const std::string out = shown_under("en_US.ISO-8859-1");
  fs::remove_all(dir);
  ASSERT_FALSE(pc::user_locale_utf8()) << "the locale did not load";
  EXPECT_FALSE(any_byte_in(out, 0x80, 0x9F));  // C1 controls on an 8-bit terminal
  EXPECT_EQ(out.find("\xe2\x95"), std::string::npos);
  EXPECT_NE(out.find("\x1b(0"), std::string::npos);
  EXPECT_NE(out.find("lqk"), std::string::npos);
  EXPECT_NE(out.find("\xe9 ? A"), std::string::npos);  // alpha has a stand-in
}

}  // namespace
