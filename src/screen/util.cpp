// SPDX-License-Identifier: Apache-2.0
#include "screen/util.h"

#include <climits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "pc/ascii.h"
#include "pc/disk.h"
#include "pc/drives.h"
#include "pc/machine.h"
#include "pc/streams.h"

namespace {

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

// Copy buffers start at this size and halve until one can be had.
constexpr size_t kCopyBuffer = 0xFE00;
constexpr size_t kCompareMinimum = 512;

}  // namespace

const char* txt_skip_blanks(const char* text) {
  while (*text == ' ') ++text;
  return text;
}

const char* txt_skip_digits(const char* text) {
  while (*text >= '0' && *text <= '9') ++text;
  return text;
}

char* txt_skip_blanks(char* text) {
  return const_cast<char*>(txt_skip_blanks(static_cast<const char*>(text)));
}

char* txt_skip_digits(char* text) {
  return const_cast<char*>(txt_skip_digits(static_cast<const char*>(text)));
}

const char* txt_take_number(const char* text, int16_t* value) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if (*p < '0' || *p > '9') {
    *value = 0;
    return text;
  }
  // The magnitude, held once it passes that of the most negative long: beyond the range of
  // a long strtol gives its limit, whatever the further digits.
  constexpr unsigned long kBeyond = static_cast<unsigned long>(LONG_MAX) + 2;
  unsigned long magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    magnitude = magnitude > (kBeyond - digit) / 10 ? kBeyond : magnitude * 10 + digit;
  }
  unsigned long bits;  // the long strtol gives, as its two's complement
  if (negative) {
    bits = magnitude > static_cast<unsigned long>(LONG_MAX) + 1
               ? static_cast<unsigned long>(LONG_MIN)
               : 0UL - magnitude;
  } else {
    bits = magnitude > static_cast<unsigned long>(LONG_MAX) ? static_cast<unsigned long>(LONG_MAX)
                                                            : magnitude;
  }
  *value = static_cast<int16_t>(static_cast<uint16_t>(bits));
  return p;
}

namespace {

// The end of a quoted value whose first copied characters are already in out: the rest is
// copied byte by byte, up to the closing quote, the end of the text, or room.
const char* finish_quoted(char* out, const char* p, char quote, size_t room, size_t copied, int max,
                          size_t* length) {
  for (; copied < room && p[copied] != quote && p[copied] != 0; ++copied) out[copied] = p[copied];
  if (max > 0) out[copied] = 0;
  if (length != nullptr) *length = copied;
  p += copied;
  // Go on after the byte that stopped the copy (the closing quote, or the first byte that
  // did not fit), but never past the end of the text: an unterminated value has used it up.
  return *p == 0 ? p : p + 1;
}

size_t quoted_room(int max) {
  return max > 1 ? static_cast<size_t>(max) - 1 : 0;
}

}  // namespace

const char* txt_take_quoted(char* out, const char* text, int max) {
  const char* p = txt_skip_blanks(text);
  if (*p != '"' && *p != '\'') return text;
  const char quote = *p++;
  // The value runs to the closing quote or the end of the text; what fits is copied, in
  // the one pass that looks for its end: values are a few characters long, and a search
  // and a copy of their own cost more in calls than in bytes.
  return finish_quoted(out, p, quote, quoted_room(max), 0, max, nullptr);
}

const char* txt_take_quoted_padded(char* out, const char* text, int max, size_t* length) {
  const char* p = txt_skip_blanks(text);
  if (*p != '"' && *p != '\'') return text;
  const char quote = *p++;
  const size_t room = quoted_room(max);
  size_t copied = 0;
#ifdef __SSE2__
  // Sixteen bytes are looked at and stored at once while they fit in out; the step that
  // holds the quote or the NUL ends it. Each step starts before the NUL, so it reads at
  // most the padding after it.
  const __m128i quotes = _mm_set1_epi8(quote);
  const __m128i nuls = _mm_setzero_si128();
  while (copied + 16 <= room) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + copied));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + copied), bytes);
    const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, nuls))));
    if (stops != 0) {
      copied += static_cast<size_t>(__builtin_ctz(stops));
      break;
    }
    copied += 16;
  }
#endif
  return finish_quoted(out, p, quote, room, copied, max, length);
}

char* txt_trim_right(char* text) {
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
  return text;
}

void txt_detab(char* text) {
  for (; *text != 0; ++text) {
    if (*text == '\t') *text = ' ';
  }
}

void txt_end_at_eol(char* text) {
  size_t n = std::strlen(text);
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == '\r' || text[i] == '\n') text[i] = 0;
  }
}

char* txt_commas(char* out, int size, int64_t value) {
  char digits[32];
  char grouped[40];
  // The magnitude as unsigned, so that the most negative value converts too.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::snprintf(digits, sizeof digits, "%s%llu", value < 0 ? "-" : "",
                static_cast<unsigned long long>(magnitude));
  // Built backwards from the last digit. The sign is not a digit, so a negative value
  // never gets a comma right after its '-' (-123,456).
  int len = static_cast<int>(std::strlen(digits));
  int first_digit = digits[0] == '-' ? 1 : 0;
  int at = static_cast<int>(sizeof grouped) - 1;
  grouped[at] = 0;
  int count = 0;
  for (int i = len - 1; i >= 0; --i) {
    if (i >= first_digit && count == 3) {
      grouped[--at] = ',';
      count = 0;
    }
    grouped[--at] = digits[i];
    if (i >= first_digit) ++count;
  }
  txt_copy(out, grouped + at, size);
  return out;
}

void name_split_ext(char* name_out, char* ext_out, const char* file_name) {
  name_out[0] = 0;
  ext_out[0] = 0;
  char* to = name_out;
  for (int i = 0; i < 12 && file_name[i] != 0; ++i) {
    if (file_name[i] == '.') {
      *to = 0;
      to = ext_out;
    }
    *to++ = file_name[i];
  }
  *to = 0;
}

char* name_default_ext(char* file_name, int size, const char* ext) {
  if (std::strchr(file_name, '.') != nullptr) return file_name;
  const size_t len = std::strlen(file_name);
  if (len + std::strlen(ext) + 1 > static_cast<size_t>(size)) return nullptr;
  std::strcpy(file_name + len, ext);
  return file_name;
}

// '/' separates like '\', since names given on Linux use it.
uint16_t path_parse(const char* path, PathParts* parts, int keep) {
  uint16_t flags = 0;
  if (path == nullptr) path = "";

  // DOS paths are shorter than 80 bytes; a longer one is cut to fit the work copy and
  // flagged as not valid, so that no output overflows.
  char work[80];
  size_t len = std::strlen(path);
  if (len > sizeof work - 1) {
    len = sizeof work - 1;
    flags |= kPathInvalid;
  }
  std::memcpy(work, path, len);
  work[len] = 0;

  if (keep == 0 && parts != nullptr) *parts = PathParts{};

  const bool has_drive = work[0] != 0 && work[1] == ':';
  char* last = has_drive ? work + 2 : work;
  for (char* p = work; *p != 0; ++p) {
    if (is_sep(*p)) last = p + 1;
  }

  bool is_file = false;
  for (const char* p = last; *p != 0; ++p) {
    if (*p == '.') is_file = true;
    if (*p == '*' || *p == '?') {
      is_file = true;
      flags |= kPathWildcard;
    }
    if (*p == ' ' || *p == '|' || *p == '+' || *p == '=') flags |= kPathInvalid;
  }

  char found_name[13] = "";
  char found_ext[13] = "";
  if (is_file) {
    name_split_ext(found_name, found_ext, last);
    *last = 0;
  }

  char found_drive[3] = "";
  char* rest = work;
  if (has_drive) {
    found_drive[0] = work[0];
    found_drive[1] = ':';
    rest = work + 2;
  }

  if (!is_file && rest[0] != 0 && !is_sep(rest[0])) {
    name_split_ext(found_name, found_ext, rest);
    rest[0] = 0;
  }

  // The appended separator is of the kind the directory already uses.
  char found_dir[82];
  std::strcpy(found_dir, rest);
  size_t dir_len = std::strlen(found_dir);
  if (dir_len > 0 && !is_sep(found_dir[dir_len - 1])) {
    char sep = '\\';
    for (size_t i = 0; i < dir_len; ++i) {
      if (is_sep(found_dir[i])) sep = found_dir[i];
    }
    found_dir[dir_len++] = sep;
    found_dir[dir_len] = 0;
  }
  if (dir_len > 79) {
    found_dir[79] = 0;
    flags |= kPathInvalid;
  }

  if (found_drive[0] != 0) {
    flags |= kPathDrive;
    if (parts != nullptr) {
      txt_copy(parts->drive, found_drive, sizeof parts->drive);
      if (found_dir[0] == 0) parts->dir[0] = 0;
    }
  }
  if (found_dir[0] != 0) {
    flags |= kPathDir;
    if (parts != nullptr) txt_copy(parts->dir, found_dir, sizeof parts->dir);
  }
  if (found_name[0] != 0) {
    flags |= kPathName;
    if (parts != nullptr) txt_copy(parts->name, found_name, sizeof parts->name);
  }
  if (found_ext[0] != 0) {
    flags |= kPathExt;
    if (parts != nullptr) txt_copy(parts->ext, found_ext, sizeof parts->ext);
  }

  if (std::strlen(found_name) > 8 || std::strlen(found_ext) > 4) flags |= kPathInvalid;
  size_t component = 0;
  for (const char* p = found_dir; *p != 0; ++p) {
    if (is_sep(*p)) {
      component = 0;
    } else if (++component > 8) {
      flags |= kPathInvalid;
    }
  }
  std::string head = std::string(found_drive) + found_dir;
  if (head.find_first_of(" |+=*?") != std::string::npos) flags |= kPathInvalid;
  return flags;
}

int64_t disk_free(int drive) {
  if (drive >= 'a' && drive <= 'z') drive -= 'a' - 'A';
  if (drive >= 'A') drive -= 'A';
  return pc::dos_drive_free(drive);
}

namespace {

// Takes what path gives over the parts. A path that names a directory but no drive is a
// host path (absolute, or relative to the process's directory), so it keeps no drive.
void complete(PathParts* parts, const char* path) {
  uint16_t flags = path_parse(path, parts, 1);
  if ((flags & kPathDir) != 0 && (flags & kPathDrive) == 0) parts->drive[0] = 0;
}

std::string full_path(const PathParts& p) {
  return std::string(p.drive) + p.dir + p.name + p.ext;
}

bool has_forbidden(const char* path) {
  return std::strpbrk(path, "*?+| ") != nullptr;
}

std::string upper_copy(std::string s) {
  for (char& c : s) c = ascii_upper(c);
  return s;
}

// The largest buffer of at most `largest` bytes, halved as often as needed; empty when not
// even minimum bytes can be had.
std::unique_ptr<unsigned char[]> take_buffer(size_t* size, size_t minimum,
                                             size_t largest = kCopyBuffer) {
  for (size_t n = largest; n >= minimum && n > 0; n /= 2) {
    if (std::unique_ptr<unsigned char[]> p = pc::try_bytes(n)) {
      *size = n;
      return p;
    }
  }
  return nullptr;
}

// Reads the block just written back from both files and compares.
bool verify_block(FILE* src, FILE* dst, size_t block, unsigned char* buf, size_t buf_size) {
  const long back = -static_cast<long>(block);
  if (std::fseek(src, back, SEEK_CUR) != 0 || std::fseek(dst, back, SEEK_CUR) != 0) return false;
  const size_t half = buf_size / 2;
  bool same = true;
  for (size_t done = 0; done < block && same;) {
    size_t part = block - done < half ? block - done : half;
    same = std::fread(buf, 1, part, src) == part && std::fread(buf + half, 1, part, dst) == part &&
           std::memcmp(buf, buf + half, part) == 0;
    done += part;
  }
  // Both are at the end of the block again; a seek lets the destination be written next.
  std::fseek(src, 0, SEEK_CUR);
  std::fseek(dst, 0, SEEK_CUR);
  return same;
}

}  // namespace

int64_t file_copy(const char* source, const char* dest, int mode) {
  if (source == nullptr || dest == nullptr) return -3;
  if (has_forbidden(source) || has_forbidden(dest)) return -3;

  // A current directory too long for the parser is left out: names without a drive are
  // then relative host names, which the host resolves against the same directory.
  std::string cwd = pc::dos_current_dir();
  if (cwd.size() > 79) cwd.clear();

  PathParts src;
  path_parse(cwd.c_str(), &src, 0);
  complete(&src, source);
  if (src.name[0] == 0 && src.ext[0] == 0) return -3;
  PathParts dst = src;
  complete(&dst, dest);
  const std::string src_path = full_path(src);
  const std::string dst_path = full_path(dst);

  // The same file also when the spellings differ but the host names agree.
  if (upper_copy(src_path) == upper_copy(dst_path)) return -6;
  const std::string src_host = pc::dos_to_host(src_path.c_str());
  if (!src_host.empty() && src_host == pc::dos_to_host(dst_path.c_str())) return -6;

  int64_t dst_size = 0;
  if (!pc::dos_find(dst_path.c_str(), &dst_size)) dst_size = 0;
  int64_t src_size = 0;
  if (!pc::dos_find(src_path.c_str(), &src_size)) return -4;

  const bool truncate = mode == 0 || mode == 2;
  const bool verify = mode == 2 || mode == 3;
  const int64_t free_bytes =
      dst.drive[0] != 0 ? disk_free(dst.drive[0]) : pc::dos_free_space(dst_path.c_str());
  const int64_t room = free_bytes + dst_size;
  const int64_t need = src_size + (truncate ? 0 : dst_size);
  if (room < need) return -1;

  size_t buf_size = 0;
  std::unique_ptr<unsigned char[]> buf = take_buffer(&buf_size, 1);
  if (!buf) return -7;

  pc::DosFile in(pc::dos_open(src_path.c_str(), "rb"));
  if (!in) return -4;
  pc::DosFile out(pc::dos_open(dst_path.c_str(), truncate ? "w+b" : "a+b"));
  if (!out) return -5;

  int64_t result = 0;
  int64_t total = 0;
  for (;;) {
    size_t got = std::fread(buf.get(), 1, buf_size, in.get());
    if (got == 0) break;
    // Flushed at once, so that a full disk shows in this block's count.
    if (std::fwrite(buf.get(), 1, got, out.get()) != got || std::fflush(out.get()) != 0) {
      result = -2;
      break;
    }
    if (verify && !verify_block(in.get(), out.get(), got, buf.get(), buf_size)) {
      result = -8;
      break;
    }
    total += static_cast<int64_t>(got);
  }

  int64_t mtime;
  if (pc::dos_get_time(src_path.c_str(), &mtime)) pc::dos_set_time(out.get(), mtime);
  return result != 0 ? result : total;
}

int16_t file_compare(const char* first, const char* second) {
  if (first == nullptr || second == nullptr) return first == nullptr ? -3 : -4;
  int64_t first_size, second_size;
  if (pc::dos_find(first, &first_size) && pc::dos_find(second, &second_size) &&
      first_size != second_size) {
    return -5;
  }

  size_t size = 0;
  std::unique_ptr<unsigned char[]> a = take_buffer(&size, kCompareMinimum);
  std::unique_ptr<unsigned char[]> b = a ? take_buffer(&size, kCompareMinimum, size) : nullptr;
  if (!b) return -2;

  pc::DosFile f2(pc::dos_open(second, "rb"));
  if (!f2) return -4;
  pc::DosFile f1(pc::dos_open(first, "rb"));
  if (!f1) return -3;

  for (;;) {
    size_t n1 = std::fread(a.get(), 1, size, f1.get());
    // The first file has ended; the second must end here too.
    if (n1 == 0) return std::fread(b.get(), 1, 1, f2.get()) != 0 ? -6 : 0;
    if (std::fread(b.get(), 1, n1, f2.get()) != n1) return -6;
    if (std::memcmp(a.get(), b.get(), n1) != 0) return -1;
  }
}

char* txt_upper(char* text) {
  for (char* p = text; *p != 0; ++p) *p = ascii_upper(*p);
  return text;
}

bool txt_copy(char* out, const char* text, int size) {
  if (size <= 0) return false;
  size_t limit = static_cast<size_t>(size) - 1;
  size_t n = 0;
  while (n < limit && text[n] != 0) {
    out[n] = text[n];
    ++n;
  }
  out[n] = 0;
  return text[n] == 0;
}
