// SPDX-License-Identifier: Apache-2.0
#include "scenario/harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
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

int key_wait_showing(const Result& r, const std::string& utf8, int after) {
  for (const Screen& s : r.screens) {
    if (s.heading.rfind("key wait ", 0) != 0) continue;
    int n = std::stoi(s.heading.substr(9));
    if (n > after && s.find(utf8).first >= 0) return n;
  }
  return -1;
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

namespace {

// The environment of a run, made before the fork, so that the child calls nothing but
// what is safe there while other threads (a held run's reader) go on.
std::vector<std::string> run_environment(const Options& options, const std::string& keys,
                                         const std::string& screens) {
  std::vector<std::pair<std::string, std::string>> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  auto set = [&vars](const std::string& name, const std::string* value) {
    std::erase_if(vars, [&name](const auto& v) { return v.first == name; });
    if (value != nullptr) vars.emplace_back(name, *value);
  };
  set("DEBUG", nullptr);
  set("DRVSET_RECORD", nullptr);
  set("DRVSET_KEYS", options.no_keys_file ? nullptr : &keys);
  set("DRVSET_SCREENS", &screens);
  const std::string clock = "1989-01-05 21:05:07";
  set("DRVSET_CLOCK", &clock);
  for (const auto& [k, v] : options.env) set(k, &v);
  std::vector<std::string> env;
  for (const auto& [k, v] : vars) env.push_back(k + "=" + v);
  return env;
}

// Starts binary in dir's files (keys.txt, stdout.txt, stderr.txt); the screens go to the
// file named, or through screens_fd when it is not -1.
pid_t spawn(const std::string& binary, const std::vector<std::string>& args, const Options& options,
            const std::string& dir, int screens_fd) {
  std::string cwd = options.cwd.empty() ? dir : options.cwd;
  std::string keys = dir + "/keys.txt", out = dir + "/stdout.txt", err = dir + "/stderr.txt";
  if (!options.no_keys_file) write_file(keys, options.keys);
  // The pipe's end is given a number of its own in the child, above any it opens.
  constexpr int kScreensFd = 50;
  std::string screens =
      screens_fd < 0 ? dir + "/screens.txt" : "/dev/fd/" + std::to_string(kScreensFd);
  std::vector<std::string> env = run_environment(options, keys, screens);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(binary.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // No controlling terminal, as under cron: a run without DRVSET_KEYS is then a batch run
    // rather than one that takes over the terminal the tests were started from.
    setsid();
    if (screens_fd == kScreensFd) {
      if (fcntl(kScreensFd, F_SETFD, 0) != 0) _exit(126);  // kept across the exec
    } else if (screens_fd >= 0 && dup2(screens_fd, kScreensFd) < 0) {
      _exit(126);
    }
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// Waits for the run until the deadline, then ends it.
int wait_for(pid_t pid, std::chrono::steady_clock::time_point deadline, Result* r) {
  int wstatus = 0;
  for (;;) {
    pid_t done = waitpid(pid, &wstatus, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      r->err = "timed out\n";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

void collect(const std::string& binary, const std::string& dir, Result* r) {
  r->out = read_file(dir + "/stdout.txt");
  r->err += read_file(dir + "/stderr.txt");
  // A sanitizer report in any run fails the test that made it, whatever the status says.
  for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
    if (r->err.find(report) != std::string::npos) ADD_FAILURE() << binary << ":\n" << r->err;
}

// The snapshots of a held run: each heading starts a part of its own, wherever it stands,
// and a part that is not a whole snapshot (cut by a signal) is left out.
void parse_whole_screens(const std::string& text, Result* r) {
  std::vector<size_t> starts{0};
  for (size_t at = text.find("=== "); at != std::string::npos; at = text.find("=== ", at + 1))
    if (at != 0 &&
        (text.compare(at, 13, "=== key wait ") == 0 || text.compare(at, 9, "=== exit ") == 0))
      starts.push_back(at);
  for (size_t i = 0; i < starts.size(); ++i) {
    size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    Result part;
    try {
      parse_screens(text.substr(starts[i], end - starts[i]), &part);
    } catch (const std::runtime_error&) {
      continue;
    }
    for (Screen& s : part.screens) r->screens.push_back(std::move(s));
    for (std::string& l : part.log) r->log.push_back(std::move(l));
  }
}

}  // namespace

Result run(const std::string& binary, const std::vector<std::string>& args,
           const Options& options) {
  std::string dir = make_temp_dir();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  pid_t pid = spawn(binary, args, options, dir, -1);
  Result r;
  r.status = wait_for(pid, deadline, &r);
  collect(binary, dir, &r);
  parse_screens(read_file(dir + "/screens.txt"), &r);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return r;
}

struct HeldRun::Shared {
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> key_waits;
  int held = 0;    // how many of them the run has reached
  int let_go = 0;  // how many of them the test has let go
  bool ended = false;
  std::string text;
  int fd = -1;
  std::thread reader;
  std::chrono::steady_clock::time_point deadline;
};

void HeldRun::read_screens(Shared* sh) {
  std::string text;
  bool open = true;
  for (size_t i = 0; open && i < sh->key_waits.size(); ++i) {
    const std::string mark = "=== key wait " + std::to_string(sh->key_waits[i]) + "\n";
    // One byte at a time up to the heading, so that the run can have written no more of
    // the snapshot than the pipe holds: the rest of it keeps the run waiting.
    bool found = false;
    while (!found) {
      char c;
      ssize_t n = read(sh->fd, &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        open = false;
        break;
      }
      text += c;
      found = text.size() >= mark.size() &&
              text.compare(text.size() - mark.size(), mark.size(), mark) == 0;
    }
    if (!found) break;
    std::unique_lock<std::mutex> lock(sh->m);
    ++sh->held;
    sh->cv.notify_all();
    sh->cv.wait(lock, [sh] { return sh->let_go >= sh->held; });
  }
  char buf[1 << 16];
  while (open) {
    ssize_t n = read(sh->fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  std::lock_guard<std::mutex> lock(sh->m);
  sh->text = std::move(text);
  sh->ended = true;
  sh->cv.notify_all();
}

HeldRun::HeldRun(const std::vector<std::string>& args, const Options& options,
                 std::vector<int> key_waits)
    : shared_(std::make_unique<Shared>()), options_(options), dir_(make_temp_dir()) {
  shared_->key_waits = std::move(key_waits);
  shared_->deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // A page, the least a pipe holds: less than one snapshot.
  const int size = fcntl(fds[0], F_SETPIPE_SZ, 4096);
  if (size < 0 || size > 4096) ADD_FAILURE() << "the pipe holds more than a snapshot: " << size;
  shared_->fd = fds[0];
  pid_ = spawn(DRVSET_BIN, args, options_, dir_, fds[1]);
  close(fds[1]);
  shared_->reader = std::thread(read_screens, shared_.get());
}

HeldRun::~HeldRun() {
  if (finished_) return;
  kill(pid_, SIGKILL);
  finish();
}

bool HeldRun::held() {
  std::unique_lock<std::mutex> lock(shared_->m);
  shared_->let_go = holds_asked_;
  shared_->cv.notify_all();
  ++holds_asked_;
  shared_->cv.wait_until(lock, shared_->deadline,
                         [this] { return shared_->held >= holds_asked_ || shared_->ended; });
  return shared_->held >= holds_asked_;
}

Result HeldRun::finish() {
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->let_go = static_cast<int>(shared_->key_waits.size());
  }
  shared_->cv.notify_all();
  Result r;
  r.status = wait_for(pid_, shared_->deadline, &r);
  shared_->reader.join();
  close(shared_->fd);
  finished_ = true;
  collect(DRVSET_BIN, dir_, &r);
  parse_whole_screens(shared_->text, &r);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
  return r;
}

Result run_drvset(const std::vector<std::string>& args, const Options& options) {
  return run(DRVSET_BIN, args, options);
}

}  // namespace scenario
