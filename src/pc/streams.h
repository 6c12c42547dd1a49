// SPDX-License-Identifier: Apache-2.0
// Streams over DOS names, in binary mode or in text mode (CR LF lines ending at Ctrl-Z),
// and the record of every stream opened here, which the exit routine closes.
#pragma once
#include <cstddef>
#include <cstdio>

namespace pc {

// fopen over a DOS name. mode as fopen's; 'b' binary, else text mode: reading turns CR LF
// into LF and stops at Ctrl-Z; writing turns LF into CR LF. nullptr on failure.
// The stream is a normal FILE*; close it with dos_close.
FILE* dos_open(const char* dos_name, const char* mode);
// The same for reading in binary mode a file that is only looked at, such as an installed
// library being compared: its access time stays as it was where the host allows that (the
// file's owner may ask so).
FILE* dos_open_unseen(const char* dos_name);
// fread that asks again when a signal interrupts the read; fewer than n only at the end
// of the file or on an error (ferror, errno), as fread.
size_t dos_read(FILE* f, void* buf, size_t n);
// Closes a stream opened here and forgets it; fclose's result (EOF for null).
int dos_close(FILE* f);
// Hands a binary stream of ours to the caller, who closes it with fclose (on a thread of its
// own, say): the exit routine no longer does. Null, with f as it was, for any other.
FILE* dos_untracked(FILE* f);

// Gives a text stream opened for reading the buffer its read-ahead is kept in (size bytes,
// which must outlive the stream); false when f is no such stream, the buffer is shorter
// than two bytes (a CR and the byte after it) or the bytes already read ahead do not fit.
bool dos_read_ahead(FILE* f, char* buffer, size_t size);
// Reads one line of a text stream opened for reading, as fgets reads it there: at most
// size - 1 bytes, up to and including a line feed, then a NUL; so a longer line comes in
// pieces, and a last line without a line feed is a line too. The bytes come straight from
// the stream's read-ahead, bypassing stdio, so a stream read this way is read only this way
// after its last seek. Returns the bytes stored; 0 at the end of the text, on a read error
// and when f is not a readable text stream opened here.
size_t dos_read_line(FILE* f, char* line, size_t size);
// The host's error of a failed read of a text stream opened here (dos_read_line's 0 on a
// read error, not at the end), 0 when no read failed; EIO for another stream in error.
int dos_read_error(FILE* f);
// Closes every stream opened here and not yet closed (the exit routine).
void dos_close_all();

// Owns one stream opened here, closing it through dos_close when it goes out of scope.
class DosFile {
 public:
  DosFile() = default;
  explicit DosFile(FILE* f) : f_(f) {}
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;
  DosFile(DosFile&& other) noexcept : f_(other.release()) {}
  DosFile& operator=(DosFile&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~DosFile() { reset(); }

  FILE* get() const { return f_; }
  explicit operator bool() const { return f_ != nullptr; }
  // Gives the stream up without closing it.
  FILE* release() {
    FILE* f = f_;
    f_ = nullptr;
    return f;
  }
  // Closes the stream now (when there is one); dos_close's result, EOF when there was none.
  int close() { return f_ != nullptr ? dos_close(release()) : EOF; }
  void reset(FILE* f = nullptr) {
    if (f_ != nullptr) dos_close(f_);
    f_ = f;
  }

 private:
  FILE* f_ = nullptr;
};

// For the rest of pc/.
//
// Records a stream that pc/ opened some other way, so that dos_close and the exit routine
// close it as one opened here; f as given (null stays null).
FILE* dos_track(FILE* f);
// The descriptor beneath a text stream opened here; -1 for any other stream.
int text_fd(FILE* f);

}  // namespace pc
