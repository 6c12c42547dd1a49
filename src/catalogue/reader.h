// SPDX-License-Identifier: Apache-2.0
// The control-file reader: dot-commands into the catalogue, its settings and the run's
// progress (the version, the next control file, command errors). A control file is a file of its
// own in the source path or a member of the source library; the file of its own wins.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "pc/files.h"
#include "screen/util.h"

constexpr int kControlLineSize = 1000;     // 999 characters a read, line feed included
constexpr int kControlBufferSize = 15360;  // the stream's buffer
constexpr int kBodyValueMax = 499;         // characters a body line contributes

// A control file as the chain knows it: a file of its own by the file it is on the host
// (every spelling and link of it is the same), a member of the source library by its data
// offset (where reading starts is all that decides what is read; it runs on to .ENDLIST).
struct ChainLink {
  bool known = false;  // false when the host could not say which file it is
  bool member = false;
  pc::FileId file;
  uint32_t offset = 0;
  friend auto operator<=>(const ChainLink&, const ChainLink&) = default;
};

// The block whose lines the reader is gathering, up to its .ENDMSG.
enum class Collecting : int16_t { kNothing = 0, kInfoMessage = 1, kSwapMessage = 2 };

// What the reader carries from one control file to the next; nothing resets it between
// files, so an unfinished block or list goes on in the next one.
struct ReaderState {
  bool list_mode = false;  // after .PRINTER/.ITEM: a line starting with '"' is a printer
  Collecting collecting = Collecting::kNothing;
  int16_t message_number = 0;
  std::string message_at;              // "FILE:LINE" of the block's .INFO_MESSAGE
  char body[kCatMessageMax + 1] = {};  // lines collected so far, joined by line feeds
  int body_length = 0;
  // Per file: lines read and the progress mark that blinks every 10th line.
  long lines = 0;
  uint8_t mark = '#';
  // Per file too: the lines are an update's (.UPDATE, or the UPDATE control file of an
  // install), so the printers they add or redefine are stamped as the update's. The end of
  // every control file switches it off.
  bool updating = false;
  // Where the line being read is, for messages that say so ("FILE:LINE: "): the file as
  // the host names it (a member as "LIBRARY(NAME)") and its line as an editor counts it,
  // a line read in pieces being one line.
  std::string file_label;
  long line_number = 0;
  bool line_goes_on = false;  // the last piece read ended without its line feed
  // Where the .CONTROL_FILE command that named the next file stands, and the one that
  // named the file being read ("" when none did).
  std::string next_named_at;
  std::string named_at;
  // The file being read, so that a run ended in the middle of it (Ctrl-C at the pause, a
  // signal) still closes it.
  FILE* stream = nullptr;
  // The files of the chain being read, each with the name it was read under, so that a
  // chain that comes back to one of them stops rather than reading for ever.
  std::map<ChainLink, std::string> chain;
  // The file just read named a next one: the next file read continues that chain. Any
  // other file (the first, the UPDATE control file) starts a chain of its own.
  bool chain_goes_on = false;
  // The unrecognised commands as shown, for the message that ends the run (the first
  // kUnrecognisedKept of them), and how many there were.
  std::vector<std::string> unrecognised;
  long unrecognised_count = 0;
};
constexpr size_t kUnrecognisedKept = 50;

extern ReaderState reader;

// Start afresh (tests).
void reader_reset();

enum class LineResult {
  kGoOn,
  kEndList,  // .ENDLIST: the rest of the file is not read
};

// One line as the reader holds it: up to kControlLineSize - 1 bytes and a NUL in text,
// then the bytes the printer values are scanned over past it.
struct ControlLine {
  char text[kControlLineSize + kTxtReadPadding] = {};
};

// Processes one line as read (its line feed, if any, included). Tabs in the line become
// blanks in place. Any bytes are accepted; the line ends at its first NUL, which lies in
// its first kControlLineSize bytes.
LineResult process_control_line(ControlLine& line);

// "FILE:LINE" of the line being read.
std::string reader_location();

// Reads the control file named by progress.ctlfile into the catalogue. A file that is neither in
// the source path nor in the source library ends the process with status 1; a file that
// the chain has already read (a .CONTROL_FILE loop) ends it with status 14.
void read_control_file();

// Reads the control file, every file it chains, then the UPDATE control file and what that
// chains. An install reads the UPDATE control file in update mode, so that the printers it
// names are the update's; the listing reads it like any other.
enum class UpdateFile { kInUpdateMode, kLikeAnyOther };
void read_control_chain(UpdateFile update);
// Closes the control file being read, if any (the exit routine).
void reader_close();
