// SPDX-License-Identifier: Apache-2.0
// Files made in one host directory held open by its descriptor. Every name is one entry
// of that directory, taken relative to the descriptor and never followed as a symbolic
// link, so nothing made here lands outside the directory or on a file a link points at.
#pragma once
#include <cstdio>
#include <string>

namespace pc {

class HostDir {
 public:
  HostDir() = default;
  HostDir(const HostDir&) = delete;
  HostDir& operator=(const HostDir&) = delete;
  ~HostDir();

  // Opens the directory at a host path. Links on the way to it are followed: the path is
  // the caller's to choose. False, with errno set, when it cannot be opened as a directory.
  bool open(const std::string& host_path);

  // A new file of that name, open for writing bytes as they are. Fails with EEXIST when any
  // entry of the name is there, a link or a directory included, and with EINVAL for a name
  // that is not one entry ("", ".", "..", or one holding '/'). Close it with fclose.
  FILE* create_new(const std::string& name, unsigned permissions);
  // A new file under a name no other entry has, for replace(); its name goes to *name.
  FILE* create_temporary(std::string* name, unsigned permissions);
  // Puts the entry from in the place of to in one step: whatever to was (a file, a link)
  // is replaced, never followed, and a reader sees the old file or the new one.
  bool replace(const std::string& from, const std::string& to);
  bool remove(const std::string& name);

 private:
  int fd_ = -1;
};

}  // namespace pc
