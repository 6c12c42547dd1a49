// SPDX-License-Identifier: Apache-2.0
// DOS file names over the host file system.
//
// Both '\' and '/' separate. "X:" names the host directory that DRVSET_DRIVES maps it to
// (for example "A=/media/floppy;C=/srv/korven"); a path without a drive is a host path.
// Every component is matched case-insensitively against the directory on disk (an exact
// match first), since the program upper-cases every name. A file that is created gets the
// name as given unless an entry matching it case-insensitively exists.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

// Host path for a DOS name; "" when the drive letter is not mapped, the result would be
// longer than the host accepts, or a directory on the way cannot be read: errno then says
// which (ENOENT, ENAMETOOLONG, or the host's error).
std::string dos_to_host(const char* dos_name);

// Find first: true when the file exists (a regular file); size in bytes.
bool dos_find(const char* dos_name, int64_t* size);
// The same, telling a name that is not there from one that cannot be looked at.
enum class Look {
  kFile,
  kNothing,  // no such file (nor the directory it would be in)
  kNotFile,  // a directory or the like has the name (errno EISDIR for a directory)
  kFailed,   // errno tells why (an I/O error, a directory that cannot be read)
};
Look dos_look(const char* dos_name, int64_t* size);
// True when the name reaches a directory (a link to one included).
bool dos_is_directory(const char* dos_name);

// For the rest of pc/, which places files by these names.
//
// The longest host path taken (PATH_MAX counts the terminating zero).
constexpr size_t kMaxHostPath = PATH_MAX - 1;
// The host directory a drive letter maps to (0 = A: ... 25 = Z:), "" when unmapped.
const std::string& dos_drive_dir(int index);
// A host path of a directory and a name in it.
std::string host_join(const std::string& dir, const std::string& name);
// The host directory that holds a DOS name, and the name's last component. The directory
// part is as the DOS name gives it: up to the last separator, or the drive alone; none is
// the current directory. False (errno set) when there is no last component to place or
// the drive is not mapped.
bool dos_split_host(const char* dos_name, std::string* dir, std::string* name);

}  // namespace pc
