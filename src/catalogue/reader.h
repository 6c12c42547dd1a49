// The control-file reader: dot-commands into the catalogue, its settings and a few run
// settings. A control file is a file of its own in the source path or a member of the
// source library; the file of its own wins.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

constexpr int kControlLineSize = 1000;     // 999 characters a read, line feed included
constexpr int kControlBufferSize = 15360;  // the stream's buffer
constexpr int kBodyValueMax = 499;         // characters a body line contributes

// What the reader carries from one control file to the next; nothing resets it between
// files, so an unfinished block or list goes on in the next one.
struct ReaderState {
  bool list_mode = false;  // after .PRINTER/.ITEM: a line starting with '"' is a printer
  int16_t collecting = 0;  // 0 none, 1 an info message body, 2 the disk-swap message
  int16_t message_number = 0;
  char body[kCatMessageMax + 1] = {};  // lines collected so far, joined by line feeds
  int body_length = 0;
  // Per file: lines read and the progress mark that blinks every 10th line.
  long lines = 0;
  uint8_t mark = '#';
  // The file being read, so that a run ended in the middle of it (Ctrl-C at the pause, a
  // signal) still closes it.
  FILE* stream = nullptr;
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

// Processes one line as read (its line feed, if any, included). Tabs in the line become
// blanks in place. Any bytes are accepted; the line ends at its first NUL.
LineResult process_control_line(char* line);

// Reads the control file named by run.ctlfile into the catalogue. A file that is neither in
// the source path nor in the source library ends the process with status 1.
void read_control_file();
// Closes the control file being read, if any (the exit routine).
void reader_close();
