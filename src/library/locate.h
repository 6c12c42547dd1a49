// SPDX-License-Identifier: Apache-2.0
// Finding the source library in the source path at start-up: one file, or lettered volume
// files of which the first carries the letter A, asking for the diskette until it is there.
#pragma once
#include <cstdint>

// Fills volume 1's record with the file found and makes it the mounted volume; srclib_found
// then holds its path, which the caller opens. ESC at the disk prompt ends the run with 3.
int locate(const char* srcpath, const char* library_name);

// A library path longer than its field: named as not found, and the run ends with 4.
[[noreturn]] void library_path_too_long(const char* path);

// Whether a source library or volume file is at path (its size then in *size); false when
// nothing is there. A name that cannot be looked at, or that is a directory, ends the run
// with 4, naming the host's reason.
bool source_file_found(const char* path, int64_t* size);
