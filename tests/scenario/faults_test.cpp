// SPDX-License-Identifier: Apache-2.0
// Faults from around the process that a person can cause: limits the shell puts on it, a
// run ended in the middle of reading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "scenario/demo_fixture.h"
#include "scenario/library_files.h"

using scenario::Demo;

namespace {

using scenario::dir_entries;

// Each text in err, in this order.
::testing::AssertionResult says_in_order(const std::string& err,
                                         const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const std::string& t : texts) {
    const size_t found = err.find(t, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "no \"" << t << "\" (in order) in:\n" << err;
    at = found + t.size();
  }
  return ::testing::AssertionSuccess();
}

// The environment of a run under strace: LeakSanitizer cannot look at a process that is
// traced, so a sanitizer build checks for leaks in the runs without it.
std::vector<std::pair<std::string, std::string>> traced_env() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
}

// Under a file-size limit (ulimit -f) the write past it fails instead of the signal ending
// the run: the failure is named, the library installed before stays, and nothing is left
// beside it.
TEST(ScenarioFaults, AFileSizeLimitFailsTheWriteAndKeepsTheOldLibrary) {
  const char* prlimit = "/usr/bin/prlimit";
  if (!std::filesystem::exists(prlimit)) GTEST_SKIP() << "no prlimit";
  Demo demo;
  ASSERT_EQ(demo.run("1 Enter F7 Esc Esc 3 Enter Esc").status, 32);
  const std::string old = scenario::read_file(demo.path("dest/DEMO.ZRL"));
  // Everything (about 43 KB) against 20 KB; one key for the plotter's notice, one for the
  // failure.
  auto r = scenario::run(
      prlimit, {"--fsize=20480", DRVSET_BIN, "DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"},
      {.keys = "Enter Enter", .cwd = demo.dir});
  EXPECT_EQ(r.status, 16) << r.err;
  EXPECT_NE(r.err.find("DOS ERROR on last driver file write"), std::string::npos) << r.err;
  EXPECT_EQ(dir_entries(demo.path("dest")), std::set<std::string>{"DEMO.ZRL"});
  EXPECT_EQ(scenario::read_file(demo.path("dest/DEMO.ZRL")), old);
}

// Ctrl-C at the pause while the control file is being read: the run ends with 2, and the
// exit routine closes the control file too.
TEST(ScenarioFaults, CtrlCWhileTheControlFileIsReadClosesIt) {
  Demo demo;
  // The first key is seen after the index is read, the second once reading has begun.
  auto r = demo.run("@q Enter @q Ctrl-C");
  EXPECT_EQ(r.status, 2) << r.err;
  ASSERT_EQ(r.screens.size(), 3u);
  const auto& pause = r.screens[1];
  EXPECT_EQ(pause.find("Reading library control file:").first, 22);
  EXPECT_EQ(pause.find("PAUSE: Press ^C to exit, any other key to continue..").first, 23);
}

// The calls of a run as strace wrote them to `trace`, one a line.
std::vector<std::string> trace_lines(const std::string& trace) {
  std::vector<std::string> lines;
  const std::string text = scenario::read_file(trace);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// How many calls of `call` the lines hold up to and including the first that holds `mark`
// (after `from`, a line number); 0 when none does.
int occurrence(const std::vector<std::string>& lines, const std::string& call,
               const std::string& mark, size_t from = 0) {
  int n = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(" " + call + "(") == std::string::npos) continue;
    ++n;
    if (i >= from && lines[i].find(mark) != std::string::npos) return n;
  }
  return 0;
}

// Options 1 and 3 over a library with an older .BAK, with one call of the host failed
// (strace injects the error into the call that a run without it makes on the name or the
// descriptor given): until the new library has its name the library and its .BAK stay byte
// for byte as they were, and the error is named; nothing is left beside them.
TEST(ScenarioFaults, AFailedCallLeavesTheLibraryAndItsBackupAsTheyWere) {
  const char* strace = "/usr/bin/strace";
  if (!std::filesystem::exists(strace)) GTEST_SKIP() << "no strace";
  const std::string eio = "(status 16: Input/output error); the previous library is as it was\n";
  struct Case {
    const char* option;
    const char* call;
    const char* error;
    const char* on;  // in the call's line, as strace -y writes it
    int status;
    std::string last;  // the end of the outcome line
  } cases[] = {
      // The new library's rename over the current one, the directory's sync after it, the
      // current library's second name and its removal, the new file's first write and its
      // sync.
      {"1", "rename", "EIO", "ZRLNEW@", 16, eio},
      {"3", "rename", "EIO", "ZRLNEW@", 16, eio},
      {"1", "fsync", "EIO", "/dest>", 16, eio},
      {"3", "fsync", "EIO", "/dest>", 16, eio},
      {"1", "link", "EIO", "ZRLOLD@", 16, eio},
      {"3", "unlink", "EIO", "ZRLOLD@", 16, eio},
      {"1", "fsync", "ENOSPC", "/dest/#", 16,
       "the disk filled up (No space left on device); the previous library is as it was\n"},
      {"3", "pwrite64", "EIO", "/dest/#", 7,
       "(status 7: Input/output error); the previous library is as it was\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("option ") + c.option + ", " + c.call + " " + c.error + " on " + c.on);
    Demo demo;
    ASSERT_EQ(demo.run("1 Enter F7 Esc Esc 3 Enter Esc").status, 32);
    const std::string old = scenario::read_file(demo.path("dest/DEMO.ZRL"));
    const std::string older = "an older library";
    // Select by hand at start-up, mark one printer more, install with the option.
    const std::string keys = std::string("1 1 Enter Down F7 Esc Esc 3 ") + c.option + " Enter Esc";
    auto traced = [&](const std::vector<std::string>& how) {
      std::filesystem::remove_all(demo.path("dest"));
      std::filesystem::create_directory(demo.path("dest"));
      scenario::write_file(demo.path("dest/DEMO.ZRL"), old);
      scenario::write_file(demo.path("dest/DEMO.BAK"), older);
      std::vector<std::string> args = {"-f", "-y", "-o", demo.path("trace")};
      args.insert(args.end(), how.begin(), how.end());
      args.insert(args.end(), {DRVSET_BIN, "DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"});
      return scenario::run(strace, args, {.keys = keys, .env = traced_env(), .cwd = demo.dir});
    };
    ASSERT_EQ(traced({"-e", std::string("trace=") + c.call}).status, 32);
    const int n = occurrence(trace_lines(demo.path("trace")), c.call, c.on);
    ASSERT_GT(n, 0);
    auto r = traced({"-e", std::string("inject=") + c.call + ":error=" + c.error +
                               ":when=" + std::to_string(n)});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(r.err.size() >= c.last.size() &&
                r.err.compare(r.err.size() - c.last.size(), c.last.size(), c.last) == 0)
        << r.err;
    EXPECT_EQ(dir_entries(demo.path("dest")), (std::set<std::string>{"DEMO.BAK", "DEMO.ZRL"}));
    EXPECT_EQ(scenario::read_file(demo.path("dest/DEMO.ZRL")), old);
    EXPECT_EQ(scenario::read_file(demo.path("dest/DEMO.BAK")), older);
  }
}

// Where the host keeps no unnamed files the new library is created under its temporary
// name; when the stream cannot be made on it then (the flags call fails), the run ends
// with 6 and leaves nothing there, not even the empty file. strace takes the unnamed file
// away (the O_TMPFILE open fails as where there are none) and fails the flags call.
TEST(ScenarioFaults, AStreamThatCannotBeMadeOnTheNewFileLeavesNoFile) {
  const char* strace = "/usr/bin/strace";
  if (!std::filesystem::exists(strace)) GTEST_SKIP() << "no strace";
  Demo demo;
  const std::vector<std::string> install = {DRVSET_BIN, "DEMO.CTL", "-DEMO",
                                            "DEMO.ZRL", "src/",     "dest/"};
  auto traced = [&](const std::vector<std::string>& inject) {
    std::vector<std::string> args = {"-f", "-o", demo.path("trace"), "-e", "trace=openat,fcntl"};
    for (const std::string& i : inject) args.insert(args.end(), {"-e", "inject=" + i});
    args.insert(args.end(), install.begin(), install.end());
    std::filesystem::remove_all(demo.path("dest"));
    std::filesystem::create_directory(demo.path("dest"));
    return scenario::run(strace, args,
                         {.no_keys_file = true, .env = traced_env(), .cwd = demo.dir});
  };
  ASSERT_EQ(traced({}).status, 32);
  const int unnamed = occurrence(trace_lines(demo.path("trace")), "openat", "O_TMPFILE");
  ASSERT_GT(unnamed, 0);
  const std::string no_unnamed = "openat:error=EOPNOTSUPP:when=" + std::to_string(unnamed);
  ASSERT_EQ(traced({no_unnamed}).status, 32);
  const std::vector<std::string> lines = trace_lines(demo.path("trace"));
  size_t created = 0;
  while (created < lines.size() && (lines[created].find("ZRLNEW@") == std::string::npos ||
                                    lines[created].find("O_EXCL") == std::string::npos))
    ++created;
  ASSERT_LT(created, lines.size());
  const int flags = occurrence(lines, "fcntl", "F_GETFL", created);
  ASSERT_GT(flags, 0);
  auto r = traced({no_unnamed, "fcntl:error=EIO:when=" + std::to_string(flags)});
  EXPECT_EQ(r.status, 6) << r.err;
  EXPECT_NE(r.err.find("(Input/output error)\n"), std::string::npos) << r.err;
  EXPECT_TRUE(dir_entries(demo.path("dest")).empty());
}

// A file where it cannot be what it must be, or that holds less than its index says, is
// told as what it is, in the message and in the batch run's last line, with a status of
// its own: never "not found", "the disk filled up" or a disk prompt. Nothing is written.
TEST(ScenarioFaults, WhatIsWrongWithAFileIsToldAsWhatItIs) {
  struct Case {
    const char* what;
    std::function<void(const Demo&)> prepare;
    std::vector<std::string> args;  // after DEMO.CTL; the install-all form unless given
    int status;
    std::vector<std::string> said;  // in stderr, in this order; the last is the outcome's end
  } cases[] = {
      {"a directory at the library's name",
       [](const Demo& d) { std::filesystem::create_directories(d.path("dest/DEMO.ZRL/x")); },
       {},
       6,
       {"ERROR OPENING DESTINATION FILE: dest/DEMO.ZRL",
        "Something of that name is in the way; it was left as it is.",
        "drvset: nothing written: the destination cannot be created or is in use\n"}},
      {"a library name that holds a directory",
       [](const Demo& d) { std::filesystem::create_directories(d.path("dest/SUB")); },
       {"-DEMO", "SUB/X.ZRL", "src/", "dest/"},
       6,
       {"ERROR OPENING DESTINATION FILE: dest/SUB/X.ZRL",
        "The library's name holds a directory; give the directory as dstpath.",
        "drvset: nothing written: the destination cannot be created or is in use\n"}},
      {"a directory as the control file",
       [](const Demo& d) { std::filesystem::create_directories(d.path("src/DEMO.CTL")); },
       {},
       1,
       {"CONTROL FILE NOT READ: src/DEMO.CTL", "Is a directory.", "(Is a directory)\n"}},
      // The chained file is named where the chain names it, with the reason.
      {"a directory as a chained control file",
       [](const Demo& d) {
         scenario::write_file(d.path("src/DEMO.CTL"),
                              ".VENDOR \"Acme\"\r\n.CONTROL_FILE \"MORE\"\r\n");
         std::filesystem::create_directories(d.path("src/MORE.CTL"));
       },
       {},
       1,
       {"src/DEMO.CTL:2: CONTROL FILE NOT READ: src/MORE.CTL: Is a directory",
        "(Is a directory)\n"}},
      {"a directory as the source library",
       [](const Demo& d) {
         std::filesystem::remove(d.path("src/DEMO.SLB"));
         std::filesystem::create_directories(d.path("src/DEMO.SLB"));
       },
       {},
       4,
       {"SOURCE DRIVER LIBRARY NOT READ: src/DEMO.SLB", "Is a directory.",
        "the source library cannot be opened (Is a directory)\n"}},
      {"a source library cut short in a driver file",
       [](const Demo& d) { std::filesystem::resize_file(d.path("src/DEMO.SLB"), 30000); },
       {},
       11,
       {"FILE DATA INCOMPLETE:", "SOURCE LIBRARY NOT READ WHOLE (",
        "The library ends before the file does.",
        "writing the library failed (status 11: The library ends before the file does); the "
        "previous library is as it was\n"}},
      {"a source library cut short in its control file",
       // The control file is the library's own member.
       [](const Demo& d) { std::filesystem::resize_file(d.path("src/DEMO.SLB"), 2000); },
       {},
       1,
       {"CONTROL FILE NOT READ: src/DEMO.SLB(DEMO.CTL)", "The library ends before the file does.",
        "(The library ends before the file does)\n"}},
      {"an installed library that cannot be looked at",
       [](const Demo& d) {
         std::filesystem::create_symlink(d.path("dest/DEMO.ZRL"), d.path("dest/DEMO.ZRL"));
       },
       {},
       17,
       {"INSTALLED LIBRARY NOT READ: dest/DEMO.ZRL", "Too many levels of symbolic links.",
        "the installed library cannot be read, or no image of it made; it is as it was (Too "
        "many levels of symbolic links)\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Demo demo;
    c.prepare(demo);
    std::vector<std::string> args = {"DEMO.CTL"};
    const std::vector<std::string> rest =
        c.args.empty() ? std::vector<std::string>{"-DEMO", "DEMO.ZRL", "src/", "dest/"} : c.args;
    args.insert(args.end(), rest.begin(), rest.end());
    const auto before = dir_entries(demo.path("dest"));
    auto r = scenario::run(DRVSET_BIN, args, {.no_keys_file = true, .cwd = demo.dir});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(says_in_order(r.err, c.said));
    const size_t last = r.err.rfind("drvset: nothing written: ");
    EXPECT_NE(last, std::string::npos) << r.err;
    for (const char* wrong : {"NOT FOUND", "filled up", "DIFFERENT DISK REQUIRED"})
      EXPECT_EQ(r.err.find(wrong), std::string::npos) << wrong << "\n" << r.err;
    EXPECT_EQ(dir_entries(demo.path("dest")), before);
  }
}

}  // namespace
