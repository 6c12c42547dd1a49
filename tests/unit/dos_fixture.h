// SPDX-License-Identifier: Apache-2.0
// A fresh directory tree per test, drive letters mapped into it, and the process's
// current directory put back afterwards.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pc/test_hooks.h"

// SetUp makes a new directory under /tmp, and the helpers resolve their names against it through
// host(), where an empty name means the root itself. Drive letters come from the DRVSET_DRIVES
// variable, so map_drives sets it and then reloads the table. A derived fixture that overrides
// SetUp or TearDown has to call these as well, SetUp first and TearDown last.
class DosTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/drvset_dosfs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    cwd_ = std::filesystem::current_path();
    map_drives("");
  }

  void TearDown() override {
    // Step out of the tree before it is removed, since a test may have moved into it with enter().
    std::filesystem::current_path(cwd_);
    pc::dos_fake_no_unnamed_files(false);
    pc::dos_fake_no_hard_links(false);
    unsetenv("DRVSET_DRIVES");
    pc::dos_reload_drives();
    std::filesystem::remove_all(root_);
  }

  // Host path of a name relative to the tree.
  std::string host(const std::string& rel) const { return rel.empty() ? root_ : root_ + "/" + rel; }

  void map_drives(const std::string& value) {
    setenv("DRVSET_DRIVES", value.c_str(), 1);
    pc::dos_reload_drives();
  }

  void make_dir(const std::string& rel) const { std::filesystem::create_directories(host(rel)); }

  void write_file(const std::string& rel, const std::string& bytes) const {
    std::filesystem::path p = host(rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }

  // A missing file reads as an empty string, just like an empty one; exists() tells them apart.
  std::string read_file(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  bool exists(const std::string& rel) const { return std::filesystem::exists(host(rel)); }

  void enter(const std::string& rel) const { std::filesystem::current_path(host(rel)); }

  std::string root_;
  std::filesystem::path cwd_;
};
