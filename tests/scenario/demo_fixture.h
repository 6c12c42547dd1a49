// SPDX-License-Identifier: Apache-2.0
// A fresh copy of the demonstration catalogue for a scenario: src/DEMO.SLB, src2/PRNDISK?.SLB
// and an empty dest/, in a directory of its own.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "scenario/harness.h"

namespace scenario {

struct Demo {
  std::string dir;
  Demo() {
    dir = make_temp_dir();
    std::string cmd = std::string(DRVSET_SOURCE_DIR) + "/demo/make-demo " + DRVSET_BUILD_DIR + " " +
                      dir + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("make-demo failed");
  }
  ~Demo() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  Demo(const Demo&) = delete;
  Demo& operator=(const Demo&) = delete;

  // drvset DEMO.CTL DEMO DEMO.ZRL src/ dest/ [more...] in the demo's directory.
  Result run(const std::string& keys, const std::vector<std::string>& more = {},
             std::vector<std::pair<std::string, std::string>> env = {}) const {
    std::vector<std::string> args = {"DEMO.CTL", "DEMO", "DEMO.ZRL", "src/", "dest/"};
    args.insert(args.end(), more.begin(), more.end());
    return run_drvset(args, {.keys = keys, .env = std::move(env), .cwd = dir});
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

}  // namespace scenario
