// SPDX-License-Identifier: Apache-2.0
#pragma once
#include <string>

namespace pc {

// One writer in a directory at a time: an advisory lock, taken through a lock file in the
// directory and held while the object lives. The lock goes with the process, so a lock
// file left by a run that was killed stops nobody; the holder removes the file when it
// lets go. The lock is the directory's whatever name reaches it (a drive, a host path,
// another spelling), and it never opens the lock file through a link.
class DosLock {
 public:
  enum class Result {
    kTaken,
    kBusy,       // another holds it
    kNameTaken,  // a directory, a link or anything but a plain file is at the lock's name
    kFailed,     // errno tells why (ENOENT: no such directory)
  };

  DosLock() = default;
  DosLock(const DosLock&) = delete;
  DosLock& operator=(const DosLock&) = delete;
  ~DosLock() { release(); }

  // Takes the lock of the directory that holds dos_lock_file, the lock file's own name
  // ("C:\KORVEN\ZRLLOCK@.$$$"). Never waits.
  Result take(const char* dos_lock_file);
  bool held() const { return fd_ >= 0; }
  // Removes the lock file and lets go; nothing when not held.
  void release();

 private:
  int dir_fd_ = -1;
  int fd_ = -1;
  std::string name_;  // the lock file's name in dir_fd_
};

}  // namespace pc
