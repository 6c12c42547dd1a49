// SPDX-License-Identifier: Apache-2.0
// The script console: no terminal. Keys come from a response file (DRVSET_KEYS), one for
// each key wait; a snapshot of the screen is appended to DRVSET_SCREENS at every key wait
// and at exit, and tones are logged there. Standard error logs every line that window
// output shows, as it leaves the screen or at the next key wait. A key wait that finds no
// key left goes on from an acknowledgement as if Enter had been pressed; a decision ends
// the run.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/video.h"

namespace pc {

// The response-file token of a pause, and the ticks it lets pass: more than the second
// within which typed letters make one text in the pick lists.
constexpr char kPauseToken[] = "Pause";
constexpr uint32_t kPauseTicks = 19;

struct ScriptKey {
  uint16_t code = 0;
  bool typed_ahead = false;  // "@": typed while the program is busy, seen by the next poll
  int line = 0;
  bool after_pause = false;  // "Pause" before it: more than a second after the key before
  bool with_next = false;    // "&": comes in one read with the key after it
};

// Response file: keys separated by blanks or line ends; '#' starts a comment that runs to
// the end of the line. A key is its name ("Esc", "F7", "Alt-M", "q", "0x1071"), or a text
// in double quotes that stands for its characters one by one ("Q" "abc"); '@' in front of
// either marks keys typed while the program is busy, '&' (after any '@') keys that come in
// one read with the key after them, as a paste sends them; "Pause" lets more than a second
// pass before the next key (keys follow each other at once otherwise). False with a message
// naming the line when a token is no key.
bool parse_response(const std::string& text, std::vector<ScriptKey>* keys, std::string* error);

// One snapshot as appended to the screens file.
std::string snapshot_text(const Video& v, const std::string& heading);

// The screen as plain text in the user's encoding, as a batch job's log shows the screen
// kept on exit: each row up to its last character, blank rows at the end left out.
std::string screen_as_text(const Video& v);

Console* make_script_console();

}  // namespace pc
