// SPDX-License-Identifier: Apache-2.0
#include "pc/hostdir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "pc/fdio.h"

namespace pc {

namespace {

// Creates, renames and deletes files in one directory, working through the descriptor that open()
// keeps in fd_. The name checks run before openat, renameat and unlinkat, so those calls resolve a
// single component against fd_ and can't climb out of it. Failures come back as null or false with
// the reason in errno.
bool one_entry(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

HostDir::~HostDir() {
  if (fd_ >= 0) close(fd_);
}

bool HostDir::open(const std::string& host_path) {
  if (fd_ >= 0) close(fd_);
  fd_ = retry_eintr([&] { return ::open(host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  return fd_ >= 0;
}

FILE* HostDir::create_new(const std::string& name, unsigned permissions) {
  if (!one_entry(name)) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = retry_eintr([&] {
    return openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(permissions));
  });
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  // O_EXCL proved the entry was made by this call, so it can be unlinked again. close and unlinkat
  // may change errno, hence the saved copy.
  if (f == nullptr) {
    int saved = errno;
    close(fd);
    unlinkat(fd_, name.c_str(), 0);
    errno = saved;
  }
  return f;
}

FILE* HostDir::create_temporary(std::string* name, unsigned permissions) {
  // Another user may have taken a name already: each try is exclusive, so a taken name
  // only costs another try.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Just fits the longest 64-bit case: 6 for the prefix, 20 for the number, 1 dash, 8 hex
    // digits, 4 for the suffix and the NUL.
    char made[40];
    std::snprintf(made, sizeof made, ".flib-%ld-%08x.tmp", static_cast<long>(getpid()),
                  static_cast<unsigned>(random()));
    FILE* f = create_new(made, permissions);
    if (f != nullptr) {
      *name = made;
      return f;
    }
    if (errno != EEXIST) return nullptr;
  }
  errno = EEXIST;
  return nullptr;
}

bool HostDir::replace(const std::string& from, const std::string& to) {
  if (!one_entry(from) || !one_entry(to)) {
    errno = EINVAL;
    return false;
  }
  return renameat(fd_, from.c_str(), fd_, to.c_str()) == 0;
}

bool HostDir::remove(const std::string& name) {
  if (!one_entry(name)) {
    errno = EINVAL;
    return false;
  }
  return unlinkat(fd_, name.c_str(), 0) == 0;
}

}  // namespace pc
