// SPDX-License-Identifier: Apache-2.0
#include "pc/fdio.h"

#include <unistd.h>

#include "pc/streams.h"

namespace pc {

namespace {

// A write of the rest, at the offset (or, for a negative one, where the file stands).
bool put_all(int fd, const void* bytes, size_t n, int64_t offset, size_t* written) {
  const auto* from = static_cast<const char*>(bytes);
  size_t done = 0;
  bool ok = true;
  while (done < n) {
    const ssize_t put = retry_eintr([&] {
      // write moves the file position itself, so only the buffer pointer advances by done; pwrite
      // does not, so done is added to the offset too: after 3 of 10 bytes at offset 100, the next
      // call puts 7 at 103.
      return offset < 0 ? write(fd, from + done, n - done)
                        : pwrite(fd, from + done, n - done,
                                 static_cast<off_t>(offset) + static_cast<off_t>(done));
    });
    if (put <= 0) {
      // A zero return sets no errno, so the caller is given one here.
      if (put == 0) errno = EIO;
      ok = false;
      break;
    }
    done += static_cast<size_t>(put);
  }
  if (written != nullptr) *written = done;
  return ok;
}

}  // namespace

bool write_full(int fd, const void* bytes, size_t n, size_t* written) {
  return put_all(fd, bytes, n, -1, written);
}

bool pwrite_full(int fd, const void* bytes, size_t n, int64_t offset, size_t* written) {
  // put_all takes a negative offset to mean the current position, so one let through would write
  // there and move it.
  if (offset < 0) {
    if (written != nullptr) *written = 0;
    errno = EINVAL;
    return false;
  }
  return put_all(fd, bytes, n, offset, written);
}

bool pread_full(int fd, void* bytes, size_t n, int64_t offset, size_t* got) {
  auto* to = static_cast<char*>(bytes);
  size_t done = 0;
  bool ok = true;
  if (offset < 0) {
    errno = EINVAL;
    ok = false;
  }
  while (ok && done < n) {
    const ssize_t r = retry_eintr([&] {
      return pread(fd, to + done, n - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
    });
    if (r < 0) ok = false;
    // Zero is the end of the file and leaves ok true: asked for 100 bytes with 60 left, the call
    // succeeds with 60 in *got.
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  *got = done;
  return ok;
}

int stream_fd(FILE* f) {
  if (f == nullptr) return -1;
  const int fd = fileno(f);  // -1 on a text stream, which keeps its own descriptor
  return fd >= 0 ? fd : text_fd(f);
}

}  // namespace pc
