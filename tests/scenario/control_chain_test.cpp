// SPDX-License-Identifier: Apache-2.0
// Control files chained with .CONTROL_FILE: a chain that comes back to a file it has read
// ends the run with the command-error status, whatever name reached the file again, in the
// install-all form and in the listing; a long chain without a loop is read to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "library/format.h"
#include "scenario/demo_fixture.h"
#include "scenario/harness.h"
#include "scenario/library_files.h"

namespace {

namespace fs = std::filesystem;

// Long enough for a slow sanitizer build, short enough that a run reading for ever fails
// its test rather than holding up the suite.
constexpr int kLoopTimeout = 5;

struct Loop {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files = {};    // in src/: name, bytes
  std::vector<std::pair<std::string, std::string>> links = {};    // in src/: link, its target
  std::vector<std::pair<std::string, std::string>> twins = {};    // in src/: hard link, file
  std::vector<std::pair<std::string, std::string>> members = {};  // of src/DRV.SLB
  std::string again = "A.CTL";  // the name that reaches the file a second time
  std::string first = "A.CTL";  // the name it was read by first
  bool listing = true;          // only files of their own: the listing form reads no library
};

const std::vector<Loop>& loops() {
  static const std::vector<Loop> all = {
      {.what = "a file chaining itself", .files = {{"A.CTL", ".CONTROL_FILE \"A\"\r\n"}}},
      {.what = "two files chaining each other",
       .files = {{"A.CTL", ".VENDOR \"Acme\"\r\n.CONTROL_FILE \"b\"\r\n"},
                 {"B.CTL", ".CONTROL_FILE \"a.ctl\"\r\n.ENDLIST\r\n"}}},
      {.what = "another spelling of the path",
       .files = {{"A.CTL", ".CONTROL_FILE \"Sub/../a.ctl\"\r\n"}, {"sub/KEEP", ""}},
       .again = "SUB/../A.CTL"},
      {.what = "a symbolic link",
       .files = {{"A.CTL", ".CONTROL_FILE \"link\"\r\n"}},
       .links = {{"LINK.CTL", "A.CTL"}},
       .again = "LINK.CTL"},
      {.what = "a hard link",
       .files = {{"A.CTL", ".CONTROL_FILE \"twin\"\r\n"}},
       .twins = {{"TWIN.CTL", "A.CTL"}},
       .again = "TWIN.CTL"},
      {.what = "members of the source library",
       .members = {{"A.CTL", ".CONTROL_FILE \"B\"\r\n.ENDLIST\r\n"},
                   {"B.CTL", ".CONTROL_FILE \"a\"\r\n.ENDLIST\r\n"}},
       .listing = false},
      {.what = "a file of its own and a member",
       .files = {{"A.CTL", ".CONTROL_FILE \"B\"\r\n"}},
       .members = {{"B.CTL", ".CONTROL_FILE \"A\"\r\n.ENDLIST\r\n"}},
       .listing = false},
  };
  return all;
}

void lay_out(const std::string& dir, const Loop& c) {
  const std::string src = dir + "/src/";
  fs::create_directories(src);
  fs::create_directories(dir + "/dest");
  for (const auto& [name, bytes] : c.files) {
    fs::create_directories(fs::path(src + name).parent_path());
    scenario::write_file(src + name, bytes);
  }
  for (const auto& [link, target] : c.links) fs::create_symlink(target, src + link);
  for (const auto& [twin, file] : c.twins) fs::create_hard_link(src + file, src + twin);
  std::vector<std::pair<std::string, std::string>> members = c.members;
  members.emplace_back("X.PWT", "widths");  // the library is never empty
  scenario::write_file(src + "DRV.SLB", scenario::library_bytes(members));
}

void expect_stopped(const scenario::Result& r, const std::string& what, const std::string& path,
                    const Loop& c) {
  EXPECT_EQ(r.status, 14) << what << "\n" << r.err;
  // As the screen showed it (or as the reason, once the screen has broken it), and where the
  // chain named it again.
  const std::string stopped = "\nCONTROL FILE CHAIN LOOPS: " + path + c.again;
  EXPECT_TRUE(r.err.find(stopped + "\n") != std::string::npos ||
              r.err.find(stopped + " \n") != std::string::npos)
      << what << "\n"
      << r.err;
  EXPECT_NE(r.err.find(":1: CONTROL FILE CHAIN LOOPS: " + path + c.again + "\n"), std::string::npos)
      << what << "\n"
      << r.err;
  const std::string earlier = c.again == c.first
                                  ? std::string("It was read earlier in the chain.")
                                  : "It is " + path + c.first + ", read earlier in the chain.";
  EXPECT_NE(r.err.find(earlier), std::string::npos) << what << "\n" << r.err;
}

TEST(ScenarioControlChain, ALoopEndsTheRunWithTheCommandErrorStatus) {
  for (const Loop& c : loops()) {
    const std::string dir = scenario::make_temp_dir();
    lay_out(dir, c);
    // Unattended: no terminal and no response file, as under cron.
    auto r =
        scenario::run_drvset({"A.CTL", "-DRV", "OUT.ZRL", "src/", "dest/"},
                             {.no_keys_file = true, .cwd = dir, .timeout_seconds = kLoopTimeout});
    expect_stopped(r, std::string("install-all, ") + c.what, "src/", c);
    EXPECT_FALSE(fs::exists(dir + "/dest/OUT.ZRL")) << c.what;
    if (c.listing) {
      r = scenario::run_drvset(
          {"A.CTL", "-L"},
          {.no_keys_file = true, .cwd = dir + "/src", .timeout_seconds = kLoopTimeout});
      expect_stopped(r, std::string("listing, ") + c.what, "", c);
      EXPECT_FALSE(fs::exists(dir + "/src/DRVSDATA.TXT")) << c.what;
    }
    fs::remove_all(dir);
  }
}

// 300 files, each chaining the next, the last the demonstration catalogue: a member of
// the source library for the install, a file of its own for the listing.
TEST(ScenarioControlChain, ALongChainWithoutALoopIsReadToItsEnd) {
  scenario::Demo demo;
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    char name[16], next[16];
    std::snprintf(name, sizeof name, "C%03d.CTL", i);
    std::snprintf(next, sizeof next, "C%03d", i + 1);
    scenario::write_file(demo.path("src/") + name, "; link of a long chain\r\n.CONTROL_FILE \"" +
                                                       std::string(i + 1 < kFiles ? next : "DEMO") +
                                                       "\"\r\n");
  }
  // The demo's plotter has no driver: one key answers its notice.
  auto r = scenario::run_drvset({"C000", "-DEMO", "DEMO.ZRL", "src/", "dest/"},
                                {.keys = "Enter", .cwd = demo.dir});
  EXPECT_EQ(r.status, 32) << r.err;
  auto check = scenario::run(DRVSET_BUILD_DIR "/flib", {"check", demo.path("dest/DEMO.ZRL")},
                             {.no_keys_file = true});
  EXPECT_EQ(check.status, 0) << check.out << check.err;

  fs::copy_file(demo.path("files/DEMO.CTL"), demo.path("src/DEMO.CTL"));
  r = scenario::run_drvset({"C000", "-L"}, {.keys = "Enter", .cwd = demo.path("src")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(scenario::read_file(demo.path("src/DRVSDATA.TXT")).find("Brightline"),
            std::string::npos);
}

// A chained name with no room left for its ".CTL" is not read without it (that would be
// some other file): the run ends as for a control file not found, in both forms.
TEST(ScenarioControlChain, ANameWithNoRoomForItsExtensionIsNotReadWithout) {
  const std::string dir = scenario::make_temp_dir();
  const std::string name(77, 'N');  // 77 and ".CTL" make 81: more than the field's 79
  fs::create_directories(dir + "/src");
  fs::create_directories(dir + "/dest");
  scenario::write_file(dir + "/src/A.CTL", ".CONTROL_FILE \"" + name + "\"\r\n");
  scenario::write_file(dir + "/src/" + name, ".VENDOR \"Wrong file\"\r\n");
  scenario::write_file(dir + "/src/DRV.SLB", scenario::library_bytes({{"X.PWT", "widths"}}));
  auto r = scenario::run_drvset({"A.CTL", "-DRV", "OUT.ZRL", "src/", "dest/"},
                                {.keys = "Enter", .cwd = dir});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("CONTROL FILE NOT FOUND: src/" + name + ".CTL"), std::string::npos) << r.err;
  r = scenario::run_drvset({"A.CTL", "-L"}, {.keys = "Enter", .cwd = dir + "/src"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("CONTROL FILE NOT FOUND: " + name + ".CTL"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir + "/src/DRVSDATA.TXT"));
  fs::remove_all(dir);
}

}  // namespace
