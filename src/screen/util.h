// SPDX-License-Identifier: Apache-2.0
// String, file-name, file-copy and disk utilities.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint16_t kPathWildcard = 0x01;
constexpr uint16_t kPathExt = 0x02;
constexpr uint16_t kPathName = 0x04;
constexpr uint16_t kPathDir = 0x08;
constexpr uint16_t kPathDrive = 0x10;
constexpr uint16_t kPathInvalid = 0x80;

char* txt_skip_blanks(char* text);
char* txt_skip_digits(char* text);
const char* txt_skip_blanks(const char* text);
const char* txt_skip_digits(const char* text);
// A quoted value (single or double quotes) after blanks, at most max - 1 characters of it,
// into out. Returns the position after it, or text itself when no quote opens one.
const char* txt_take_quoted(char* out, const char* text, int max);
// Bytes that txt_take_quoted_padded may read after the NUL that ends its text.
constexpr size_t kTxtReadPadding = 16;
// txt_take_quoted for a text followed, after its NUL, by kTxtReadPadding readable bytes:
// it looks through the value sixteen bytes a step, and may write any of out's max bytes
// after the value's terminator. length is set to the characters copied.
const char* txt_take_quoted_padded(char* out, const char* text, int max, size_t* length);
// A decimal number as strtol reads it in the C locale (white space, an optional sign, the
// digits; a value beyond a long is its limit), kept in 16 bits. Returns the position after
// the digits, or text itself when there are none (and the value is 0).
const char* txt_take_number(const char* text, int16_t* value);
char* txt_trim_right(char* text);
void txt_detab(char* text);
void txt_end_at_eol(char* text);
// The value with commas between groups of three digits, cut to the size bytes of out.
// 64-bit: today's disks hold more than 2 GB free.
char* txt_commas(char* out, int size, int64_t value);
void name_split_ext(char* name_out, char* ext_out, const char* file_name);
// Appends ext to a name without a point; file_name, a buffer of size bytes, is returned. A
// name that has no room for ext stays as it is and the result is null.
char* name_default_ext(char* file_name, int size, const char* ext);

// The parts of a DOS path, each a field that holds the longest part a DOS path has.
struct PathParts {
  char drive[3] = "";
  char dir[80] = "";
  char name[13] = "";
  char ext[13] = "";
};
// Splits path into parts (which may be null: the flags only). keep 1 leaves the parts the
// path does not give as they were; 0 empties them first.
uint16_t path_parse(const char* path, PathParts* parts, int keep);
int64_t disk_free(int drive);
int64_t file_copy(const char* source, const char* dest, int mode);
int16_t file_compare(const char* first, const char* second);

// Upper-case ASCII letters in place (names from the command line and control files).
char* txt_upper(char* text);
// Copy at most size - 1 bytes and terminate; returns true when the whole text fit.
bool txt_copy(char* out, const char* text, int size);
