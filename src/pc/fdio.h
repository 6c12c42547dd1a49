// SPDX-License-Identifier: Apache-2.0
// Descriptor I/O for the rest of pc/: the one place that asks again when a signal
// interrupts a call, and goes on after a transfer that moved only part of the bytes.
//
// The reads and writes call nothing but read(2)'s family, so a signal handler may use them.
#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace pc {

// Calls `call` again for as long as it fails (-1) with EINTR; its last result, errno as it
// left it.
template <typename Call>
auto retry_eintr(Call call) -> decltype(call()) {
  decltype(call()) r;
  do {
    r = call();
  } while (r == -1 && errno == EINTR);
  return r;
}

// Writes all n bytes where the file stands. False on a failure, errno saying why (EIO for a
// write that took nothing); *written, when asked for, counts the bytes that reached the
// file either way.
bool write_full(int fd, const void* bytes, size_t n, size_t* written = nullptr);
// The same at the file offset, the descriptor's position left as it is.
bool pwrite_full(int fd, const void* bytes, size_t n, int64_t offset, size_t* written = nullptr);
// Reads n bytes at the file offset, fewer only where the file ends; the position is left as
// it is. False on an error, errno saying which; *got counts the bytes read either way.
bool pread_full(int fd, void* bytes, size_t n, int64_t offset, size_t* got);

// The descriptor a stream opened here reads and writes: a binary stream's own, or the one a
// text stream keeps beneath its translation; -1 for null or a stream of no descriptor.
int stream_fd(FILE* f);

}  // namespace pc
