// SPDX-License-Identifier: Apache-2.0
// The destination library as a file. It is written without a name in the destination
// directory, so that a run killed half-way leaves nothing behind; once complete and on the
// disk it is given a temporary name there, and takes the destination's name from it in one
// step. Where the file system keeps no unnamed files it is written under the temporary
// name, created exclusively (so no file or link already there is written through). A
// library file that is not committed is removed, so no failure leaves a half-written
// library and the previous one stays until the new one replaces it. Only the holder of the
// destination's lock uses the temporary name: a plain file or a link found there is what a
// run that was stopped left.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/streams.h"
#include "pc/worker.h"

// Name under which the library is written until it is complete (another when the
// destination itself is called so).
constexpr char kTempLibraryName[] = "ZRLNEW@.$$$";
constexpr char kTempLibraryNameAlt[] = "ZRLNEW#.$$$";

// The bytes of a library on their way, against an installed library: the installed file,
// held open while nothing differs, and how far the bytes compared with it (by the library
// file's workers) have come. One whose size is not the planned size differs before a byte
// is read. Its access time is left as it was where the host allows.
class LibraryComparison {
 public:
  // Compares with the library at installed (a DOS name), which is to hold `size` bytes.
  void start(const char* installed, uint64_t size);
  // Every planned byte came and matched the installed file, which holds no more.
  bool same();
  // A byte has differed (or the sizes did): nothing further need be compared.
  bool differs() const { return differs_; }
  // n more bytes were compared elsewhere (or are the installed file's own): false, and a
  // difference, when they run past the planned size.
  bool take(uint64_t n);
  // The installed file, open while nothing differs.
  FILE* installed() const { return installed_.get(); }
  // The host's error when the installed library could not be looked at or read (it then
  // counts as differing); 0 otherwise.
  int error() const { return error_; }
  void stop();

 private:
  void fail(int error);
  pc::DosFile installed_;
  uint64_t size_ = 0;
  uint64_t fed_ = 0;
  bool started_ = false;
  bool differs_ = false;
  int error_ = 0;
};

class LibraryFile {
 public:
  LibraryFile() = default;
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;
  ~LibraryFile() { discard(); }

  enum class Leftover {
    kNone,
    kRemoved,    // a plain file or a link (not what it leads to) was at the temporary name
    kNameTaken,  // a directory, a device or the like is there, and stays
    kFailed,     // errno tells why
  };
  // Removes what a run that was stopped left at the temporary name of the library dstlib
  // in dstpath. For the holder of the destination's lock only.
  static Leftover remove_leftover(const char* dstpath, const char* dstlib);

  enum class Created {
    kYes,
    kNameTaken,  // something is at the temporary name (where files cannot be unnamed)
    kNo,         // errno tells why
  };
  // Creates the file for the library dstlib in dstpath. Whenever it has its temporary name,
  // the name is recorded in progress.tmp_library, for the exit routine.
  Created create(const char* dstpath, const char* dstlib);
  // The same, keeping what is staged and compared: for the `open` of compare_first().
  Created open_file(const char* dstpath, const char* dstlib);

  enum class Room {
    kYes,
    kNoMemory,  // the buffers cannot be had
  };

  // Compares first and writes nothing: the bytes handed on are compared with the installed
  // library (a DOS name, which is to hold `size` bytes), on the writer's thread, instead of
  // being written, and the file is created only once a byte differs (by `open`, which calls
  // open_file() or ends the run). What matched until then is copied into it from the
  // installed library by the host, and the rest is written as without the comparison. So a
  // run whose library is already installed writes nothing at all, and reads each byte once.
  // Without `open` (a dry run) nothing is ever written, and differs() says how it went.
  // kNoMemory when its buffer cannot be had (nothing is compared then).
  Room compare_first(const char* installed, uint64_t size, std::function<void()> open);
  // Comparing still: no file yet.
  bool comparing() const { return comparing_; }
  // Comparing without `open`, a byte has been seen to differ (nothing more is compared).
  bool differs() const { return comparing_ && known_differs_; }
  // The library's offset where the next byte goes.
  uint64_t position() const { return stage_.window + stage_.end; }
  // The next n bytes are those of `from` at from_offset: when `from` is the installed file
  // being compared with and from_offset is where they go, they are its own and cannot
  // differ, so they are passed over unread (true). false when they must be handed on.
  bool pass_over(FILE* from, int64_t from_offset, uint64_t n);
  // The next n bytes are those of `from` at from_offset: while comparing first, they are
  // read and compared there, on threads of their own, and not here (true); false when they
  // are to be handed on.
  bool take_range(FILE* from, int64_t from_offset, uint64_t n);
  // The temporary name of the library dstlib in dstpath.
  static std::string temp_name(const char* dstpath, const char* dstlib);

  enum class Written {
    kYes,
    kFailed,    // now or before (error() tells why)
    kNoMemory,  // the staging buffers cannot be had
  };
  // Writes the bytes.
  Written write(const void* bytes, size_t size);
  // Writing in place: room for up to `want` of the next bytes in the staging buffer, at *at
  // (*size says how many fit: at least 1 when `want` is); filled(n) then takes the n bytes
  // put there, false once any write has failed. A copy reads straight into the room.
  Room room(size_t want, uint8_t** at, size_t* size);
  bool filled(size_t n);
  // Has the host set the room for a file of `bytes` bytes aside at once (nothing when it
  // cannot): cheaper than finding it page by page as the writes come.
  void reserve(uint64_t bytes);
  // Until every write handed on so far is done, so that a failure among them shows now;
  // false on failure. What fills the current staging buffer stays there.
  bool settle();
  // Hands what is buffered to the host, so that a failure shows now; false on failure.
  bool flush();
  bool failed() const;
  // Flushes and has the host put the bytes on the disk; false on failure.
  bool sync();
  // Gives the file its temporary name if it has none and closes it: the library is then
  // complete under temp_path(), to take its place there (installed() once it has); false
  // on failure (the file is then removed).
  bool finish();
  const std::string& temp_path() const { return temp_; }
  // The finished file has left its temporary name (or the caller removed it): nothing of
  // it is this object's any more.
  void installed();
  // finish(), then renames the file over the destination in one step; false on failure
  // (the file is then removed).
  bool commit(const char* destination);
  // The host's error of the first write, flush, sync, naming or close that failed since
  // the file was created (EIO when the host gave none); 0 when none has.
  int error() const { return error_; }
  // Closes and removes the file, if there is one.
  void discard();

  // Whether the bytes handed on are the installed library's. After compare_first() with an
  // `open`, a file that is not has been created and holds them, to be committed.
  bool same_as_installed();
  // The host's error of a read of the source library that a compare made meanwhile.
  int source_read_error() const { return source_read_error_.load(); }
  // The host's error of a look at or read of the installed library that failed meanwhile.
  int comparison_error() const {
    return compare_.error() != 0 ? compare_.error() : read_error_.load();
  }

 private:
  // The bytes on their way to the file. Each staging buffer stands for the stretch of the
  // file that starts at a multiple of its size, so that the host is handed whole aligned
  // blocks, each at a buffer's start, as a copy tool hands them. A full buffer is written
  // behind, while the other fills; every few buffers the host is asked, from a third
  // thread, to start putting the bytes on the disk, so that the final sync waits for little.
  // A failed write shows when its buffer is next taken up, or when the writes are waited
  // for.
  struct Staging {
    struct Free {
      void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, Free> buffers[2];  // kept from the first write on
    int current = 0;                            // the buffer that fills
    uint64_t ticket[2] = {0, 0};                // the last write handed over from each
    uint64_t window = 0;                        // file offset of the buffer's first byte
    size_t begin = 0, end = 0;                  // buffer[begin, end) is not handed on yet
    uint64_t writeback_from = 0;                // file offset not yet sent to the disk
    // While comparing first: the current buffer holds its stretch's bytes from fresh_from
    // on (a pass_over() moves on past bytes no buffer holds), and, when other_full, the
    // other buffer those of the stretch just before, from other_from on.
    bool other_full = false;
    size_t fresh_from = 0, other_from = 0;
    bool failed = false;
    uint8_t* buffer() const { return buffers[current].get(); }
  };
  void hand_on();
  // The next file starts afresh, with the buffers kept.
  void restage();
  // While comparing first, a compare found a byte that differs (or could not read the
  // installed bytes): the file is made, or, in a dry run, nothing more is compared.
  void found_difference();
  void materialise();
  // Everything the compares in hand use is let go: every job done.
  void wait_for_compares();
  void post_ranges();

  // A stretch of the library taken as it lies in another file (take_range()), compared
  // on a worker of its own. Its state is the worker's until that worker is waited for.
  struct Range {
    uint64_t at = 0;  // in the library
    int64_t from = 0;
    uint64_t n = 0;
    FILE* in = nullptr;  // range_source_ as it was
    uint8_t state = 0;   // 0 until its worker knows: kSame or kDiffers
  };
  static constexpr int kRangeWorkers = 4;
  // Keeps errno as the reason of the file's first failure.
  void note_error();

  FILE* f_ = nullptr;
  std::string temp_;  // the temporary name, which the file has while named_
  bool named_ = false;
  int error_ = 0;
  Staging stage_;
  pc::Worker behind_;  // the writes
  pc::Worker sender_;  // the requests to put them on the disk
  LibraryComparison compare_;
  bool comparing_ = false;
  bool known_differs_ = false;
  std::function<void()> open_;
  std::unique_ptr<uint8_t, Staging::Free> installed_piece_;  // the writer's thread's, to compare
  // The ranges not yet known to match, in library order (a deque, so that a job's element
  // stays where it is while more are added); their workers and each one's two pieces.
  std::deque<Range> ranges_;
  pc::Worker rangers_[kRangeWorkers];
  std::unique_ptr<uint8_t, Staging::Free> range_pieces_[kRangeWorkers][2];
  int next_ranger_ = 0;
  std::vector<Range*> batch_;  // taken, not handed to a worker yet
  uint64_t batch_bytes_ = 0;
  pc::DosFile range_source_;  // a stream of its own on the file ranges are read from
  std::atomic<bool> range_differs_{false};
  // The host's error of a compare job's read of the installed library.
  std::atomic<int> read_error_{0};
  // The host's error of a compare job's read of the library a range was taken from.
  std::atomic<int> source_read_error_{0};
};
