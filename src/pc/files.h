// SPDX-License-Identifier: Apache-2.0
// Files as a whole, by their DOS names: removed, renamed, linked, made exclusively or
// without a name, put on the disk; and the descriptor-level reads and writes of bulk copies.
#pragma once
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct stat;

namespace pc {

// For the rest of pc/: whether two looks at a file (stat, lstat, fstat) saw the same one.
bool same_file(const struct stat& a, const struct stat& b);

bool dos_remove(const char* dos_name);
bool dos_rename(const char* from_dos, const char* to_dos);
// Rename that replaces an existing destination in one step, so a reader sees either the
// old file or the new one, never neither.
bool dos_replace(const char* from_dos, const char* to_dos);
// A second name for a file (a hard link); fails when the new name exists (EEXIST).
bool dos_link(const char* from_dos, const char* to_dos);
// Whether a failed dos_link says only that the file system keeps no second names.
bool dos_links_unsupported(int error);
// Has the host put the directory that holds dos_name on the disk, so that renames and
// removals in it survive a power cut; false on failure (errno says why).
bool dos_sync_directory(const char* dos_name);

// A new file, opened for writing (and reading, when asked) without text translation. Fails
// when any entry of that name exists, a symbolic link included, so a name in a shared
// directory cannot be turned against another file; errno is then EEXIST. permissions as
// open(2) takes them, before the umask.
FILE* dos_create_exclusive(const char* dos_name, unsigned permissions, bool readable = false);
// Flushes the stream and has the host put its bytes on the disk; false on any failure.
bool dos_sync(FILE* f);

// Files that no other run can open, replace or block, as they have no name while they are
// written. Both go in the directory that holds dos_name (its last component only places
// them) and are opened for reading and writing without text translation; nullptr when the
// file cannot be had (errno says why).
//
// A file for this run alone, readable by its user only: it never has a name, so it goes
// when its last stream closes, however the run ends. On a file system that keeps no
// unnamed files it is created exclusively under a name unique to the run beside dos_name
// (dos_name and a suffix) and that name is removed at once.
FILE* dos_create_scratch(const char* dos_name);
// A file that is to take the name dos_name once complete (dos_link_unnamed), created with
// permissions as open(2) takes them, before the umask. *unnamed tells how it was had: true,
// it has no name yet; false, the file system keeps no unnamed files (or they could not be
// named later), and the file was created exclusively under dos_name itself, as
// dos_create_exclusive does (errno EEXIST when something is there).
FILE* dos_create_unnamed(const char* dos_name, unsigned permissions, bool* unnamed);
// Gives a file that dos_create_unnamed made unnamed the name dos_name; false when it cannot
// (errno EEXIST: something has that name already, and is left as it is).
bool dos_link_unnamed(FILE* f, const char* dos_name);
// Removes a plain file or a symbolic link (never what the link leads to) at the name;
// anything else there (a directory, a device, a pipe) stays.
enum class PlainRemoved {
  kNothingThere,
  kRemoved,
  kNotPlain,  // left as it is
  kFailed,    // errno tells why
};
PlainRemoved dos_remove_plain(const char* dos_name);

// What makes two names the same file: every spelling, case and link that reaches a file
// gives the file's one device and inode.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};
// The file an open stream of this layer reads or writes; false when the host cannot say.
bool dos_file_id(FILE* f, FileId* id);

// Descriptor-level calls for bulk copies, beside the stream's own buffering: the stream
// keeps its buffer and its position, so these suit a stream that is read only through them
// or whose buffer holds nothing unwritten.
//
// Whether the stream reads and writes the file's bytes as they are (binary mode), so that
// the calls below apply to it.
bool dos_is_binary(FILE* f);
// Reads up to n bytes at the file offset, without moving the stream; the count read (short
// only at the end of the file), -1 on an error or for a text-mode stream.
int64_t dos_pread(FILE* f, void* buf, size_t n, int64_t offset);
// Writes the bytes where the file stands, after anything the stream holds; the count
// written, fewer only on a failure (errno says which).
size_t dos_write(FILE* f, const void* buf, size_t n);
// The file's size as it is now; -1 when unknown or for a text-mode stream.
int64_t dos_size(FILE* f);
// Has the file system set aside room for the file's first `bytes` bytes, its size left as
// it is, so that writing them allocates nothing more; a host that cannot leaves it to the
// writes.
void dos_reserve(FILE* f, int64_t bytes);
// Has the host start putting the range on the disk, without waiting for it, so that a
// later sync waits for less.
void dos_start_writeback(FILE* f, int64_t offset, int64_t n);
// A stream of its own on the file f reads (its descriptor duplicated), for reads at
// offsets that must go on when f is closed; null on failure.
FILE* dos_share(FILE* f);
// Copies n bytes at from_offset of `from` to to_offset of `to`, neither stream moved
// (each must hold nothing unwritten): by the host (copy_file_range) where it can, else
// through a buffer. false on a failure, or when `from` ends first (errno says why).
bool dos_copy_range(FILE* from, int64_t from_offset, FILE* to, int64_t to_offset, int64_t n);

}  // namespace pc
