// String, file-name, file-copy and disk utilities.
#pragma once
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
const char* txt_take_quoted(char* out, const char* text, int max);
char* txt_trim_right(char* text);
void txt_detab(char* text);
void txt_end_at_eol(char* text);
// 64-bit: today's disks hold more than 2 GB free.
char* txt_commas(char* out, int64_t value);
void name_split_ext(char* name_out, char* ext_out, const char* file_name);
char* name_default_ext(char* file_name, const char* ext);  // file_name has room for ext
uint16_t path_parse(const char* path, char* drive, char* dir, char* name, char* ext, int keep);
int64_t disk_free(int drive);
int64_t file_copy(const char* source, const char* dest, int mode);
int16_t file_compare(const char* first, const char* second);

// Upper-case ASCII letters in place (names from the command line and control files).
char* txt_upper(char* text);
// Copy at most size - 1 bytes and terminate; returns true when the whole text fit.
bool txt_copy(char* out, const char* text, int size);
