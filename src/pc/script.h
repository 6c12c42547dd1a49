// The script console: no terminal. Keys come from a response file (DRVSET_KEYS), one for
// each key wait; a snapshot of the screen is appended to DRVSET_SCREENS at every key wait
// and at exit, and tones are logged there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/video.h"

namespace pc {

struct ScriptKey {
  uint16_t code = 0;
  bool typed_ahead = false;  // "@": typed while the program is busy, seen by the next poll
  int line = 0;
};

// Response file: keys separated by blanks or line ends; '#' starts a comment that runs to
// the end of the line. A key is its name ("Esc", "F7", "Alt-M", "q", "0x1071"), or a text
// in double quotes that stands for its characters one by one ("Q" "abc"); '@' in front of
// either marks keys typed while the program is busy. False with a message naming the line
// when a token is no key.
bool parse_response(const std::string& text, std::vector<ScriptKey>* keys, std::string* error);

// One snapshot as appended to the screens file.
std::string snapshot_text(const Video& v, const std::string& heading);

Console* make_script_console();

}  // namespace pc
