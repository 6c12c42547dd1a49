// SPDX-License-Identifier: Apache-2.0
// The descriptor helper under pc/: calls asked again after a signal, writes carried on over
// short transfers, reads that stop at the end of the file, and the failures told as they
// were.
#include "pc/fdio.h"
#include "pc/streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dos_fixture.h"

namespace {

TEST(RetryEintr, AsksAgainOnlyWhileASignalInterrupts) {
  struct Case {
    std::vector<int> errors;  // the errno of each failed call before the result
    int result;
    int calls;
    int errno_after;
  };
  const Case cases[] = {
      {{}, 7, 1, 0},
      {{EINTR, EINTR}, 7, 3, 0},
      {{EIO}, -1, 1, EIO},
      {{EINTR, EAGAIN}, -1, 2, EAGAIN},
  };
  for (const Case& c : cases) {
    int calls = 0;
    errno = 0;
    const int r = pc::retry_eintr([&] {
      const size_t i = static_cast<size_t>(calls++);
      if (i < c.errors.size()) {
        errno = c.errors[i];
        return -1;
      }
      return c.result;
    });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(calls, c.calls);
    if (c.errno_after != 0) {
      EXPECT_EQ(errno, c.errno_after);
    }
  }
}

void take_signal(int) {}

// A pipe that holds one page, written from this thread while the reader, slowly, signals it
// before every read: the writer is interrupted both after some bytes went (a short write)
// and before any (EINTR), and every byte still arrives once and in order.
TEST(WriteFull, GoesOnAfterShortWritesAndSignals) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ASSERT_GT(fcntl(p[1], F_SETPIPE_SZ, 4096), 0);
  struct sigaction act {
  }, before{};
  act.sa_handler = take_signal;
  sigemptyset(&act.sa_mask);
  act.sa_flags = 0;  // no SA_RESTART: the write itself returns
  ASSERT_EQ(sigaction(SIGUSR1, &act, &before), 0);

  std::string bytes(64 * 1024, 0);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  const pthread_t writer = pthread_self();
  std::string received;
  std::thread reader([&] {
    char buf[4096];
    while (received.size() < bytes.size()) {
      // The first signal finds the writer waiting after some bytes of its call went (a
      // short write); the second, once it has asked again, before any (EINTR).
      for (int i = 0; i < 2; ++i) {
        usleep(300);
        pthread_kill(writer, SIGUSR1);
      }
      const ssize_t n = read(p[0], buf, sizeof buf);
      if (n <= 0) break;
      received.append(buf, static_cast<size_t>(n));
    }
  });
  size_t written = 0;
  const bool ok = pc::write_full(p[1], bytes.data(), bytes.size(), &written);
  const int error = errno;
  close(p[1]);  // a writer that gave up early ends the reader too
  reader.join();
  sigaction(SIGUSR1, &before, nullptr);
  close(p[0]);

  EXPECT_TRUE(ok) << std::strerror(error);
  EXPECT_EQ(written, bytes.size());
  EXPECT_TRUE(received == bytes);
}

TEST(WriteFull, TellsTheFailureAndWhatWent) {
  // A pipe no one reads any more: EPIPE (the signal ignored, as a run that is not killed by
  // it sees it).
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &before), 0);
  size_t written = 99;
  errno = 0;
  EXPECT_FALSE(pc::write_full(p[1], "abc", 3, &written));
  EXPECT_EQ(errno, EPIPE);
  EXPECT_EQ(written, 0u);
  sigaction(SIGPIPE, &before, nullptr);
  close(p[1]);

  errno = 0;
  EXPECT_FALSE(pc::write_full(-1, "abc", 3));
  EXPECT_EQ(errno, EBADF);
  // Nothing to write is done at once, whatever the descriptor.
  EXPECT_TRUE(pc::write_full(-1, "", 0, &written));
  EXPECT_EQ(written, 0u);
}

class FdFile : public DosTree {
 protected:
  int open_file(const std::string& rel, const std::string& bytes, int flags) {
    write_file(rel, bytes);
    const int fd = open(host(rel).c_str(), flags | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    return fd;
  }
};

TEST_F(FdFile, PreadFullReadsToTheEndOfTheFileOnly) {
  const int fd = open_file("DATA", "abcdefgh", O_RDONLY);
  struct Case {
    size_t n;
    int64_t offset;
    bool ok;
    std::string got;
    int error;
  };
  const Case cases[] = {
      {4, 2, true, "cdef", 0}, {10, 4, true, "efgh", 0},  // the end of the file comes first
      {4, 8, true, "", 0},                                // at the end
      {4, 100, true, "", 0},                              // past it
      {0, 0, true, "", 0},     {4, -1, false, "", EINVAL},
  };
  for (const Case& c : cases) {
    char buf[16] = {};
    size_t got = 99;
    errno = 0;
    EXPECT_EQ(pc::pread_full(fd, buf, c.n, c.offset, &got), c.ok) << c.offset;
    EXPECT_EQ(std::string(buf, got), c.got) << c.offset;
    if (!c.ok) {
      EXPECT_EQ(errno, c.error) << c.offset;
    }
  }
  // The descriptor's own position stays where it was.
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
  close(fd);

  // A directory cannot be read: the host's error, and nothing read.
  const int dir = open(host("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  char buf[4];
  size_t got = 99;
  errno = 0;
  EXPECT_FALSE(pc::pread_full(dir, buf, sizeof buf, 0, &got));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(got, 0u);
  close(dir);
}

TEST_F(FdFile, PwriteFullWritesAtTheOffsetAndLeavesThePosition) {
  const int fd = open_file("DATA", "abcdef", O_RDWR);
  size_t written = 0;
  EXPECT_TRUE(pc::pwrite_full(fd, "XY", 2, 3, &written));
  EXPECT_EQ(written, 2u);
  EXPECT_TRUE(pc::pwrite_full(fd, "Z", 1, 8));  // past the end: the gap is zeros
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
  EXPECT_EQ(read_file("DATA"), std::string("abcXYf\0\0Z", 9));
  errno = 0;
  EXPECT_FALSE(pc::pwrite_full(fd, "Q", 1, -1, &written));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(written, 0u);
  close(fd);

  // A descriptor open for reading only: the host's error.
  const int ro = open(host("DATA").c_str(), O_RDONLY | O_CLOEXEC);
  errno = 0;
  EXPECT_FALSE(pc::pwrite_full(ro, "Q", 1, 0, &written));
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(written, 0u);
  close(ro);
  EXPECT_EQ(read_file("DATA"), std::string("abcXYf\0\0Z", 9));
}

TEST_F(FdFile, StreamFdReachesTheFileOfEitherMode) {
  write_file("TEXT.TXT", "line\r\n");
  map_drives("C=" + host(""));
  struct stat want;
  ASSERT_EQ(stat(host("TEXT.TXT").c_str(), &want), 0);
  for (const char* mode : {"rb", "r", "a"}) {
    FILE* f = pc::dos_open("C:\\TEXT.TXT", mode);
    ASSERT_NE(f, nullptr) << mode;
    const int fd = pc::stream_fd(f);
    struct stat seen;
    ASSERT_EQ(fstat(fd, &seen), 0) << mode;
    EXPECT_EQ(seen.st_ino, want.st_ino) << mode;
    EXPECT_EQ(seen.st_dev, want.st_dev) << mode;
    pc::dos_close(f);
  }
  EXPECT_EQ(pc::stream_fd(nullptr), -1);
  char mem[8] = {};
  FILE* other = fmemopen(mem, sizeof mem, "r");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(pc::stream_fd(other), -1);  // no descriptor, and none of ours
  fclose(other);
}

}  // namespace
