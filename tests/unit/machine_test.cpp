// SPDX-License-Identifier: Apache-2.0
// The machine stand-in: keyboard buffer and type-ahead hook, response files, the clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/script.h"

namespace {

// Switching the hook on with two keys waiting already drops one of them, and each key stored after
// that replaces the one before, so the count stays at 1.
TEST(MachineKeyboard, HookKeepsOnlyTheLatestKeystroke) {
  pc::kbd_reset();
  pc::kbd_store(0x1071);
  pc::kbd_store(0x0231);
  EXPECT_EQ(pc::kbd_waiting(), 2);
  pc::kbd_hook(true);
  EXPECT_EQ(pc::kbd_waiting(), 1);
  pc::kbd_store(0x011B);
  pc::kbd_store(0x1C0D);
  EXPECT_EQ(pc::kbd_waiting(), 1);
  // The keyboard is shared by the tests of the process. The next one expects 15 keys to be held,
  // which needs the hook off again.
  pc::kbd_reset();
}

// The BIOS buffer is a ring of 16 slots with one kept free to tell full from empty, so 15 of the
// 20 keys fit and the last 5 are lost.
TEST(MachineKeyboard, FullBiosBufferDropsNewKeys) {
  pc::kbd_reset();
  for (int i = 0; i < 20; ++i) pc::kbd_store(static_cast<uint16_t>(0x1E61 + i));
  EXPECT_EQ(pc::kbd_waiting(), 15);
  pc::kbd_reset();
}

// The vectors run parallel, one element per expected key. Only after_pause may be left empty.
struct ResponseCase {
  const char* text;
  std::vector<uint16_t> codes;
  std::vector<bool> ahead;             // typed while busy (@)
  std::vector<bool> after_pause = {};  // none: no key follows a Pause
};

// The text parses into the keys of the case, each typed ahead or after a pause as it says.
void expect_parsed(const ResponseCase& c) {
  std::vector<pc::ScriptKey> keys;
  std::string error;
  ASSERT_TRUE(pc::parse_response(c.text, &keys, &error)) << c.text << ": " << error;
  // Fatal, as the loop below indexes the expected vectors by the number of keys parsed.
  ASSERT_EQ(keys.size(), c.codes.size()) << c.text;
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].code, c.codes[i]) << c.text << " key " << i;
    EXPECT_EQ(keys[i].typed_ahead, c.ahead[i]) << c.text << " key " << i;
    // The test for empty comes first, so a case without pauses is never indexed and expects false
    // for each key.
    EXPECT_EQ(keys[i].after_pause, !c.after_pause.empty() && c.after_pause[i])
        << c.text << " key " << i;
  }
}

// A code is the scan code in the high byte and the character in the low one: "Qa" gives 0x1051 and
// 0x1E61. A quoted text makes one key per character, and an @ before it marks them all.
TEST(MachineResponseFile, ParsesNamesTextsCommentsAndTypeAhead) {
  const ResponseCase cases[] = {
      {"", {}, {}},
      {"# only a comment\n", {}, {}},
      {"Esc Enter F7 Alt-F7", {0x011B, 0x1C0D, 0x4100, 0x6E00}, {false, false, false, false}},
      {"q 1\n\"Qa\"  # two keys\n", {0x1071, 0x0231, 0x1051, 0x1E61}, {false, false, false, false}},
      {"@Ctrl-C Down", {0x2E03, 0x5000}, {true, false}},
      {"@\"ab\"", {0x1E61, 0x3062}, {true, true}},
      {"0x1071\r\nalt-m", {0x1071, 0x3200}, {false, false}},
  };
  for (const ResponseCase& c : cases) expect_parsed(c);
}

// "Pause" is no key: it stands for more than a second passing before the key after it.
TEST(MachineResponseFile, APauseMarksTheKeyAfterIt) {
  // A pause marks just the next key: of "ab" only the a. Two in a row count as one, and a pause
  // with no key after it is accepted and leaves no trace.
  const ResponseCase cases[] = {
      {"k Pause k", {0x256B, 0x256B}, {false, false}, {false, true}},
      {"PAUSE \"ab\" pause Esc",
       {0x1E61, 0x3062, 0x011B},
       {false, false, false},
       {true, false, true}},
      {"Pause Pause @q", {0x1071}, {true}, {true}},
      {"Esc Pause", {0x011B}, {false}, {false}},
  };
  for (const ResponseCase& c : cases) expect_parsed(c);
  std::vector<pc::ScriptKey> keys;
  std::string error;
  EXPECT_FALSE(pc::parse_response("@Pause", &keys, &error)) << "a pause is not typed ahead";
}

// "&" in front of a key or a text: it comes in one read with the key after it.
TEST(MachineResponseFile, KeysThatComeTogether) {
  std::vector<pc::ScriptKey> keys;
  std::string error;
  ASSERT_TRUE(pc::parse_response("&o t @&\"ab\" Esc", &keys, &error)) << error;
  ASSERT_EQ(keys.size(), 5u);
  // The & before "ab" holds for both characters, so b is joined to Esc as well. In the refused
  // texts below there is no key right after the marked one to join.
  const bool together[] = {true, false, true, true, false};
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].with_next, together[i]) << i;
  EXPECT_TRUE(keys[2].typed_ahead);
  for (const char* bad : {"&", "Esc &q", "&Pause q"}) {
    EXPECT_FALSE(pc::parse_response(bad, &keys, &error)) << bad;
  }
}

TEST(MachineResponseFile, RefusesWhatIsNoKeyAndNamesTheLine) {
  // The last text is built with its length of 7; as a plain C string it would end at the zero byte
  // and read as a valid Esc.
  const std::string bad[] = {"Enter\nNoSuchKey", "\"unterminated\nEsc",     "@", "\"\"",
                             "\xff\xfe",         std::string("Esc\0Esc", 7)};
  for (const std::string& text : bad) {
    std::vector<pc::ScriptKey> keys;
    std::string error;
    EXPECT_FALSE(pc::parse_response(text, &keys, &error)) << text;
    EXPECT_NE(error.find("line "), std::string::npos) << error;
  }
  std::vector<pc::ScriptKey> keys;
  std::string error;
  EXPECT_FALSE(pc::parse_response("Esc\nEsc\nbogus", &keys, &error));
  // Lines count from 1, and rfind with position 0 matches only at the start of the message.
  EXPECT_EQ(error.rfind("line 3:", 0), 0u) << error;
}

// The results are ignored on purpose: whether a byte is accepted does not matter here, only that
// parsing returns, with the byte bare and inside quotes. A quote or a line end as the byte makes
// the quoted form malformed.
TEST(MachineResponseFile, SurvivesEveryByte) {
  std::string text;
  for (int b = 0; b < 256; ++b) {
    text.assign(1, static_cast<char>(b));
    std::vector<pc::ScriptKey> keys;
    std::string error;
    pc::parse_response(text, &keys, &error);
    text = "\"" + std::string(1, static_cast<char>(b)) + "\"";
    pc::parse_response(text, &keys, &error);
  }
}

TEST(MachineClock, FixedClockGivesWeekdayAndRefusesNonsense) {
  ASSERT_TRUE(pc::clock_fix("1989-01-05 21:05:07"));
  std::tm tm{};
  pc::local_time(&tm);
  // The weekday is not in the text given to clock_fix, so it has to be worked out from the date.
  // Months count from 0, hence 0 for January below.
  EXPECT_EQ(tm.tm_wday, 4);  // a Thursday
  EXPECT_EQ(tm.tm_hour, 21);
  EXPECT_EQ(tm.tm_mon, 0);
  for (const char* bad : {"", "1989-13-01 00:00:00", "1989-01-05", "1989-01-05 24:00:00",
                          "1989-01-05 10:00:00 extra"})
    EXPECT_FALSE(pc::clock_fix(bad)) << bad;
  // The fixed time would otherwise hold for the tests that run after this one.
  pc::clock_unfix();
}

}  // namespace
