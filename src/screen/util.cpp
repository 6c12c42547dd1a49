#include "screen/util.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "pc/dosfs.h"

namespace {

bool is_sep(char c) {
  return c == '\\' || c == '/';
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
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

const char* txt_take_quoted(char* out, const char* text, int max) {
  const char* p = txt_skip_blanks(text);
  if (*p != '"' && *p != '\'') return text;
  const char quote = *p++;
  // The value runs to the closing quote or the end of the text; what fits is copied.
  size_t length = static_cast<size_t>(strchrnul(p, quote) - p);
  size_t room = max > 1 ? static_cast<size_t>(max) - 1 : 0;
  size_t copied = length < room ? length : room;
  if (max > 0) {
    std::memcpy(out, p, copied);
    out[copied] = 0;
  }
  p += copied;
  // Go on after the byte that stopped the copy (the closing quote, or the first byte that
  // did not fit), but never past the end of the text: an unterminated value has used it up.
  return *p == 0 ? p : p + 1;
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

char* txt_commas(char* out, int64_t value) {
  static char digits[40];
  static char grouped[40];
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
  std::strcpy(out, grouped + at);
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

char* name_default_ext(char* file_name, const char* ext) {
  if (std::strchr(file_name, '.') == nullptr) std::strcat(file_name, ext);
  return file_name;
}

// '/' separates like '\', since names given on Linux use it.
uint16_t path_parse(const char* path, char* drive, char* dir, char* name, char* ext, int keep) {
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

  if (keep == 0) {
    if (drive != nullptr) drive[0] = 0;
    if (dir != nullptr) dir[0] = 0;
    if (name != nullptr) name[0] = 0;
    if (ext != nullptr) ext[0] = 0;
  }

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
    if (drive != nullptr) std::strcpy(drive, found_drive);
    if (found_dir[0] == 0 && dir != nullptr) dir[0] = 0;
  }
  if (found_dir[0] != 0) {
    flags |= kPathDir;
    if (dir != nullptr) std::strcpy(dir, found_dir);
  }
  if (found_name[0] != 0) {
    flags |= kPathName;
    if (name != nullptr) std::strcpy(name, found_name);
  }
  if (found_ext[0] != 0) {
    flags |= kPathExt;
    if (ext != nullptr) std::strcpy(ext, found_ext);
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

struct PathParts {
  char drive[3] = "";
  char dir[80] = "";
  char name[13] = "";
  char ext[13] = "";

  // Takes what path gives over the parts. A path that names a directory but no drive is
  // a host path (absolute, or relative to the process's directory), so it keeps no drive.
  void complete(const char* path) {
    uint16_t flags = path_parse(path, drive, dir, name, ext, 1);
    if ((flags & kPathDir) != 0 && (flags & kPathDrive) == 0) drive[0] = 0;
  }

  std::string full() const { return std::string(drive) + dir + name + ext; }
};

bool has_forbidden(const char* path) {
  return std::strpbrk(path, "*?+| ") != nullptr;
}

std::string upper_copy(std::string s) {
  for (char& c : s) c = upper(c);
  return s;
}

// The largest buffer of kCopyBuffer halved as often as needed; nullptr when not even
// minimum bytes can be had.
unsigned char* take_buffer(size_t* size, size_t minimum) {
  for (size_t n = kCopyBuffer; n >= minimum && n > 0; n /= 2) {
    if (auto* p = new (std::nothrow) unsigned char[n]) {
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
  path_parse(cwd.c_str(), src.drive, src.dir, src.name, src.ext, 0);
  src.complete(source);
  if (src.name[0] == 0 && src.ext[0] == 0) return -3;
  PathParts dst = src;
  dst.complete(dest);
  const std::string src_path = src.full();
  const std::string dst_path = dst.full();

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
  unsigned char* buf = take_buffer(&buf_size, 1);
  if (buf == nullptr) return -7;

  FILE* in = pc::dos_open(src_path.c_str(), "rb");
  if (in == nullptr) {
    delete[] buf;
    return -4;
  }
  FILE* out = pc::dos_open(dst_path.c_str(), truncate ? "w+b" : "a+b");
  if (out == nullptr) {
    pc::dos_close(in);
    delete[] buf;
    return -5;
  }

  int64_t result = 0;
  int64_t total = 0;
  for (;;) {
    size_t got = std::fread(buf, 1, buf_size, in);
    if (got == 0) break;
    // Flushed at once, so that a full disk shows in this block's count.
    if (std::fwrite(buf, 1, got, out) != got || std::fflush(out) != 0) {
      result = -2;
      break;
    }
    if (verify && !verify_block(in, out, got, buf, buf_size)) {
      result = -8;
      break;
    }
    total += static_cast<int64_t>(got);
  }

  int64_t mtime;
  if (pc::dos_get_time(src_path.c_str(), &mtime)) pc::dos_set_time(out, mtime);
  pc::dos_close(out);
  pc::dos_close(in);
  delete[] buf;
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
  unsigned char* a = nullptr;
  unsigned char* b = nullptr;
  for (size = kCopyBuffer; size >= kCompareMinimum; size /= 2) {
    a = new (std::nothrow) unsigned char[size];
    b = new (std::nothrow) unsigned char[size];
    if (a != nullptr && b != nullptr) break;
    delete[] a;
    delete[] b;
    a = b = nullptr;
  }
  if (a == nullptr) return -2;

  FILE* f2 = pc::dos_open(second, "rb");
  if (f2 == nullptr) {
    delete[] a;
    delete[] b;
    return -4;
  }
  FILE* f1 = pc::dos_open(first, "rb");
  if (f1 == nullptr) {
    pc::dos_close(f2);
    delete[] a;
    delete[] b;
    return -3;
  }

  int16_t result = 0;
  for (;;) {
    size_t n1 = std::fread(a, 1, size, f1);
    if (n1 == 0) {
      // The first file has ended; the second must end here too.
      if (std::fread(b, 1, 1, f2) != 0) result = -6;
      break;
    }
    size_t n2 = std::fread(b, 1, n1, f2);
    if (n2 != n1) {
      result = -6;
      break;
    }
    if (std::memcmp(a, b, n1) != 0) {
      result = -1;
      break;
    }
  }

  pc::dos_close(f1);
  pc::dos_close(f2);
  delete[] a;
  delete[] b;
  return result;
}

char* txt_upper(char* text) {
  for (char* p = text; *p != 0; ++p) *p = upper(*p);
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
