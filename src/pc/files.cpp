// SPDX-License-Identifier: Apache-2.0
#include "pc/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/drives.h"
#include "pc/fdio.h"
#include "pc/machine.h"
#include "pc/streams.h"
#include "pc/test_hooks.h"

namespace pc {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool dos_remove(const char* dos_name) {
  std::string host = dos_to_host(dos_name);
  return !host.empty() && unlink(host.c_str()) == 0;
}

bool dos_rename(const char* from_dos, const char* to_dos) {
  std::string from = dos_to_host(from_dos);
  std::string to = dos_to_host(to_dos);
  if (from.empty() || to.empty()) return false;
  struct stat sf, st;
  if (lstat(from.c_str(), &sf) != 0) return false;
  // As on DOS, an existing destination is never replaced (unless it is the file itself,
  // reached through another spelling).
  if (lstat(to.c_str(), &st) == 0 && !same_file(st, sf)) {
    errno = EEXIST;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

bool dos_replace(const char* from_dos, const char* to_dos) {
  std::string from = dos_to_host(from_dos);
  std::string to = dos_to_host(to_dos);
  return !from.empty() && !to.empty() && rename(from.c_str(), to.c_str()) == 0;
}

bool no_hard_links = false;

void dos_fake_no_hard_links(bool none) {
  no_hard_links = none;
}

bool dos_link(const char* from_dos, const char* to_dos) {
  if (no_hard_links) {
    errno = EPERM;  // as a file system without them (FAT) says
    return false;
  }
  std::string from = dos_to_host(from_dos);
  if (from.empty()) return false;
  std::string to = dos_to_host(to_dos);
  return !to.empty() && link(from.c_str(), to.c_str()) == 0;
}

bool dos_links_unsupported(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV ||
         error == EMLINK;
}

FILE* dos_create_exclusive(const char* dos_name, unsigned permissions, bool readable) {
  std::string host = dos_to_host(dos_name);
  if (host.empty()) return nullptr;
  const int fd = retry_eintr([&] {
    return open(host.c_str(),
                (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                static_cast<mode_t>(permissions));
  });
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, readable ? "w+b" : "wb");
  if (f == nullptr) {
    // The name was made here a moment ago, exclusively: it is this call's to take back.
    const int error = errno;
    unlink(host.c_str());
    close(fd);
    errno = error;
  }
  return dos_track(f);
}

namespace {

bool no_unnamed_files = false;

// An unnamed file in the directory, -1 with errno when none can be had.
int open_unnamed(const std::string& dir, mode_t mode) {
  if (no_unnamed_files) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return retry_eintr([&] { return open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode); });
}

// The failures that say only that the file system, or the kernel, keeps no unnamed files.
bool unnamed_unsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

std::string proc_fd_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// Whether an unnamed file can be given a name later: through /proc, which an ordinary
// user may do (a name straight from the descriptor is a privilege).
bool nameable(int fd) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(proc_fd_path(fd).c_str(), &b) == 0 && same_file(a, b);
}

FILE* binary_stream(int fd) {
  FILE* f = fdopen(fd, "w+b");
  if (f == nullptr) close(fd);
  return dos_track(f);
}

}  // namespace

FILE* dos_create_scratch(const char* dos_name) {
  std::string dir, name;
  if (!dos_split_host(dos_name, &dir, &name)) return nullptr;
  int fd = open_unnamed(dir, 0600);
  if (fd >= 0) return binary_stream(fd);
  if (!unnamed_unsupported(errno)) return nullptr;
  // A name no one can know beforehand, created exclusively (so neither a file nor a link
  // put there first is used), and gone again at once.
  std::string host = host_join(dir, name + ".XXXXXX");
  if (name.size() + 7 > NAME_MAX || host.size() > kMaxHostPath) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  fd = retry_eintr([&] { return mkostemp(host.data(), O_CLOEXEC); });
  if (fd < 0) return nullptr;
  temp_file_record_host(TempFile::kScratch, host.c_str());
  struct stat mine, now;
  // Only while the name is still this file: in a directory without the sticky bit another
  // may have moved it away and put something of theirs there.
  if (fstat(fd, &mine) == 0 && lstat(host.c_str(), &now) == 0 && same_file(mine, now))
    unlink(host.c_str());
  temp_file_forget(TempFile::kScratch);
  return binary_stream(fd);
}

FILE* dos_create_unnamed(const char* dos_name, unsigned permissions, bool* unnamed) {
  *unnamed = false;
  std::string dir, name;
  if (!dos_split_host(dos_name, &dir, &name)) return nullptr;
  int fd = open_unnamed(dir, static_cast<mode_t>(permissions));
  if (fd >= 0 && nameable(fd)) {
    *unnamed = true;
    return binary_stream(fd);
  }
  if (fd >= 0) {
    close(fd);
  } else if (!unnamed_unsupported(errno)) {
    return nullptr;
  }
  return dos_create_exclusive(dos_name, permissions, true);
}

bool dos_link_unnamed(FILE* f, const char* dos_name) {
  const int fd = f != nullptr ? fileno(f) : -1;
  if (fd < 0) {
    errno = EBADF;
    return false;
  }
  const std::string host = dos_to_host(dos_name);
  if (host.empty()) return false;
  if (std::fflush(f) != 0) return false;
  if (linkat(AT_FDCWD, proc_fd_path(fd).c_str(), AT_FDCWD, host.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  // /proc gone since the file was made: a privileged run can still name it.
  if (errno != ENOENT) return false;
  const int error = errno;
  if (linkat(fd, "", AT_FDCWD, host.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EPERM) errno = error;
  return false;
}

PlainRemoved dos_remove_plain(const char* dos_name) {
  const std::string host = dos_to_host(dos_name);
  if (host.empty()) return PlainRemoved::kFailed;
  struct stat st;
  if (lstat(host.c_str(), &st) != 0)
    return errno == ENOENT ? PlainRemoved::kNothingThere : PlainRemoved::kFailed;
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return PlainRemoved::kNotPlain;
  if (unlink(host.c_str()) == 0) return PlainRemoved::kRemoved;
  if (errno == ENOENT) return PlainRemoved::kNothingThere;
  return errno == EISDIR ? PlainRemoved::kNotPlain : PlainRemoved::kFailed;
}

bool dos_sync_directory(const char* dos_name) {
  std::string dir, name;
  if (!dos_split_host(dos_name, &dir, &name)) return false;
  const int fd = retry_eintr([&] { return open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return false;
  int r = retry_eintr([fd] { return fsync(fd); });
  // A directory that takes no fsync (some network and FUSE file systems) has nothing to
  // give the disk that way.
  if (r != 0 && (errno == EINVAL || errno == EROFS)) r = 0;
  const int error = errno;
  close(fd);
  errno = error;
  return r == 0;
}

void dos_fake_no_unnamed_files(bool no_unnamed) {
  no_unnamed_files = no_unnamed;
}

bool dos_sync(FILE* f) {
  if (f == nullptr || fflush(f) != 0) return false;
  const int fd = stream_fd(f);
  return fd >= 0 && retry_eintr([fd] { return fsync(fd); }) == 0;
}

bool dos_file_id(FILE* f, FileId* id) {
  const int fd = stream_fd(f);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  id->device = static_cast<uint64_t>(st.st_dev);
  id->inode = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool dos_is_binary(FILE* f) {
  return f != nullptr && fileno(f) >= 0;
}

int64_t dos_pread(FILE* f, void* buf, size_t n, int64_t offset) {
  int fd = f != nullptr ? fileno(f) : -1;
  if (fd < 0 || offset < 0) return -1;
  size_t got = 0;
  // An error after some bytes gives those; the next read meets it.
  if (!pread_full(fd, buf, n, offset, &got) && got == 0) return -1;
  return static_cast<int64_t>(got);
}

size_t dos_write(FILE* f, const void* buf, size_t n) {
  if (f == nullptr) return 0;
  int fd = fileno(f);
  if (fd < 0) {  // a text stream translates; it has no plain descriptor to write to
    size_t put = fwrite(buf, 1, n, f);
    return fflush(f) == 0 ? put : 0;
  }
  // Whatever the stream still buffers goes first, so that the bytes keep their order.
  if (fflush(f) != 0) return 0;
  size_t written = 0;
  write_full(fd, buf, n, &written);
  return written;
}

int64_t dos_size(FILE* f) {
  int fd = f != nullptr ? fileno(f) : -1;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

void dos_reserve(FILE* f, int64_t bytes) {
  int fd = f != nullptr ? fileno(f) : -1;
  if (fd < 0 || bytes <= 0) return;
  // Room taken at once costs less than a block found for every page written; a refusal
  // (no room, or a file system without it) leaves the writes to find their own.
  const int saved = errno;
  retry_eintr([fd, bytes] { return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, bytes); });
  errno = saved;
}

void dos_start_writeback(FILE* f, int64_t offset, int64_t n) {
  int fd = f != nullptr ? fileno(f) : -1;
  if (fd < 0 || offset < 0 || n <= 0) return;
  sync_file_range(fd, offset, n, SYNC_FILE_RANGE_WRITE);
}

FILE* dos_share(FILE* f) {
  const int fd = f != nullptr ? fileno(f) : -1;
  if (fd < 0) return nullptr;
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  FILE* s = fdopen(copy, "rb");
  if (s == nullptr) close(copy);
  return s;
}

bool dos_copy_range(FILE* from, int64_t from_offset, FILE* to, int64_t to_offset, int64_t n) {
  const int in = from != nullptr ? fileno(from) : -1;
  const int out = to != nullptr ? fileno(to) : -1;
  if (in < 0 || out < 0 || from_offset < 0 || to_offset < 0 || n < 0) {
    errno = EBADF;
    return false;
  }
  off_t at_in = from_offset, at_out = to_offset;
  int64_t left = n;
  // The host copies from page to page, or shares the blocks, without a pass through here.
  while (left > 0) {
    const ssize_t put = retry_eintr(
        [&] { return copy_file_range(in, &at_in, out, &at_out, static_cast<size_t>(left), 0); });
    if (put < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                    errno == EBADF))
      break;  // not between these two files: through a buffer, from where it stopped
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;  // the source ended first
      return false;
    }
    left -= put;
  }
  std::vector<char> buffer(left > 0 ? size_t{1} << 20 : 0);
  while (left > 0) {
    const size_t piece =
        left < static_cast<int64_t>(buffer.size()) ? static_cast<size_t>(left) : buffer.size();
    const int64_t got = dos_pread(from, buffer.data(), piece, at_in);
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return false;
    }
    if (!pwrite_full(out, buffer.data(), static_cast<size_t>(got), at_out)) return false;
    at_in += got;
    at_out += got;
    left -= got;
  }
  return true;
}

}  // namespace pc
