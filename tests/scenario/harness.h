// SPDX-License-Identifier: Apache-2.0
// Runs the real binaries in the script console and reads back what they showed.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace scenario {

struct Screen {
  std::string heading;               // "key wait 3", "exit 1"
  std::vector<std::u32string> rows;  // 25 rows of 80 characters
  std::vector<std::string> attrs;    // 25 rows of 160 hex digits
  int cursor_row = 0, cursor_col = 0;

  std::string text(int row) const;  // UTF-8, trailing blanks removed
  int attr(int row, int col) const;
  char32_t at(int row, int col) const { return rows[row][col]; }
  // Row and column of the first occurrence of a text, or {-1, -1}.
  std::pair<int, int> find(const std::string& utf8) const;
};

struct Result {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
  std::vector<Screen> screens;
  std::vector<std::string> log;  // "tone 15000 2", "bell" lines, in order
  const Screen& last() const { return screens.back(); }
};

// The number of the first key wait after `after` whose screen shows text; -1 when none.
int key_wait_showing(const Result& r, const std::string& utf8, int after = 0);

struct Options {
  std::string keys;                                      // response file text; none when empty
  bool no_keys_file = false;                             // run without DRVSET_KEYS
  std::vector<std::pair<std::string, std::string>> env;  // extra environment
  std::string cwd;                                       // working directory; "" = a fresh temp dir
  int timeout_seconds = 30;
};

// Runs a binary with arguments; stdin is /dev/null, and the process has no controlling
// terminal.
Result run(const std::string& binary, const std::vector<std::string>& args,
           const Options& options = {});
Result run_drvset(const std::vector<std::string>& args, const Options& options = {});

// A drvset run that stops at key waits until it is let go, so that something else (a
// second run, a signal, a file moved) happens at that very point. Its screens go through a
// small pipe that the run blocks on while it writes the snapshot of such a wait, before it
// has taken the wait's key. A snapshot written when a signal arrived may be cut short;
// finish() leaves such a one out.
class HeldRun {
 public:
  // Holds the run at each of the key waits (numbered as in the screens file), in order.
  HeldRun(const std::vector<std::string>& args, const Options& options, std::vector<int> key_waits);
  ~HeldRun();
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  // Lets the run go on from the hold before, if any, and waits until it is held at the
  // next key wait: false when it ended first.
  bool held();
  int pid() const { return pid_; }
  // Lets the run go on and waits for its end.
  Result finish();

  struct Shared;

 private:
  static void read_screens(Shared* shared);
  std::unique_ptr<Shared> shared_;
  int pid_ = -1;
  Options options_;
  std::string dir_;
  int holds_asked_ = 0;
  bool finished_ = false;
};

std::string make_temp_dir();
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

}  // namespace scenario
