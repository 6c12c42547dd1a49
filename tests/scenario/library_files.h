// SPDX-License-Identifier: Apache-2.0
// Libraries and directories as the scenario tests look at them: through the flib the build
// made, and as lists of names.
#pragma once
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "library/format.h"
#include "scenario/harness.h"

namespace scenario {

// The item names of a library in index order, as flib lists them.
inline std::vector<std::string> library_items(const std::string& lib) {
  auto r = run(std::string(DRVSET_BUILD_DIR) + "/flib", {"list", lib});
  std::vector<std::string> names;
  std::istringstream in(r.out);
  std::string name, rest;
  while (in >> name && std::getline(in, rest)) names.push_back(name);
  return names;
}

inline bool library_checks(const std::string& lib) {
  return run(std::string(DRVSET_BUILD_DIR) + "/flib", {"check", lib}).status == 0;
}

inline std::set<std::string> dir_entries(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

// Every file of a directory and its bytes, by name.
inline std::map<std::string, std::string> dir_files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    files[e.path().filename().string()] = read_file(e.path().string());
  return files;
}

// A library image of the files (name, bytes) in this order.
inline std::string library_bytes(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<LibraryMember> members;
  for (const auto& [name, bytes] : files) {
    LibraryMember m;
    m.name = name;
    m.data.assign(bytes.begin(), bytes.end());
    members.push_back(std::move(m));
  }
  std::vector<uint8_t> image = library_image(members);
  return std::string(image.begin(), image.end());
}

}  // namespace scenario
