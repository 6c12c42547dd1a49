// SPDX-License-Identifier: Apache-2.0
// flib: makes, lists, unpacks and checks driver libraries, with the installer's own format
// code, so that what it writes is what the installer reads.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "library/check.h"
#include "library/format.h"
#include "pc/ascii.h"
#include "pc/drives.h"
#include "pc/files.h"
#include "pc/hostdir.h"
#include "pc/locale.h"
#include "pc/streams.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;
// One volume per letter, A to Z. The loops over volume letters stop before 'A' + kMaxVolumes, the
// character after 'Z'.
constexpr int kMaxVolumes = 26;
// The fields of a control document record: name, driver file, then the printer number.
constexpr size_t kNameField = 20;
// The three fields follow one another without a gap: the name fills bytes 0 to 19 of a line, the
// driver file 20 to 31, the number 32 to 35. cmd_printers gets its starting positions by adding up
// these widths, so changing one width moves the fields after it.
constexpr size_t kDriverField = 12;
constexpr size_t kNumberField = 4;

// The limits quoted in this text (12 characters, 2621 files, 5 trailer bytes as 10 digits) are
// typed in by hand. A change to the format constants behind them has to be carried over here.
const char kHelp[] =
    "Usage:\n"
    "  flib create [--volume-size BYTES] LIB FILE[:TRAILER]...\n"
    "  flib list LIB\n"
    "  flib extract [--force] LIB DIR [NAME...]\n"
    "  flib check [--destination] LIB\n"
    "  flib printers LIB\n"
    "  flib --help | --version\n"
    "\n"
    "create   writes the library LIB holding the FILEs in the order given. Each is stored\n"
    "         under its base name in upper case, which must have at most 12 characters\n"
    "         and no \"..\" or control byte (a drive letter in front, C:NAME, is not part\n"
    "         of it); a library holds at most 2621 files (its index length is 16-bit).\n"
    "         :TRAILER gives the item's 5 trailer bytes as 10 hexadecimal digits\n"
    "         (PRINTER.GPD:0102030405); without it they are zero.\n"
    "         --volume-size BYTES splits the library into volume files of that size (the\n"
    "         last one holds the rest), named by the library name without .SLB, a volume\n"
    "         letter and .SLB: out/PRINTER.SLB gives out/PRINTERA.SLB, out/PRINTERB.SLB...\n"
    "         (a name with another extension gets the letter after it: LIB.X -> LIB.XA).\n"
    "         The header and index must fit on the first volume.\n"
    "list     prints one line per item: name, data offset, data length, trailer (hex).\n"
    "extract  writes the data of every item, or of the NAMEs given, into DIR as new files\n"
    "         named exactly like the items (DIR is created when missing). An item whose\n"
    "         name holds a separator, a drive letter, \"..\" or a control byte is refused,\n"
    "         and so is a name that DIR already holds, unless --force replaces it (by\n"
    "         renaming a new file over it; a symbolic link is replaced, never followed).\n"
    "check    validates the library: header, index bounds, data bounds and overlaps,\n"
    "         duplicate names, the width-table references of GPD files, and the control\n"
    "         document !!ZRLPRT.DAT of a destination library (a .ZRL file, one that holds\n"
    "         the document, or any with --destination). Prints one line per problem,\n"
    "         and notes on what is sound but worth knowing (a GPD file shorter than\n"
    "         0x104 bytes names no width table, and is installed as it is).\n"
    "printers prints the printers that the control document !!ZRLPRT.DAT of a\n"
    "         destination library lists, one line each: its name, its driver file and\n"
    "         its printer number (four hexadecimal digits), separated by tabs; the\n"
    "         default-driver record is left out. flib printers KORVEN.ZRL | grep -i laser\n"
    "\n"
    "LIB may name a single library file, or a library spread over volume files by its\n"
    "first volume (PRINTERA.SLB) or its name (PRINTER, as the installer is given it).\n"
    "The names of LIB, FILEs and DIR are matched without regard to case, and \\ or /\n"
    "separate directories; extract makes its files under the items' own names.\n"
    "\n"
    "Exit status: 0 done, 1 problems found or an operation failed, 2 bad arguments.\n";

// DRVSET_VERSION has to expand to a string literal, since it is joined to its neighbours at
// compile time.
const char kVersion[] = "flib " DRVSET_VERSION "\n";

// The attribute lets the compiler check the arguments against the format. Callers with a fixed
// message pass it through "%s", so that a percent sign in it would not be read as a conversion.
// The result is kExitUsage, which lets a command report and leave in one return statement.
int usage_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
int usage_error(const char* format, ...) {
  std::fprintf(stderr, "flib: ");
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, "\nTry 'flib --help'.\n");
  return kExitUsage;
}

bool ends_with_nocase(const std::string& s, const char* tail) {
  size_t n = std::strlen(tail);
  // Has to come first: with a tail longer than s the unsigned subtraction below would wrap round
  // and index far outside the string.
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (ascii_upper(s[s.size() - n + i]) != ascii_upper(tail[i])) return false;
  }
  return true;
}

// Directory part (with its separator) and file part, '\' and '/' both separating; a drive
// letter alone ("C:NAME") is a directory part too.
void split_path(const std::string& path, std::string* dir, std::string* file) {
  // However the path is cut, dir followed by file gives the original path back. Callers rely on
  // this when they put dir in front of a volume file name.
  size_t at = path.find_last_of("/\\");
  // Looked at only when there is no separator: C:NAME becomes "C:" and "NAME", while C:\DIR\NAME
  // has already been cut after its last backslash.
  if (at == std::string::npos && path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    at = 1;
  if (at == std::string::npos) {
    dir->clear();
    *file = path;
  } else {
    *dir = path.substr(0, at + 1);
    *file = path.substr(at + 1);
  }
}

// Replaces the contents of bytes with the whole file. On failure it returns false with a message
// in error; after a failed read bytes may hold the part that was read, so callers must not use it.
bool read_whole(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  FILE* f = pc::dos_open(path.c_str(), "rb");
  if (f == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  bytes->clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = pc::dos_read(f, buf, sizeof buf)) > 0) bytes->insert(bytes->end(), buf, buf + n);
  // Saved before the file is closed, because closing may change errno and the message would then
  // name the wrong cause.
  const int read_error = errno;
  // The read loop ends on a count of 0 both at the end of the file and on an error; only ferror
  // tells the two apart.
  bool ok = !std::ferror(f);
  pc::dos_close(f);
  if (!ok) *error = path + ": " + std::strerror(read_error != 0 ? read_error : EIO);
  return ok;
}

bool write_whole(const std::string& path, const uint8_t* data, size_t size, std::string* error) {
  FILE* f = pc::dos_open(path.c_str(), "wb");
  if (f == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  // An empty file is complete without any write, and the data pointer of an empty vector may be
  // null.
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // Buffered bytes may reach the disk only at the close, so a failure here counts as a failed
  // write even when fwrite reported success.
  if (pc::dos_close(f) != 0) ok = false;
  if (!ok) *error = path + ": write error";
  return ok;
}

// ---- a library on the host: one file or its volume files ---------------------------

struct HostLibrary {
  // In volume order, with a single entry for a library in one file.
  std::vector<std::string> paths;
  // Runs parallel to paths: sizes[i] is the byte count of paths[i], and together they add up to
  // the length of bytes.
  std::vector<uint64_t> sizes;
  std::vector<uint8_t> bytes;  // the logical byte stream
};

bool exists(const std::string& path) {
  return pc::dos_find(path.c_str(), nullptr);
}

// The volume files that follow a first volume named dir + volume_file_name(base, 'A').
std::vector<std::string> volume_paths(const std::string& dir, const std::string& base) {
  std::vector<std::string> paths;
  for (char letter = 'A'; letter < 'A' + kMaxVolumes; ++letter) {
    std::string p = dir + volume_file_name(base.c_str(), letter);
    // The first missing letter ends the set: with volumes A, B and D present, only A and B are
    // returned. When A itself is missing the result is empty, which find_library takes as not
    // found.
    if (!exists(p)) break;
    paths.push_back(p);
  }
  return paths;
}

// The base name whose letter-A volume file is this name, or "" when it is none.
std::string base_of_first_volume(const std::string& file) {
  // PRINTERA.SLB loses its last 5 characters and gives PRINTER. A remainder that is empty or still
  // holds a dot is not accepted as a base here.
  if (ends_with_nocase(file, "A.SLB")) {
    std::string base = file.substr(0, file.size() - 5);
    if (!base.empty() && base.find('.') == std::string::npos) return base;
  }
  // The form for other extensions, where the letter comes last: LIB.XA gives LIB.X. A name without
  // a dot, such as DATA, is refused, so that an ordinary name ending in A is not mistaken for a
  // volume.
  if (ends_with_nocase(file, "A")) {
    std::string base = file.substr(0, file.size() - 1);
    if (base.find('.') != std::string::npos) return base;
  }
  return "";
}

// Finds a library the way the installer looks for one, and for a first volume also the
// volumes after it.
bool find_library(const std::string& arg, std::vector<std::string>* paths) {
  // The order of the attempts matters: the file exactly as named, then the name with .SLB added,
  // then the volume files. A single file thus hides a set of volumes with the same base, which is
  // what the note at the end of cmd_create tells the user.
  std::string dir, file;
  split_path(arg, &dir, &file);
  if (file.empty()) return false;
  if (exists(arg)) {
    std::string base = base_of_first_volume(file);
    if (!base.empty()) {
      std::vector<std::string> v = volume_paths(dir, base);
      // One volume alone is no evidence of a spread library, since a single file may simply have a
      // name ending in A. It is then taken as the plain file that was named.
      if (v.size() > 1) {
        *paths = v;
        return true;
      }
    }
    *paths = {arg};
    return true;
  }
  std::vector<std::string> bases;
  if (file.find('.') == std::string::npos) {
    if (exists(arg + ".SLB")) {
      *paths = {arg + ".SLB"};
      return true;
    }
  } else if (ends_with_nocase(file, ".SLB")) {
    // PRINTER.SLB may be the name given to create with --volume-size, which writes PRINTERA.SLB
    // and so on. The base without the extension is therefore tried before the full name.
    bases.push_back(file.substr(0, file.size() - 4));
  }
  bases.push_back(file);
  for (const std::string& base : bases) {
    // A file part of just ".SLB" leaves an empty base, which can name no volume.
    if (base.empty()) continue;
    std::vector<std::string> v = volume_paths(dir, base);
    if (!v.empty()) {
      *paths = v;
      return true;
    }
  }
  return false;
}

// Expects a fresh HostLibrary: paths is replaced, but sizes and bytes are appended to. Failures
// are reported here on standard error, so callers only have to return their exit status.
bool load_library(const std::string& arg, HostLibrary* lib) {
  if (!find_library(arg, &lib->paths)) {
    std::fprintf(stderr, "flib: %s: no such library\n", arg.c_str());
    return false;
  }
  for (const std::string& p : lib->paths) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_whole(p, &bytes, &error)) {
      std::fprintf(stderr, "flib: %s\n", error.c_str());
      return false;
    }
    lib->sizes.push_back(bytes.size());
    // Volumes are joined in letter order into one stream, so the offsets in the index can be used
    // directly on bytes, even for an item whose data runs over the end of a volume.
    lib->bytes.insert(lib->bytes.end(), bytes.begin(), bytes.end());
  }
  return true;
}

// What a file that does not begin with a library header is, when it can be told: a volume
// after the first of a library spread over volumes holds only data.
std::string headerless_file(const std::string& arg, const HostLibrary& lib) {
  std::string dir, file;
  split_path(lib.paths[0], &dir, &file);
  std::string base;
  char letter = 0;
  // The only dot must stand 4 characters before the end, with at least one character before the
  // volume letter. PRINTERB.SLB has 12 characters and its dot at 8, which gives the base PRINTER
  // and the letter B.
  if (ends_with_nocase(file, ".SLB") && file.size() > 5 && file.find('.') == file.size() - 4) {
    base = file.substr(0, file.size() - 5);
    letter = file[file.size() - 5];
  } else if (file.size() > 1 && file.find('.') != std::string::npos &&
             file.find('.') < file.size() - 2) {
    // The other form, with at least two characters after the dot: LIB.XB gives the base LIB.X and
    // the letter B. LIB.X is too short for this and leaves letter at 0.
    base = file.substr(0, file.size() - 1);
    letter = file.back();
  }
  letter = ascii_upper(letter);
  for (char& c : base) c = ascii_upper(c);  // spelled as the installer spells the names
  // A name that merely ends in a letter proves nothing, so a first volume must really exist beside
  // it before this is called a later one. The letter A is left out, because that file is the one
  // that should have had the header.
  if (letter > 'A' && letter < 'A' + kMaxVolumes && !base.empty() &&
      exists(dir + volume_file_name(base.c_str(), 'A'))) {
    std::string first = dir + volume_file_name(base.c_str(), 'A');
    // The letter is turned into a count from 1, so B is volume 2.
    return arg + ": no library header: this is volume " + std::to_string(letter - 'A' + 1) +
           " of the library " + dir + base + ", whose header and index are on its first volume; " +
           "name the library (" + dir + base + ") or its first volume (" + first + ")";
  }
  return arg + ": no library header (a library begins with the bytes 0B CD AB): not a driver " +
         "library, nor the first volume of one";
}

// A library header is there when its signature is, or both its format bytes are; a file
// with none of them is no library, and its bytes read as an index are noise.
bool has_library_header(const HostLibrary& lib) {
  const std::vector<uint8_t>& b = lib.bytes;
  // Too short to decode, so it is let through here and the parser or the checker can name the
  // short header as the problem.
  if (b.size() < static_cast<size_t>(kFlibHeaderSize)) return true;  // the short header says it
  flib_header h = header_decode(b.data());
  // Either sign is enough, so a library whose signature alone is damaged still gets as far as the
  // index and can be listed or checked.
  return h.signature == kFlibSignature ||
         (h.format_byte == kFlibFormatByte && h.format_byte2 == kFlibFormatByte2);
}

// ---- create ------------------------------------------------------------------------

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// FILE or FILE:TRAILER, the trailer being exactly 10 hexadecimal digits.
bool split_trailer(const std::string& arg, std::string* file, uint8_t trailer[kItemTrailerSize]) {
  std::memset(trailer, 0, kItemTrailerSize);
  size_t colon = arg.rfind(':');
  // Exactly 10 characters have to follow the last colon. PRINTER.GPD:0102030405 qualifies;
  // C:PRINTER.GPD has 11 after its colon and stays a file name with a drive letter. Text that does
  // not fit is not an error but part of the name.
  if (colon == std::string::npos || arg.size() - colon - 1 != 2 * kItemTrailerSize) {
    *file = arg;
    return true;
  }
  for (int i = 0; i < kItemTrailerSize; ++i) {
    int hi = hex_value(arg[colon + 1 + 2 * i]), lo = hex_value(arg[colon + 2 + 2 * i]);
    if (hi < 0 || lo < 0) {
      *file = arg;
      return true;
    }
    // Two digits make one byte, the high half first: 0102030405 gives the bytes 1, 2, 3, 4 and 5.
    trailer[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  *file = arg.substr(0, colon);
  return true;
}

bool parse_size(const char* text, uint64_t* value) {
  // strtoull would return 0 for an empty text without reporting an error.
  if (*text == 0) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  // errno, cleared above, shows a number too large for the type; a character left at end rejects
  // sizes such as 64K. strtoull accepts a minus sign and wraps the value, hence the test of the
  // first character.
  if (errno != 0 || *end != 0 || text[0] == '-') return false;
  *value = v;
  return true;
}

// Removes volume files left from an earlier, longer library of the same name, which a
// reader would otherwise take for part of this one.
void remove_stale_volumes(const std::string& dir, const std::string& base, char from) {
  for (char letter = from; letter < 'A' + kMaxVolumes; ++letter) {
    std::string p = dir + volume_file_name(base.c_str(), letter);
    // Stops at the first gap, just as volume_paths does when reading, so whatever lies beyond the
    // gap would not be joined to the library either.
    if (!exists(p)) break;
    if (pc::dos_remove(p.c_str())) std::fprintf(stderr, "flib: removed stale %s\n", p.c_str());
  }
}

// Works in two stages: every input is checked and read into memory and the whole image is built,
// and only then is output written. A bad name or an unreadable input therefore leaves an existing
// library as it was.
int cmd_create(const std::vector<std::string>& args) {
  // 0 stands for a library in one file, which is why a size of 0 from the user is refused below.
  uint64_t volume_size = 0;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--volume-size") {
      if (i + 1 >= args.size()) return usage_error("%s needs a size in bytes", a.c_str());
      if (!parse_size(args[i + 1].c_str(), &volume_size) || volume_size == 0)
        return usage_error("bad volume size: %s", args[i + 1].c_str());
      ++i;
    } else if (a.rfind("--", 0) == 0) {
      return usage_error("unknown option for create: %s", a.c_str());
    } else {
      rest.push_back(a);
    }
  }
  // Only the library name is required; with no files after it, a library without items is made.
  if (rest.empty()) return usage_error("%s", "create needs a library name and files");
  // The extra one is the library name in rest[0].
  if (rest.size() > static_cast<size_t>(kMaxIndexItems) + 1)
    return usage_error("a library holds at most %d files", kMaxIndexItems);
  std::string lib = rest[0];
  std::vector<LibraryMember> members;
  // Counted in 64 bits, so that a sum above the 4 GB limit is seen below instead of wrapping
  // round.
  uint64_t total = kFlibHeaderSize;
  for (size_t i = 1; i < rest.size(); ++i) {
    LibraryMember m;
    std::string file;
    split_trailer(rest[i], &file, m.trailer);
    std::string dir, base;
    split_path(file, &dir, &base);
    // Done before the duplicate test, so a.gpd and A.GPD count as the same name.
    for (char& c : base) c = ascii_upper(c);
    if (base.empty()) return usage_error("not a file: %s", file.c_str());
    // A name that extract would refuse to unpack is refused here, before it is stored.
    if (const char* problem = member_name_problem(base))
      return usage_error("%s: not a name an item can have: it %s", printable_name(base).c_str(),
                         problem);
    if (base.size() > static_cast<size_t>(kItemNameSize))
      return usage_error("%s: an item name has at most 12 characters", base.c_str());
    for (const LibraryMember& other : members)
      if (other.name == base) return usage_error("%s: the name is given twice", base.c_str());
    std::string error;
    if (!read_whole(file, &m.data, &error)) {
      std::fprintf(stderr, "flib: %s\n", error.c_str());
      return kExitProblems;
    }
    m.name = base;
    // The size has to be added before the move below, after which m.data can no longer be relied
    // on.
    total += kIndexItemSize + m.data.size();
    members.push_back(std::move(m));
  }
  if (total > 0xFFFFFFFFull) return usage_error("%s", "the library would exceed 4 GB");
  std::vector<uint8_t> image = library_image(members);

  std::string error;
  if (volume_size == 0) {
    if (!write_whole(lib, image.data(), image.size(), &error)) {
      std::fprintf(stderr, "flib: %s\n", error.c_str());
      return kExitProblems;
    }
    return kExitOk;
  }
  // Header and index are contiguous at the start of the image, so a volume size of at least this
  // many bytes keeps them on volume A.
  uint64_t head = kFlibHeaderSize + members.size() * kIndexItemSize;
  if (volume_size < head) {
    std::fprintf(stderr,
                 "flib: the header and index take %llu bytes and must fit on the first "
                 "volume; the volume size is %llu\n",
                 static_cast<unsigned long long>(head),
                 static_cast<unsigned long long>(volume_size));
    return kExitUsage;
  }
  // Rounds up: an image of 250000 bytes with volumes of 100000 gives 349999 / 100000, which is 3.
  uint64_t count = (image.size() + volume_size - 1) / volume_size;
  if (count > static_cast<uint64_t>(kMaxVolumes)) {
    std::fprintf(stderr, "flib: %llu volumes needed; at most %d (A to Z)\n",
                 static_cast<unsigned long long>(count), kMaxVolumes);
    return kExitUsage;
  }
  std::string dir, base;
  split_path(lib, &dir, &base);
  // The extension is put back by volume_file_name after the letter, so it must not be part of the
  // base.
  if (ends_with_nocase(base, ".SLB")) base.resize(base.size() - 4);
  if (base.empty()) return usage_error("not a library name: %s", lib.c_str());
  for (uint64_t v = 0; v < count; ++v) {
    char letter = static_cast<char>('A' + v);
    std::string path = dir + volume_file_name(base.c_str(), letter);
    size_t from = static_cast<size_t>(v * volume_size);
    // Full volumes take volume_size bytes and the last one the rest: with 250000 bytes in volumes
    // of 100000, the third starts at 200000 and holds 50000.
    size_t n = std::min(static_cast<size_t>(volume_size), image.size() - from);
    if (!write_whole(path, image.data() + from, n, &error)) {
      std::fprintf(stderr, "flib: %s\n", error.c_str());
      return kExitProblems;
    }
  }
  // Starts at the first letter not just written, and runs only after every volume was written
  // successfully. With 26 volumes the start is already past Z and nothing is removed.
  remove_stale_volumes(dir, base, static_cast<char>('A' + count));
  // The name find_library would try before any volume: PRINTER.SLB for the base PRINTER, or LIB.X
  // itself for LIB.X. The file is left alone and the exit status stays 0.
  std::string single = dir + base + (base.find('.') == std::string::npos ? ".SLB" : "");
  if (exists(single))
    std::fprintf(stderr, "flib: note: %s exists and is found before the volumes\n", single.c_str());
  return kExitOk;
}

// Loads the library (its volumes too) for a command that reads it as a library: false,
// said on standard error, when it cannot be read or is no library (a later volume alone).
bool load_library_file(const std::string& path, HostLibrary* lib) {
  if (!load_library(path, lib)) return false;
  if (has_library_header(*lib)) return true;
  std::fprintf(stderr, "flib: %s\n", headerless_file(path, *lib).c_str());
  return false;
}

// ---- list, extract, check ----------------------------------------------------------

int cmd_list(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage_error("%s", "list needs one library");
  HostLibrary lib;
  if (!load_library_file(args[0], &lib)) return kExitProblems;
  flib_header header;
  std::vector<index_item> items;
  // Items may be filled in even when the status is not kOk. Those are listed first, and the
  // problem follows on standard error with the number that could be read.
  IndexStatus status = index_parse(lib.bytes.data(), lib.bytes.size(), &header, &items);
  for (const index_item& item : items) {
    // Two digits per byte and a final NUL. Each snprintf writes 3 characters, and the NUL of one
    // step is overwritten by the digits of the next.
    char trailer[2 * kItemTrailerSize + 1];
    for (int i = 0; i < kItemTrailerSize; ++i)
      std::snprintf(trailer + 2 * i, 3, "%02X", item.trailer[i]);
    std::printf("%-12s %10u %10u %s\n", printable_name(item_name(item)).c_str(), item.data_offset,
                item.data_length, trailer);
  }
  if (status != IndexStatus::kOk) {
    std::fprintf(stderr, "flib: %s: %s; %zu of %u items listed\n", args[0].c_str(),
                 index_status_text(status), items.size(), header.item_count);
    return kExitProblems;
  }
  return kExitOk;
}

// Writes a member as a new file of the directory. Replacing, it goes to a temporary file
// first, renamed over whatever holds the name, so a link there is replaced, never followed.
bool write_member(pc::HostDir& out, const std::string& name, const uint8_t* data, size_t size,
                  bool replace, const std::string& shown, std::string* error) {
  std::string temp;
  // Without replace, create_new refuses a name that is already there and reports EEXIST, so no
  // separate test for existence is needed.
  FILE* f = replace ? out.create_temporary(&temp, 0666) : out.create_new(name, 0666);
  if (f == nullptr) {
    if (!replace && errno == EEXIST) {
      *error = shown + ": exists; not replaced (--force replaces it)";
    } else {
      *error = shown + ": " + std::strerror(errno);
    }
    return false;
  }
  // The file to clean up after a failure: the temporary one when replacing, otherwise the new file
  // itself. An old file under the item's name is thus not removed by a failed write.
  const std::string& made = replace ? temp : name;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // The old file is replaced only by a new one that is whole on the disk.
  if (ok && replace) ok = pc::dos_sync(f);
  // Closed whatever happened before, and before the rename, so that a late write error still keeps
  // the old file in place.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    *error = shown + ": write error";
    out.remove(made);
    return false;
  }
  if (replace && !out.replace(temp, name)) {
    *error = shown + ": cannot be replaced: " + std::strerror(errno);
    out.remove(temp);
    return false;
  }
  return true;
}

// Trouble with one item does not stop the others: it is reported, result becomes kExitProblems,
// and the loop goes on. Only bad arguments, an unreadable library or an unusable directory end the
// command early.
int cmd_extract(const std::vector<std::string>& all_args) {
  bool force = false;
  std::vector<std::string> args;
  for (const std::string& a : all_args) {
    if (a == "--force") {
      force = true;
    } else if (a.rfind("--", 0) == 0) {
      return usage_error("unknown option for extract: %s", a.c_str());
    } else {
      args.push_back(a);
    }
  }
  if (args.size() < 2) return usage_error("%s", "extract needs a library and a directory");
  HostLibrary lib;
  if (!load_library_file(args[0], &lib)) return kExitProblems;
  flib_header header;
  std::vector<index_item> items;
  IndexStatus status = index_parse(lib.bytes.data(), lib.bytes.size(), &header, &items);
  int result = kExitOk;
  // A damaged index does not end the command; the items that could be parsed are still unpacked.
  if (status != IndexStatus::kOk) {
    std::fprintf(stderr, "flib: %s: %s\n", args[0].c_str(), index_status_text(status));
    result = kExitProblems;
  }
  NameLookup lookup;
  lookup.build(items);
  std::vector<size_t> chosen;
  if (args.size() == 2) {
    for (size_t i = 0; i < items.size(); ++i) {
      // Names that differ only in case among them: the installer's lookups reach the
      // first alone, so only the first is unpacked.
      if (lookup.find(items[i].name) != static_cast<int>(i)) {
        std::fprintf(stderr, "flib: item %zu (%s) has the name of an earlier item; skipped\n", i,
                     printable_name(item_name(items[i])).c_str());
        result = kExitProblems;
        continue;
      }
      chosen.push_back(i);
    }
  } else {
    for (size_t a = 2; a < args.size(); ++a) {
      int at = lookup.find(args[a].c_str());
      // An argument longer than an item name can be is refused whatever the lookup answers.
      if (at < 0 || args[a].size() > static_cast<size_t>(kItemNameSize)) {
        std::fprintf(stderr, "flib: %s: not in the library\n", args[a].c_str());
        result = kExitProblems;
        continue;
      }
      // One item named twice (in two spellings) is unpacked once.
      if (std::find(chosen.begin(), chosen.end(), static_cast<size_t>(at)) == chosen.end())
        chosen.push_back(static_cast<size_t>(at));
    }
  }
  std::string dir = args[1];
  const std::string host_dir = pc::dos_to_host(dir.c_str());
  std::error_code ec;
  // The error code is ignored on purpose of the next step: opening the directory decides whether
  // it can be used, and gives the error that is shown.
  std::filesystem::create_directories(host_dir, ec);
  pc::HostDir out;
  if (host_dir.empty() || !out.open(host_dir)) {
    std::fprintf(stderr, "flib: %s: %s\n", dir.c_str(),
                 host_dir.empty() ? "no such directory" : std::strerror(errno));
    return kExitProblems;
  }
  // From here on dir only serves messages; the files themselves are made through out, by bare item
  // name.
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  for (size_t i : chosen) {
    const index_item& item = items[i];
    std::string name = item_name(item);
    // The name comes from the library file and is checked before it is used as a file name;
    // --force does not lift this.
    if (const char* problem = member_name_problem(name)) {
      std::fprintf(stderr,
                   "flib: item %zu (%s): not a name a file in %s can have: it %s; skipped\n", i,
                   printable_name(name).c_str(), args[1].c_str(), problem);
      result = kExitProblems;
      continue;
    }
    // One operand is widened to 64 bits first. In 32 bits an offset of 0xFFFFFFF0 and a length of
    // 0x20 would add up to 0x10 and pass the test.
    if (static_cast<uint64_t>(item.data_offset) + item.data_length > lib.bytes.size()) {
      std::fprintf(stderr,
                   "flib: %s: data at offset %u, length %u, lies outside the library "
                   "(%zu bytes); skipped\n",
                   name.c_str(), item.data_offset, item.data_length, lib.bytes.size());
      result = kExitProblems;
      continue;
    }
    std::string error;
    if (!write_member(out, name, lib.bytes.data() + item.data_offset, item.data_length, force,
                      dir + printable_name(name), &error)) {
      std::fprintf(stderr, "flib: %s\n", error.c_str());
      result = kExitProblems;
    }
  }
  return result;
}

int cmd_check(const std::vector<std::string>& args) {
  CheckOptions options;
  std::vector<std::string> rest;
  for (const std::string& a : args) {
    if (a == "--destination") {
      options.destination = true;
    } else if (a.rfind("--", 0) == 0) {
      return usage_error("unknown option for check: %s", a.c_str());
    } else {
      rest.push_back(a);
    }
  }
  if (rest.size() != 1) return usage_error("%s", "check needs one library");
  HostLibrary lib;
  if (!load_library(rest[0], &lib)) return kExitProblems;
  // The same test as in load_library_file, but the message goes to standard output, because for
  // this command it is a finding like the others.
  if (!has_library_header(lib)) {
    std::printf("%s\n", headerless_file(rest[0], lib).c_str());
    return kExitProblems;
  }
  // Tests the name of the file that was found, which may differ from the argument, as find_library
  // can add an extension.
  if (ends_with_nocase(lib.paths[0], ".ZRL")) options.destination = true;
  if (lib.paths.size() > 1) options.volume_sizes = lib.sizes;
  std::vector<std::string> notes;
  std::vector<std::string> problems =
      library_check(lib.bytes.data(), lib.bytes.size(), options, &notes);
  for (const std::string& p : problems) std::printf("%s: %s\n", rest[0].c_str(), p.c_str());
  for (const std::string& n : notes) std::printf("%s: note: %s\n", rest[0].c_str(), n.c_str());
  // Notes alone do not count as problems and leave the exit status at 0.
  if (!problems.empty()) return kExitProblems;
  flib_header header;
  std::vector<index_item> items;
  // Parsed again only to have the number of items for the summary line.
  index_parse(lib.bytes.data(), lib.bytes.size(), &header, &items);
  std::printf("%s: %zu items, %zu volume%s, no problems found\n", rest[0].c_str(), items.size(),
              lib.paths.size(), lib.paths.size() == 1 ? "" : "s");
  return kExitOk;
}

// The control document read back as the installer reads it when it finds the printers of
// an existing library: lines up to LF (a CR before it dropped), until the end mark, a NUL
// or a line without its LF; the name the first 20 bytes and the driver file the next 12,
// each without its trailing blanks, then the four digits of the printer number.
int cmd_printers(const std::vector<std::string>& args) {
  if (args.size() != 1) return usage_error("%s", "printers needs one library");
  HostLibrary lib;
  if (!load_library_file(args[0], &lib)) return kExitProblems;
  flib_header header;
  std::vector<index_item> items;
  index_parse(lib.bytes.data(), lib.bytes.size(), &header, &items);
  NameLookup lookup;
  lookup.build(items);
  int at = lookup.find(kControlDocumentName);
  if (at < 0) {
    std::fprintf(stderr, "flib: %s: holds no control document %s: not a destination library\n",
                 args[0].c_str(), kControlDocumentName);
    return kExitProblems;
  }
  const index_item& item = items[static_cast<size_t>(at)];
  if (static_cast<uint64_t>(item.data_offset) + item.data_length > lib.bytes.size()) {
    std::fprintf(stderr, "flib: %s: the control document lies outside the library\n",
                 args[0].c_str());
    return kExitProblems;
  }
  // The document is not ended by a NUL, so each access below has to stay under size.
  const char* doc = reinterpret_cast<const char*>(lib.bytes.data()) + item.data_offset;
  const size_t size = item.data_length;
  // A field cut where the line ends, at a NUL, and without its trailing blanks; shown in
  // the user's encoding as the pick lists show it, a tab or control byte never raw.
  auto field = [](const char* line, size_t length, size_t from, size_t width) {
    std::string f;
    // A line too short for a field gives a shorter or empty one: in a line of 25 characters the
    // driver field is bytes 20 to 24.
    for (size_t i = from; i < from + width && i < length && line[i] != 0; ++i) f += line[i];
    while (!f.empty() && f.back() == ' ') f.pop_back();
    return pc::cp437_text_for_user(f);
  };
  // The end mark 0x1A (Ctrl-Z) and a NUL end the document only where a line would begin. A NUL
  // inside a line merely cuts the field it falls in.
  for (size_t pos = 0; pos < size && doc[pos] != 0x1A && doc[pos] != 0;) {
    const void* lf = std::memchr(doc + pos, '\n', size - pos);
    if (lf == nullptr) break;
    const size_t end = static_cast<size_t>(static_cast<const char*>(lf) - doc);
    const char* line = doc + pos;
    size_t length = end - pos;
    if (length > 0 && line[length - 1] == '\r') --length;
    // Moved on before the record is looked at, so the continue below cannot read the same line
    // again. It counts from the LF, not from length, which may have lost its CR.
    pos = end + 1;
    std::string driver = field(line, length, kNameField, kDriverField);
    std::string upper = driver;
    for (char& c : upper) c = ascii_upper(c);
    // Compares only the beginning, without regard to case, so a driver field that has more text
    // after the default file name is left out too.
    if (upper.rfind(kDefaultDriverFile, 0) == 0) continue;
    std::printf("%s\t%s\t%s\n", field(line, length, 0, kNameField).c_str(), driver.c_str(),
                field(line, length, kNameField + kDriverField, kNumberField).c_str());
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    // Called without arguments the help is an error message, on standard error with status 2; when
    // asked for, it goes to standard output with status 0.
    std::fputs(kHelp, stderr);
    return kExitUsage;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  // Looked for in every argument before a command starts, so create --help writes nothing, and an
  // unknown command with --help also gets the help.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return kExitOk;
    }
  }
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (command == "--version") {
    std::fputs(kVersion, stdout);
    return kExitOk;
  }
  if (command == "create") return cmd_create(args);
  if (command == "list") return cmd_list(args);
  if (command == "extract") return cmd_extract(args);
  if (command == "check") return cmd_check(args);
  if (command == "printers") return cmd_printers(args);
  return usage_error("unknown command: %s", command.c_str());
}
