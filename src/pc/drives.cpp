// SPDX-License-Identifier: Apache-2.0
#include "pc/drives.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "pc/ascii.h"
#include "pc/fdio.h"
#include "pc/test_hooks.h"

namespace pc {

namespace {

bool is_sep(char c) {
  return c == '\\' || c == '/';
}
bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool same_nocase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != 0 && i < b.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return a[i] == 0 && i == b.size();
}

// ---- drive table -------------------------------------------------------------------

struct Drives {
  bool loaded = false;
  std::string dir[26];
};

// Never destroyed: the exit routine removes temporary files on mapped drives after static
// objects made later than its registration are gone.
Drives& drives() {
  static auto* d = new Drives;
  return *d;
}

std::string trim_blanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

void load_drives() {
  Drives& d = drives();
  d = Drives{};
  d.loaded = true;
  const char* env = std::getenv("DRVSET_DRIVES");
  if (env == nullptr) return;
  std::string all = env;
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    std::string entry = trim_blanks(all.substr(start, end - start));
    start = end + 1;
    // "L=dir"; anything else is ignored rather than guessed at.
    if (entry.size() < 3 || !is_letter(entry[0]) || entry[1] != '=') continue;
    std::string dir = trim_blanks(entry.substr(2));
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.empty() || dir.size() > kMaxHostPath) continue;
    d.dir[ascii_lower(entry[0]) - 'a'] = dir;
  }
}

// ---- name resolution ---------------------------------------------------------------

// The entry of dir that matches name: the exact spelling when it exists, else the first
// case-insensitive match in byte order (so the choice does not depend on readdir's order);
// "" when none.
//
// A directory that cannot be looked at (an I/O error, say) is not taken for one without
// the entry: *error is then set to the host's error, so the name is not taken for one that
// is not there.
std::string match_entry(const std::string& dir, const std::string& name, int* error) {
  if (name.size() > NAME_MAX) return "";
  struct stat st;
  if (lstat(host_join(dir, name).c_str(), &st) == 0) return name;
  if (errno != ENOENT && errno != ENOTDIR) {
    *error = errno;
    return "";
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    if (errno != ENOENT && errno != ENOTDIR) *error = errno;
    return "";
  }
  std::string best;
  for (;;) {
    errno = 0;
    const dirent* e = readdir(d);
    if (e == nullptr) {
      if (errno != 0) *error = errno;
      break;
    }
    if (!same_nocase(e->d_name, name)) continue;
    if (best.empty() || best.compare(e->d_name) > 0) best = e->d_name;
  }
  closedir(d);
  return *error != 0 ? "" : best;
}

}  // namespace

std::string dos_to_host(const char* dos_name) {
  if (dos_name == nullptr || dos_name[0] == 0) {
    errno = ENOENT;
    return "";
  }
  const char* p = dos_name;
  std::string out;
  if (is_letter(p[0]) && p[1] == ':') {
    out = dos_drive_dir(ascii_lower(p[0]) - 'a');
    if (out.empty()) {
      errno = ENOENT;
      return "";
    }
    p += 2;
  } else if (is_sep(p[0])) {
    out = "/";
  }
  bool missing = false;  // once a component does not exist, nothing under it can
  bool ends_with_sep = false;
  while (*p != 0) {
    if (is_sep(*p)) {
      ends_with_sep = true;
      ++p;
      continue;
    }
    ends_with_sep = false;
    const char* start = p;
    while (*p != 0 && !is_sep(*p)) ++p;
    std::string comp(start, static_cast<size_t>(p - start));
    if (comp.size() > NAME_MAX) {
      errno = ENAMETOOLONG;
      return "";
    }
    if (comp == ".") continue;
    if (comp != ".." && !missing) {
      int error = 0;
      std::string found = match_entry(out, comp, &error);
      if (error != 0) {
        errno = error;
        return "";
      }
      if (found.empty()) {
        missing = true;
      } else {
        comp = found;
      }
    }
    out = host_join(out, comp);
    if (out.size() > kMaxHostPath) {
      errno = ENAMETOOLONG;
      return "";
    }
  }
  if (out.empty()) return ".";  // a relative name of only "." components
  if (ends_with_sep && out.back() != '/') out += '/';
  if (out.size() > kMaxHostPath) {
    errno = ENAMETOOLONG;
    return "";
  }
  return out;
}

const std::string& dos_drive_dir(int index) {
  if (!drives().loaded) load_drives();
  return drives().dir[index];
}

std::string host_join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool dos_split_host(const char* dos_name, std::string* dir, std::string* name) {
  const std::string dos = dos_name != nullptr ? dos_name : "";
  size_t split = dos.size() >= 2 && is_letter(dos[0]) && dos[1] == ':' ? 2 : 0;
  for (size_t i = split; i < dos.size(); ++i)
    if (is_sep(dos[i])) split = i + 1;
  *name = dos.substr(split);
  if (name->empty() || *name == "." || *name == ".." || name->size() > NAME_MAX) {
    errno = EINVAL;
    return false;
  }
  const std::string dir_dos = dos.substr(0, split);
  *dir = dir_dos.empty() ? "." : dos_to_host(dir_dos.c_str());
  if (dir->empty()) return false;
  return true;
}

void dos_reload_drives() {
  load_drives();
}

bool dos_is_directory(const char* dos_name) {
  std::string host = dos_to_host(dos_name);
  struct stat st;
  return !host.empty() && stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool dos_find(const char* dos_name, int64_t* size) {
  return dos_look(dos_name, size) == Look::kFile;
}

Look dos_look(const char* dos_name, int64_t* size) {
  std::string host = dos_to_host(dos_name);
  if (host.empty()) return errno == ENOENT ? Look::kNothing : Look::kFailed;
  struct stat st;
  if (retry_eintr([&] { return stat(host.c_str(), &st); }) != 0) {
    // A dangling link is nothing to read, as a name that is not there.
    return errno == ENOENT || errno == ENOTDIR ? Look::kNothing : Look::kFailed;
  }
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return Look::kNotFile;
  }
  if (size != nullptr) *size = st.st_size;
  return Look::kFile;
}

}  // namespace pc
