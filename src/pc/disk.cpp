// SPDX-License-Identifier: Apache-2.0
#include "pc/disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>

#include "pc/drives.h"
#include "pc/fdio.h"
#include "pc/test_hooks.h"

namespace pc {

namespace {

// Negative means the host is asked. Zero counts as a faked answer too, so a full disk can be
// played.
int64_t fake_free = -1;

// f_bavail counts blocks of f_frsize bytes, so the product is in bytes. Capping it at INT64_MAX
// keeps a huge file system from turning negative and being taken for the -1 that means unknown.
int64_t available_bytes(const struct statvfs& sv) {
  unsigned long long bytes = static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize;
  return bytes > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX
                                                            : static_cast<int64_t>(bytes);
}

bool host_statvfs(const std::string& path, int64_t* free_bytes) {
  if (fake_free >= 0) {
    *free_bytes = fake_free;
    return true;
  }
  struct statvfs sv;
  if (statvfs(path.c_str(), &sv) != 0) return false;
  *free_bytes = available_bytes(sv);
  return true;
}

}  // namespace

bool dos_get_time(const char* dos_name, int64_t* mtime) {
  std::string host = dos_to_host(dos_name);
  if (host.empty()) return false;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return false;
  // A null mtime turns the call into a plain test that the name exists.
  if (mtime != nullptr) *mtime = st.st_mtim.tv_sec;
  return true;
}

bool dos_set_time(FILE* f, int64_t mtime) {
  if (f == nullptr) return false;
  // Buffered bytes written after the time is set would move it again. The time is set
  // even when they cannot be written (a full disk): the caller stamps what is there.
  bool flushed = fflush(f) == 0;
  const int fd = stream_fd(f);
  if (fd < 0) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // UTIME_OMIT leaves the access time as it is; tv_sec is then ignored.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(mtime);
  times[1].tv_nsec = 0;
  return futimens(fd, times) == 0 && flushed;
}

int64_t dos_free_space(const char* dos_name) {
  std::string host;
  if (dos_name == nullptr || dos_name[0] == 0) {
    host = ".";
  } else {
    host = dos_to_host(dos_name);
    if (host.empty()) return -1;
  }
  // The nearest existing directory: a file that is still to be created lies in it.
  for (;;) {
    int64_t bytes;
    if (host_statvfs(host, &bytes)) return bytes;
    while (!host.empty() && host.back() == '/') host.pop_back();
    // With only /d existing, /d/new/a.dat is tried first, then /d/new, then /d. A relative name
    // that runs out of slashes ends at the current directory.
    size_t slash = host.rfind('/');
    if (slash == std::string::npos) {
      host = ".";
      return host_statvfs(host, &bytes) ? bytes : -1;
    }
    host.erase(slash == 0 ? 1 : slash);
    // The walk must stop here: another round would strip "/" to nothing and answer for the current
    // directory instead.
    if (host == "/") return host_statvfs(host, &bytes) ? bytes : -1;
  }
}

int64_t dos_free_space_of(FILE* f) {
  if (fake_free >= 0) return fake_free;
  const int fd = stream_fd(f);
  struct statvfs sv;
  if (fd < 0 || fstatvfs(fd, &sv) != 0) return -1;
  return available_bytes(sv);
}

void dos_fake_free_space(int64_t bytes) {
  fake_free = bytes < 0 ? -1 : bytes;
}

int64_t dos_drive_free(int drive_number) {
  int64_t bytes;
  // Tested before the drive number, so a faked amount is given even for an unmapped or invalid
  // drive.
  if (fake_free >= 0) return fake_free;
  if (drive_number == -1) return host_statvfs(".", &bytes) ? bytes : -1;
  if (drive_number < 0 || drive_number > 25) return -1;
  const std::string& dir = dos_drive_dir(drive_number);
  if (dir.empty()) return -1;
  return host_statvfs(dir, &bytes) ? bytes : -1;
}

std::string dos_current_dir() {
  char* cwd_c = getcwd(nullptr, 0);
  if (cwd_c == nullptr) return "";
  std::string cwd = cwd_c;
  std::free(cwd_c);

  // The drive whose directory holds the current one most closely.
  int best = -1;
  size_t best_len = 0;
  for (int i = 0; i < 26; ++i) {
    const std::string& dir = dos_drive_dir(i);
    if (dir.empty()) continue;
    // getcwd gives a path free of symbolic links, so the drive's directory is resolved likewise
    // before the two are compared as text.
    char* real_c = realpath(dir.c_str(), nullptr);
    if (real_c == nullptr) continue;
    std::string real = real_c;
    std::free(real_c);
    // The slash test keeps /srv/c from holding /srv/cd. The root is a case of its own because its
    // slash is already part of its name.
    bool holds = cwd == real || real == "/" ||
                 (cwd.size() > real.size() && cwd.compare(0, real.size(), real) == 0 &&
                  cwd[real.size()] == '/');
    // On equal lengths the lower drive letter stays.
    if (holds && (best < 0 || real.size() > best_len)) {
      best = i;
      best_len = real.size();
    }
  }
  if (best < 0) return cwd == "/" ? cwd : cwd + "/";

  std::string out;
  out += static_cast<char>('A' + best);
  out += ":\\";
  // With C: at /srv/c and the current directory /srv/c/GAME/SAVE, best_len is 6, the slash there
  // is skipped, and the result is C:\GAME\SAVE\.
  size_t from = best_len;
  while (from < cwd.size() && cwd[from] == '/') ++from;
  for (size_t i = from; i < cwd.size(); ++i) out += cwd[i] == '/' ? '\\' : cwd[i];
  if (out.back() != '\\') out += '\\';
  return out;
}

}  // namespace pc
