// Runs the real binaries in the script console and reads back what they showed.
#pragma once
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

std::string make_temp_dir();
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

}  // namespace scenario
