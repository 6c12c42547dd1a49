// SPDX-License-Identifier: Apache-2.0
#include "pc/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pc/drives.h"
#include "pc/fdio.h"
#include "pc/files.h"

namespace pc {

DosLock::Result DosLock::take(const char* dos_lock_file) {
  release();
  std::string dir, name;
  if (!dos_split_host(dos_lock_file, &dir, &name)) return Result::kFailed;
  const int dir_fd =
      retry_eintr([&] { return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (dir_fd < 0) return Result::kFailed;

  // A holder that lets go removes the file; a run that opened it just before then locks a
  // file that no longer has the name, and tries again with the new one.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int flags = O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = retry_eintr([&] { return openat(dir_fd, name.c_str(), O_RDWR | flags, 0666); });
    // Left by a run of another user: reading is enough for the lock.
    if (fd < 0 && errno == EACCES)
      fd = retry_eintr([&] { return openat(dir_fd, name.c_str(), O_RDONLY | flags, 0666); });
    if (fd < 0) {
      const int error = errno;
      close(dir_fd);
      errno = error;
      return error == ELOOP || error == EISDIR || error == ENXIO || error == EEXIST
                 ? Result::kNameTaken
                 : Result::kFailed;
    }
    struct stat mine;
    if (fstat(fd, &mine) != 0) {
      const int error = errno;
      close(fd);
      close(dir_fd);
      errno = error;
      return Result::kFailed;
    }
    if (!S_ISREG(mine.st_mode)) {
      close(fd);
      close(dir_fd);
      errno = EEXIST;
      return Result::kNameTaken;
    }
    if (retry_eintr([fd] { return flock(fd, LOCK_EX | LOCK_NB); }) != 0) {
      const int error = errno;
      close(fd);
      close(dir_fd);
      errno = error;
      return error == EWOULDBLOCK ? Result::kBusy : Result::kFailed;
    }
    struct stat now;
    if (fstatat(dir_fd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(mine, now)) {
      dir_fd_ = dir_fd;
      fd_ = fd;
      name_ = name;
      return Result::kTaken;
    }
    close(fd);
  }
  close(dir_fd);
  errno = EAGAIN;
  return Result::kFailed;
}

void DosLock::release() {
  if (fd_ >= 0) {
    // Removed while still locked, and only while the name is still this file.
    struct stat mine, now;
    if (fstat(fd_, &mine) == 0 && fstatat(dir_fd_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        same_file(mine, now))
      unlinkat(dir_fd_, name_.c_str(), 0);
    close(fd_);
    fd_ = -1;
  }
  if (dir_fd_ >= 0) {
    close(dir_fd_);
    dir_fd_ = -1;
  }
  name_.clear();
}

}  // namespace pc
