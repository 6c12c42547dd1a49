#include "scenario/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace scenario {

namespace {

std::u32string decode_utf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += n;
  }
  return out;
}

std::string encode_utf8(const std::u32string& s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

void parse_screens(const std::string& text, Result* r) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("=== ", 0) != 0) {
      if (!line.empty()) r->log.push_back(line);
      continue;
    }
    Screen s;
    s.heading = line.substr(4);
    for (int i = 0; i < 25 && std::getline(in, line); ++i) s.rows.push_back(decode_utf8(line));
    std::getline(in, line);  // --- attributes
    for (int i = 0; i < 25 && std::getline(in, line); ++i) s.attrs.push_back(line);
    std::getline(in, line);  // --- cursor R C
    std::sscanf(line.c_str(), "--- cursor %d %d", &s.cursor_row, &s.cursor_col);
    if (s.rows.size() != 25 || s.attrs.size() != 25)
      throw std::runtime_error("truncated snapshot: " + s.heading);
    r->screens.push_back(std::move(s));
  }
}

}  // namespace

std::string Screen::text(int row) const {
  std::u32string r = rows[row];
  while (!r.empty() && r.back() == U' ') r.pop_back();
  return encode_utf8(r);
}

int Screen::attr(int row, int col) const {
  return std::stoi(attrs[row].substr(col * 2, 2), nullptr, 16);
}

std::pair<int, int> Screen::find(const std::string& utf8) const {
  std::u32string needle = decode_utf8(utf8);
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    size_t at = rows[r].find(needle);
    if (at != std::u32string::npos) return {r, static_cast<int>(at)};
  }
  return {-1, -1};
}

std::string make_temp_dir() {
  char tmpl[] = "/tmp/drvset-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

Result run(const std::string& binary, const std::vector<std::string>& args,
           const Options& options) {
  std::string dir = make_temp_dir();
  std::string cwd = options.cwd.empty() ? dir : options.cwd;
  std::string keys = dir + "/keys.txt", screens = dir + "/screens.txt";
  std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
  if (!options.no_keys_file) write_file(keys, options.keys);

  pid_t pid = fork();
  if (pid == 0) {
    // No controlling terminal, as under cron: a run without DRVSET_KEYS is then a batch run
    // rather than one that takes over the terminal the tests were started from.
    setsid();
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    unsetenv("DEBUG");
    unsetenv("DRVSET_RECORD");
    if (options.no_keys_file) {
      unsetenv("DRVSET_KEYS");
    } else {
      setenv("DRVSET_KEYS", keys.c_str(), 1);
    }
    setenv("DRVSET_SCREENS", screens.c_str(), 1);
    setenv("DRVSET_CLOCK", "1989-01-05 21:05:07", 1);
    for (const auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  Result r;
  int wstatus = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  for (;;) {
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      r.err = "timed out\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  r.out = read_file(out);
  r.err += read_file(err);
  // A sanitizer report in any run fails the test that made it, whatever the status says.
  for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
    if (r.err.find(report) != std::string::npos) ADD_FAILURE() << binary << ":\n" << r.err;
  parse_screens(read_file(screens), &r);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return r;
}

Result run_drvset(const std::vector<std::string>& args, const Options& options) {
  return run(DRVSET_BIN, args, options);
}

}  // namespace scenario
