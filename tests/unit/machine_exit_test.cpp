// SPDX-License-Identifier: Apache-2.0
// The last things a run does: what it writes to standard error, and what a signal that
// allows no exit handler still puts right.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pc/locale.h"
#include "pc/machine.h"

namespace {

class UserLocale : public ::testing::Test {
 protected:
  void use(const char* locale) {
    setenv("LC_ALL", locale, 1);
    pc::user_locale_reload();
  }
  void TearDown() override {
    unsetenv("LC_ALL");
    pc::user_locale_reload();
  }
};

TEST_F(UserLocale, OutsideTextOnStandardErrorShowsControlsAsEscapes) {
  struct Case {
    const char* locale;
    std::string in, out;
  } cases[] = {
      {"C.UTF-8", "SRC/NOPE.CTL", "SRC/NOPE.CTL"},
      // A title, a bell and a screen clear, as a control file's name might carry them.
      {"C.UTF-8", "\x1b]2;owned\x07\x1b[2J", "\\x1B]2;owned\\x07\\x1B[2J"},
      {"C.UTF-8", "caf\xc3\xa9", "caf\xc3\xa9"},
      {"C.UTF-8",
       "\xc2\x9b"
       "31m",
       "\\xC2\\x9B31m"},  // U+009B, a control all the same
      {"C.UTF-8", "bad \xff\xfe end", "bad \\xFF\\xFE end"},
      {"C.UTF-8", "cut \xc3", "cut \\xC3"},
      {"C.UTF-8", "a\tb\rc\nd", "a\\x09b\\x0Dc\\x0Ad"},
      {"C", "caf\xc3\xa9", "caf\\xC3\\xA9"},
      {"C", std::string("nul\0here", 8), "nul\\x00here"},
  };
  for (const Case& c : cases) {
    use(c.locale);
    EXPECT_EQ(pc::visible_text(c.in), c.out) << c.locale << " " << c.out;
  }
}

TEST_F(UserLocale, ScreenTextForALogIsInTheUsersEncoding) {
  const std::string cells = "\xC9\xCD\xBB \x82 \xE0 A";
  use("C.UTF-8");
  EXPECT_EQ(pc::cp437_text_for_user(cells), "\u2554\u2550\u2557 \u00e9 \u03b1 A");
  use("C");
  EXPECT_EQ(pc::cp437_text_for_user(cells), "+=+ ? ? A");
}

// A path from the host becomes the PC characters that show what was typed, never the PC's
// reading of its bytes (the UTF-8 of e acute is not a box piece and a not sign).
TEST_F(UserLocale, HostTextBecomesThePcCharactersTyped) {
  struct Case {
    const char* locale;
    std::string in, cells;
  } cases[] = {
      {"C.UTF-8", "dest/", "dest/"},
      {"C.UTF-8", "/srv/korv\xc3\xa9n/", "/srv/korv\x82n/"},
      {"C.UTF-8", "\xc3\x9c\xc3\xa4\xc3\x9f \xe2\x94\x82 \xc2\xa3", "\x9a\x84\xe1 \xb3 \x9c"},
      // Characters the code page lacks: a Polish l, a CJK character, the euro sign.
      {"C.UTF-8",
       "\xc5\x82\xc3\xb3"
       "d\xc5\xba/\xe6\x97\xa5\xe2\x82\xac",
       "?\xa2"
       "d?/??"},
      // What window output would act on: controls, the degree sign (the attribute escape's
      // byte), the no-break space (the byte that blanks the rest of the line).
      {"C.UTF-8", "a\tb\nc\x1b[2J\x07", "a?b?c?[2J?"},
      {"C.UTF-8", "90\xc2\xb0\xc2\xa0x", "90??x"},
      // Bytes that are no UTF-8: each one a '?'.
      {"C.UTF-8", "bad \xff\xfe end \xc3", "bad ?? end ?"},
      {"C.UTF-8", "latin \xe9t\xe9", "latin ?t?"},
      // The C locale reads ASCII only.
      {"C", "/srv/korv\xc3\xa9n/", "/srv/korv??n/"},
      {"C", "plain/", "plain/"},
  };
  for (const Case& c : cases) {
    use(c.locale);
    EXPECT_EQ(pc::host_text_on_screen(c.in), c.cells) << c.locale << " " << c.in;
  }
}

// The characters a '?' stands for, where a terminal could show them in one column.
TEST_F(UserLocale, HostTextSaysWhatEachQuestionMarkStandsFor) {
  std::u32string lacking;
  use("C.UTF-8");
  // l with stroke, o acute, z acute, a question mark of its own, the euro sign, a CJK
  // character (two columns), a combining acute, a control, a byte that is no UTF-8.
  const std::string cells = pc::host_text_on_screen(
      "\xc5\x82\xc3\xb3"
      "d\xc5\xba?\xe2\x82\xac\xe6\x97\xa5"
      "e\xcc\x81\x1b\xff",
      &lacking);
  EXPECT_EQ(cells,
            "?\xa2"
            "d????e???");
  EXPECT_EQ(lacking, (std::u32string{0x142, 0, 0, 0x17A, 0, 0x20AC, 0, 0, 0, 0, 0}));
  EXPECT_EQ(pc::host_char_for_user(0x142), "\xc5\x82");
  use("C");
  EXPECT_EQ(pc::host_text_on_screen("korv\xc3\xa9n", &lacking), "korv??n");
  EXPECT_EQ(lacking, std::u32string(7, 0));
  EXPECT_EQ(pc::host_char_for_user(0x142), "?");
}

// In a child, as the signal ends the process that takes it.
void die_of(int sig, const std::string& temp_file, int terminal_fd) {
  pc::fatal_signals_hook();
  pc::temp_file_record(pc::TempFile::kLibrary, temp_file.c_str());
  termios mode{};
  pc::terminal_restore_arm(terminal_fd, mode, "RESET", 5);
  std::raise(sig);
  std::_Exit(0);  // not reached when the signal ends the process
}

// The signals a sanitizer leaves alone, so that the build with them tests the same.
TEST(MachineFatalSignal, PutsTheTerminalBackRemovesTheTempFileAndDiesOfTheSignal) {
  for (int sig : {SIGQUIT, SIGABRT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU}) {
    SCOPED_TRACE(sig);
    char dir[] = "/tmp/drvset-signal-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string temp = std::string(dir) + "/ZRLNEW@.$$$";
    std::FILE* f = std::fopen(temp.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    EXPECT_EXIT(die_of(sig, temp, pipe_fds[1]), ::testing::KilledBySignal(sig), "");
    close(pipe_fds[1]);
    char got[16] = {};
    EXPECT_EQ(read(pipe_fds[0], got, sizeof got), 5);
    EXPECT_STREQ(got, "RESET");
    close(pipe_fds[0]);
    EXPECT_FALSE(std::filesystem::exists(temp));
    std::filesystem::remove_all(dir);
  }
}

// A fault of the program itself: the handler puts things right and the instruction, tried
// again under the previous disposition, ends the process with its own address (a core dump
// shows where it was; a sanitizer's report says so).
TEST(MachineFatalSignal, ARealFaultStillEndsWhereItHappened) {
  char dir[] = "/tmp/drvset-signal-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string temp = std::string(dir) + "/ZRLTEMP@.$$$.q1w2e3";
  std::FILE* f = std::fopen(temp.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer's report, with whatever status its options give (scripts/test sets one).
  const auto ended = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; };
  const char* said = "SEGV on unknown address";
#else
  const auto ended = ::testing::KilledBySignal(SIGSEGV);
  const char* said = "";
#endif
  EXPECT_EXIT(
      {
        pc::fatal_signals_hook();
        pc::temp_file_record(pc::TempFile::kScratch, temp.c_str());
        *static_cast<volatile char*>(page) = 1;
      },
      ended, said);
  EXPECT_FALSE(std::filesystem::exists(temp));
  munmap(page, 4096);
  std::filesystem::remove_all(dir);
}

TEST(MachineFatalSignal, ATempFileForgottenIsLeftAlone) {
  char dir[] = "/tmp/drvset-signal-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string kept = std::string(dir) + "/DEMO.ZRL";
  std::FILE* f = std::fopen(kept.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EXIT(
      {
        pc::fatal_signals_hook();
        pc::temp_file_record(pc::TempFile::kScratch, kept.c_str());
        pc::temp_file_forget(pc::TempFile::kScratch);  // renamed into place, say
        std::raise(SIGUSR1);
      },
      ::testing::KilledBySignal(SIGUSR1), "");
  EXPECT_TRUE(std::filesystem::exists(kept));
  std::filesystem::remove_all(dir);
}

}  // namespace
