// SPDX-License-Identifier: Apache-2.0
#include "pc/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "pc/drives.h"
#include "pc/fdio.h"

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

// Every open text stream, for stream_fd (fileno gives -1 on a cookie stream) and the line
// reader. Never destroyed, for streams the exit routine closes after static objects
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

}  // namespace

FILE* dos_track(FILE* f) {
  if (f != nullptr) open_streams().push_back(f);
  return f;
}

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
    return dos_track(f);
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
  return dos_track(f);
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

}  // namespace pc
