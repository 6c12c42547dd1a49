// SPDX-License-Identifier: Apache-2.0
// Settings of the environment that the run cannot use end it before anything is drawn or
// written, each with its status and a line that names the setting.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scenario/demo_fixture.h"

namespace {

TEST(ScenarioSettings, ASettingThatCannotBeUsedEndsTheRunAndSaysWhich) {
  scenario::Demo demo;
  const std::string bad_keys = demo.path("bad.keys");
  scenario::write_file(bad_keys, "Enter\nFrobnicate\n");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    int status;
    std::string said;
    // The host's words for a file that could not be read, which the last line names too.
    std::string error = "";
  } cases[] = {
      {"a response file that is not there",
       {{"DRVSET_KEYS", demo.path("none.keys")}},
       98,
       "drvset: cannot read the response file " + demo.path("none.keys") +
           ": No such file or directory",
       " (No such file or directory)"},
      {"a response file that is a directory",
       {{"DRVSET_KEYS", demo.path("src")}},
       98,
       "drvset: cannot read the response file " + demo.path("src") + ": Is a directory",
       " (Is a directory)"},
      {"a response file with a token that is no key",
       {{"DRVSET_KEYS", bad_keys}},
       98,
       "drvset: response file " + bad_keys + ", line 2"},
      {"a clock setting that is no time",
       {{"DRVSET_CLOCK", "yesterday"}},
       98,
       "drvset: DRVSET_CLOCK must read YYYY-MM-DD HH:MM:SS, not \"yesterday\""},
      {"a screens file that cannot be written",
       {{"DRVSET_SCREENS", demo.path("no/such/dir/screens.txt")}},
       98,
       "drvset: cannot write the screens file " + demo.path("no/such/dir/screens.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = scenario::run(DRVSET_BIN, {"DEMO.CTL", "-DEMO", "DEMO.ZRL", "src/", "dest/"},
                           {.keys = "Enter", .env = c.env, .cwd = demo.dir});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    // Said once, and nothing written; the batch run's last line says how it ended.
    EXPECT_EQ(r.err.find(c.said), r.err.rfind(c.said)) << r.err;
    const std::string last =
        "drvset: nothing written: the response file or DRVSET_CLOCK cannot be read" + c.error +
        "\n";
    EXPECT_TRUE(r.err.size() >= last.size() &&
                r.err.compare(r.err.size() - last.size(), last.size(), last) == 0)
        << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(demo.path("dest")));
  }
}

}  // namespace
