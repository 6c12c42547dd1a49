// SPDX-License-Identifier: Apache-2.0
// What the disk says of files and drives: times, free space, the current directory.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace pc {

// Modification time of a file (seconds since the epoch); set it.
bool dos_get_time(const char* dos_name, int64_t* mtime);
bool dos_set_time(FILE* f, int64_t mtime);

// Free bytes on the file system that holds the path (its drive's directory, or the
// directory the host path names or lies in); -1 when unknown.
int64_t dos_free_space(const char* dos_name);
// Free bytes on the file system of an open stream's file; -1 when unknown.
int64_t dos_free_space_of(FILE* f);
// Free bytes of a drive: 0 = A: ... 25 = Z:, -1 the current directory; -1 when unmapped.
int64_t dos_drive_free(int drive_number);

// Current directory as a DOS path: the drive whose host directory holds it and the rest
// with backslashes ("C:\KORVEN\"), or the host path when no drive holds it.
std::string dos_current_dir();

}  // namespace pc
