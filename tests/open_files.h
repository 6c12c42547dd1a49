// SPDX-License-Identifier: Apache-2.0
// What a process holds open, as /proc shows it: for the files that runs write without a
// name, which no directory listing shows.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace testing_files {

// The descriptors ("/proc/PID/fd/N") through which a process ("self" or a number) holds
// files of the directory open that have no name there: made so, or their name removed.
// Each reads the file's bytes when opened.
inline std::vector<std::string> unnamed_files_open(const std::string& pid, const std::string& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  const std::string real = std::filesystem::canonical(dir, ec).string() + "/";
  if (ec) return found;
  const std::string deleted = " (deleted)";
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + pid + "/fd", ec)) {
    std::error_code link_ec;
    const std::string to = std::filesystem::read_symlink(e.path(), link_ec).string();
    if (link_ec || to.size() <= real.size() + deleted.size()) continue;
    const bool in_dir =
        to.compare(0, real.size(), real) == 0 && to.find('/', real.size()) == std::string::npos;
    if (in_dir && to.compare(to.size() - deleted.size(), deleted.size(), deleted) == 0)
      found.push_back(e.path().string());
  }
  return found;
}

inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_files
