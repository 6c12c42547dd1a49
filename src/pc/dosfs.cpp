// SPDX-License-Identifier: Apache-2.0
#include "pc/dosfs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "pc/ascii.h"
#include "pc/drives.h"
#include "pc/fdio.h"
#include "pc/machine.h"

// Text streams are glibc cookie streams over a real descriptor. Seeking one with fseek
// (SEEK_SET) goes to that byte offset of the file, so a member of a library can be read in
// text mode from its data offset. ftell on a text stream is not meaningful: the stream
// counts bytes after the CR LF translation, and readable text streams report positions
// shifted far beyond any file size (see kReadOffsetBias).

namespace pc {

namespace {

// ---- text streams ------------------------------------------------------------------

// Positions that a readable text stream reports to glibc are shifted by this much. glibc
// adds the translated byte counts to the last seek result and, on a later fseek, serves a
// target inside its buffer without asking the cookie; with translated counts that target
// would be the wrong byte. No real offset reaches the shifted range, so every fseek to a
// file offset reaches text_seek.
constexpr off64_t kReadOffsetBias = off64_t{1} << 62;

struct TextFile {
  int fd = -1;
  FILE* stream = nullptr;
  off64_t bias = 0;
  bool readable = false;
  bool at_ctrl_z = false;
  size_t pos = 0;  // raw read-ahead: raw[pos, len) is read from fd but not yet delivered
  size_t len = 0;
  size_t ctrl_z = 0;         // the first Ctrl-Z in raw[pos, len), or len; set by every refill
  int read_error = 0;        // the host's error of the last read that failed
  unsigned char* raw = own;  // own, or a buffer the caller gave (dos_read_ahead)
  size_t capacity = sizeof own;
  unsigned char own[8192];
};

// Every open text stream, for dos_set_time (fileno gives -1 on a cookie stream) and the
// line reader. Never destroyed, for streams the exit routine closes after static objects
// are gone.
std::unordered_map<FILE*, TextFile*>& text_files() {
  static auto* m = new std::unordered_map<FILE*, TextFile*>;
  return *m;
}

// The stream dos_read_line read last, so that a file read line by line is looked up once
// rather than at every line.
TextFile* last_line_stream = nullptr;

TextFile* text_file(FILE* f) {
  auto it = text_files().find(f);
  return it != text_files().end() ? it->second : nullptr;
}

// Moves the undelivered bytes to the front and reads more; the count read, 0 at the end of
// the file, -1 on an error.
ssize_t refill(TextFile* t) {
  if (t->pos > 0) {
    std::memmove(t->raw, t->raw + t->pos, t->len - t->pos);
    t->len -= t->pos;
    t->pos = 0;
  }
  const ssize_t n = retry_eintr([t] { return read(t->fd, t->raw + t->len, t->capacity - t->len); });
  if (n > 0) t->len += static_cast<size_t>(n);
  if (n < 0) t->read_error = errno != 0 ? errno : EIO;
  const void* z = std::memchr(t->raw + t->pos, 0x1A, t->len - t->pos);
  t->ctrl_z =
      z != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(z) - t->raw) : t->len;
  return n;
}

// Runs of bytes between CRs are copied whole; only a CR is looked at on its own.
ssize_t text_read(void* cookie, char* buf, size_t size) {
  auto* t = static_cast<TextFile*>(cookie);
  size_t out = 0;
  while (out < size && !t->at_ctrl_z) {
    if (t->pos == t->len) {
      ssize_t n = refill(t);
      if (n < 0) return out > 0 ? static_cast<ssize_t>(out) : -1;
      if (n == 0) break;
    }
    if (t->pos == t->ctrl_z) {
      t->at_ctrl_z = true;
      break;
    }
    const unsigned char* from = t->raw + t->pos;
    size_t span = std::min(t->ctrl_z - t->pos, size - out);
    const void* cr = std::memchr(from, '\r', span);
    size_t plain =
        cr != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(cr) - from) : span;
    std::memcpy(buf + out, from, plain);
    out += plain;
    t->pos += plain;
    if (cr == nullptr) continue;
    if (t->pos + 1 == t->len) {
      ssize_t n = refill(t);
      if (n < 0 && out > 0) return static_cast<ssize_t>(out);
    }
    if (t->pos + 1 < t->len && t->raw[t->pos + 1] == '\n') {
      t->pos += 2;
      buf[out++] = '\n';
      continue;
    }
    buf[out++] = '\r';
    ++t->pos;
  }
  return static_cast<ssize_t>(out);
}

// The first line feed or CR in from[0, n), or n. Lines are read a few dozen bytes at a
// time, so one pass that looks for both, sixteen bytes a step, beats a search for each.
size_t line_break(const unsigned char* from, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    if (hits != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  for (; i < n; ++i) {
    if (from[i] == '\n' || from[i] == '\r') return i;
  }
  return n;
}

// One line of the translated text, as fgets takes it from text_read's bytes: up to and
// including a line feed, at most room bytes. Plain runs are copied whole; a CR is looked at
// with the byte after it. False on a read error (the part read is dropped, as fgets drops
// it).
bool read_line(TextFile* t, char* line, size_t room, size_t* stored) {
  size_t out = 0;
  while (out < room && !t->at_ctrl_z) {
    if (t->pos == t->len) {
      ssize_t n = refill(t);
      if (n < 0) return false;
      if (n == 0) break;
    }
    if (t->pos == t->ctrl_z) {
      t->at_ctrl_z = true;
      break;
    }
    const unsigned char* from = t->raw + t->pos;
    const size_t span = std::min(t->ctrl_z - t->pos, room - out);
    const size_t plain = line_break(from, span);
    std::memcpy(line + out, from, plain);
    out += plain;
    t->pos += plain;
    if (plain == span) continue;
    if (from[plain] == '\n') {
      line[out++] = '\n';
      ++t->pos;
      break;
    }
    // A CR, which lies within span, so there is room for the byte it gives.
    if (t->pos + 1 == t->len && refill(t) < 0) return false;
    if (t->pos + 1 < t->len && t->raw[t->pos + 1] == '\n') {
      t->pos += 2;
      line[out++] = '\n';
      break;
    }
    line[out++] = '\r';
    ++t->pos;
  }
  *stored = out;
  return true;
}

// Gives the read-ahead back to the file, so that a write lands where reading stopped.
void drop_read_ahead(TextFile* t) {
  if (t->len > t->pos) lseek(t->fd, -static_cast<off_t>(t->len - t->pos), SEEK_CUR);
  t->pos = t->len = 0;
  t->at_ctrl_z = false;
}

ssize_t text_write(void* cookie, const char* buf, size_t size) {
  auto* t = static_cast<TextFile*>(cookie);
  drop_read_ahead(t);
  constexpr size_t kChunk = 4096;
  char out[2 * kChunk];
  size_t done = 0;
  while (done < size) {
    size_t take = size - done < kChunk ? size - done : kChunk;
    size_t n = 0;
    for (size_t i = 0; i < take; ++i) {
      if (buf[done + i] == '\n') out[n++] = '\r';
      out[n++] = buf[done + i];
    }
    size_t written;
    if (!write_full(t->fd, out, n, &written)) {
      // Count the input bytes whose translation reached the file whole.
      size_t used = 0;
      for (size_t i = 0; i < take; ++i) {
        size_t w = buf[done + i] == '\n' ? 2 : 1;
        if (used + w > written) break;
        used += w;
        ++done;
      }
      return static_cast<ssize_t>(done);
    }
    done += take;
  }
  return static_cast<ssize_t>(done);
}

int text_seek(void* cookie, off64_t* offset, int whence) {
  auto* t = static_cast<TextFile*>(cookie);
  off64_t target = *offset;
  if (whence == SEEK_CUR) {
    off64_t here = lseek(t->fd, 0, SEEK_CUR);
    if (here < 0) return -1;
    target += here - static_cast<off64_t>(t->len - t->pos);
    whence = SEEK_SET;
  } else if (whence == SEEK_SET && t->bias != 0 && target >= t->bias / 2) {
    target -= t->bias;  // glibc's own arithmetic on a reported position
  }
  off64_t r = lseek(t->fd, target, whence);
  if (r < 0) return -1;
  t->pos = t->len = 0;
  t->at_ctrl_z = false;
  *offset = r + t->bias;
  return 0;
}

int text_close(void* cookie) {
  auto* t = static_cast<TextFile*>(cookie);
  if (t->stream != nullptr) text_files().erase(t->stream);
  if (last_line_stream == t) last_line_stream = nullptr;
  int r = close(t->fd);
  delete t;
  return r;
}

struct OpenMode {
  int flags = 0;
  bool readable = false;
  bool binary = false;
  char stdio[4] = {};  // the mode for fdopen/fopencookie
};

bool parse_mode(const char* mode, OpenMode* m) {
  if (mode == nullptr) return false;
  bool plus = std::strchr(mode, '+') != nullptr;
  m->binary = std::strchr(mode, 'b') != nullptr;
  switch (mode[0]) {
    case 'r':
      m->flags = plus ? O_RDWR : O_RDONLY;
      m->readable = true;
      break;
    case 'w':
      m->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      m->readable = plus;
      break;
    case 'a':
      m->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      m->readable = plus;
      break;
    default:
      return false;
  }
  if (std::strchr(mode, 'x') != nullptr && mode[0] != 'r') m->flags |= O_EXCL;
  m->flags |= O_CLOEXEC;
  m->stdio[0] = mode[0];
  if (plus) m->stdio[1] = '+';
  return true;
}

int64_t fake_free = -1;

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

int text_fd(FILE* f) {
  TextFile* t = text_file(f);
  return t != nullptr ? t->fd : -1;
}

namespace {
// Every stream opened here and not yet closed, so the exit routine can close them all.
// Never destroyed: the exit routine runs after static objects made later are gone.
std::vector<FILE*>& open_streams() {
  static auto* streams = new std::vector<FILE*>;
  return *streams;
}

FILE* tracked(FILE* f) {
  if (f != nullptr) open_streams().push_back(f);
  return f;
}
}  // namespace

FILE* dos_open(const char* dos_name, const char* mode) {
  OpenMode m;
  if (!parse_mode(mode, &m)) {
    errno = EINVAL;
    return nullptr;
  }
  std::string host = dos_to_host(dos_name);
  if (host.empty()) return nullptr;
  const int fd = retry_eintr([&] { return open(host.c_str(), m.flags, 0666); });
  if (fd < 0) return nullptr;
  struct stat st;
  const bool looked = fstat(fd, &st) == 0;
  if (!looked || S_ISDIR(st.st_mode)) {
    const int error = looked ? EISDIR : errno;
    close(fd);
    errno = error;
    return nullptr;
  }
  if (m.binary) {
    char bmode[4] = {m.stdio[0], m.stdio[1] != 0 ? '+' : 'b', m.stdio[1] != 0 ? 'b' : '\0', 0};
    FILE* f = fdopen(fd, bmode);
    if (f == nullptr) close(fd);
    return tracked(f);
  }
  auto* t = new TextFile;
  t->fd = fd;
  t->readable = m.readable;
  t->bias = m.readable ? kReadOffsetBias : 0;
  cookie_io_functions_t io = {text_read, text_write, text_seek, text_close};
  FILE* f = fopencookie(t, m.stdio, io);
  if (f == nullptr) {
    close(fd);
    delete t;
    return nullptr;
  }
  // A readable text stream must not buffer: glibc's buffer offsets count translated bytes
  // and would misplace a seek that lands inside the buffer. The cookie buffers raw bytes.
  // The first seek also makes glibc's idea of the position a shifted one from the start.
  if (m.readable) {
    setvbuf(f, nullptr, _IONBF, 0);
    fseeko(f, 0, SEEK_SET);
  }
  t->stream = f;
  text_files()[f] = t;
  return tracked(f);
}

FILE* dos_open_unseen(const char* dos_name) {
  FILE* f = dos_open(dos_name, "rb");
  if (f == nullptr) return nullptr;
  const int fd = fileno(f);
  const int flags = fcntl(fd, F_GETFL);
  // Refused (EPERM) unless this user owns the file: it is then read as any file is.
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NOATIME);
  return f;
}

int dos_close(FILE* f) {
  if (f == nullptr) return EOF;
  auto& streams = open_streams();
  for (auto it = streams.begin(); it != streams.end(); ++it) {
    if (*it == f) {
      streams.erase(it);
      break;
    }
  }
  return fclose(f);
}

FILE* dos_untracked(FILE* f) {
  if (f == nullptr || text_file(f) != nullptr) return nullptr;
  auto& streams = open_streams();
  for (auto it = streams.begin(); it != streams.end(); ++it) {
    if (*it == f) {
      streams.erase(it);
      return f;
    }
  }
  return nullptr;
}

bool dos_read_ahead(FILE* f, char* buffer, size_t size) {
  TextFile* t = text_file(f);
  if (t == nullptr || !t->readable || buffer == nullptr || size < 2 || size < t->len - t->pos)
    return false;
  auto* to = reinterpret_cast<unsigned char*>(buffer);
  std::memmove(to, t->raw + t->pos, t->len - t->pos);
  t->len -= t->pos;
  t->ctrl_z -= t->pos;
  t->pos = 0;
  t->raw = to;
  t->capacity = size;
  return true;
}

size_t dos_read_line(FILE* f, char* line, size_t size) {
  if (size == 0) return 0;
  TextFile* t = last_line_stream != nullptr && last_line_stream->stream == f ? last_line_stream
                                                                             : text_file(f);
  size_t stored = 0;
  if (t == nullptr || !t->readable || !read_line(t, line, size - 1, &stored)) stored = 0;
  last_line_stream = t;
  line[stored] = 0;
  return stored;
}

int dos_read_error(FILE* f) {
  TextFile* t = text_file(f);
  if (t != nullptr) return t->read_error;
  return f != nullptr && ferror(f) ? EIO : 0;
}

void dos_close_all() {
  auto& streams = open_streams();
  while (!streams.empty()) {
    FILE* f = streams.back();
    streams.pop_back();
    fclose(f);
  }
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
  if (lstat(to.c_str(), &st) == 0 && (st.st_dev != sf.st_dev || st.st_ino != sf.st_ino)) {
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

size_t dos_read(FILE* f, void* buf, size_t n) {
  if (f == nullptr) {
    errno = EBADF;
    return 0;
  }
  size_t done = 0;
  while (done < n) {
    errno = 0;
    done += fread(static_cast<char*>(buf) + done, 1, n - done, f);
    if (done == n || !ferror(f)) break;
    // A read the signal interrupted took no bytes: it is asked again (the end of the file,
    // if it had been seen, is seen again).
    if (errno != EINTR) break;
    clearerr(f);
  }
  return done;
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
  return tracked(f);
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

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
  return tracked(f);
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

bool dos_get_time(const char* dos_name, int64_t* mtime) {
  std::string host = dos_to_host(dos_name);
  if (host.empty()) return false;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return false;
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
    size_t slash = host.rfind('/');
    if (slash == std::string::npos) {
      host = ".";
      return host_statvfs(host, &bytes) ? bytes : -1;
    }
    host.erase(slash == 0 ? 1 : slash);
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
    char* real_c = realpath(dir.c_str(), nullptr);
    if (real_c == nullptr) continue;
    std::string real = real_c;
    std::free(real_c);
    bool holds = cwd == real || real == "/" ||
                 (cwd.size() > real.size() && cwd.compare(0, real.size(), real) == 0 &&
                  cwd[real.size()] == '/');
    if (holds && (best < 0 || real.size() > best_len)) {
      best = i;
      best_len = real.size();
    }
  }
  if (best < 0) return cwd == "/" ? cwd : cwd + "/";

  std::string out;
  out += static_cast<char>('A' + best);
  out += ":\\";
  size_t from = best_len;
  while (from < cwd.size() && cwd[from] == '/') ++from;
  for (size_t i = from; i < cwd.size(); ++i) out += cwd[i] == '/' ? '\\' : cwd[i];
  if (out.back() != '\\') out += '\\';
  return out;
}

}  // namespace pc
