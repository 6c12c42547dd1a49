// SPDX-License-Identifier: Apache-2.0
#include "builder/library_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/progress.h"
#include "pc/ascii.h"
#include "pc/drives.h"
#include "pc/files.h"
#include "pc/streams.h"
#include "screen/util.h"

namespace {

// A staging buffer: the piece the file is handed to the host in. Its size is a multiple of
// the page, and of the buffer's alignment, so each piece starts on a page of the file and
// of memory alike. Two of 512 KB take the room one of 1 MB took before the writes were
// done behind.
constexpr size_t kStagingSize = 1 << 19;
constexpr size_t kStagingAlign = 4096;
// How much is written before the host is asked to put it on the disk.
constexpr uint64_t kWritebackStep = 4 << 20;
// A compare job's result when the installed bytes differ (or cannot be read).
constexpr int kBytesDiffer = -1;
// The pieces a range is compared in, two for each of its workers.
constexpr size_t kRangePiece = 1 << 18;
// A range's state once its worker knows (0 before).
constexpr uint8_t kSame = 1, kDiffers = 2;
// How much a worker is handed at a time.
constexpr uint64_t kRangeBatch = 2 << 20;

// Clears the temporary name for the file that is to take it: false when something that is
// no plain file or link stands there, or cannot be removed.
bool remove_leftover_at(const std::string& temp) {
  const pc::PlainRemoved r = pc::dos_remove_plain(temp.c_str());
  return r == pc::PlainRemoved::kNothingThere || r == pc::PlainRemoved::kRemoved;
}

}  // namespace

void LibraryComparison::start(const char* installed, uint64_t size) {
  stop();
  started_ = true;
  size_ = size;
  int64_t installed_size = 0;
  // Another size, or no plain file there: the bytes differ, and nothing need be read. A
  // library that cannot be looked at or read is not taken for another one.
  const pc::Look look = pc::dos_look(installed, &installed_size);
  if (look == pc::Look::kFailed) {
    fail(errno);
    return;
  }
  if (look != pc::Look::kFile || static_cast<uint64_t>(installed_size) != size) {
    differs_ = true;
    return;
  }
  errno = 0;
  installed_.reset(pc::dos_open_unseen(installed));
  if (!installed_ && errno != ENOENT && errno != ENOTDIR) {
    fail(errno);
    return;
  }
  differs_ = !installed_ || !pc::dos_is_binary(installed_.get());
}

void LibraryComparison::fail(int error) {
  error_ = error != 0 ? error : EIO;
  differs_ = true;
  installed_.reset();
}

bool LibraryComparison::take(uint64_t n) {
  fed_ += n;
  if (fed_ > size_) differs_ = true;
  return !differs_;
}

bool LibraryComparison::same() {
  if (!started_ || differs_ || fed_ != size_) return false;
  // Nothing beyond: the file has not grown since its size was taken.
  uint8_t more = 0;
  const int64_t got = pc::dos_pread(installed_.get(), &more, 1, static_cast<int64_t>(size_));
  if (got < 0) fail(errno);
  return got == 0;
}

void LibraryComparison::stop() {
  installed_.reset();
  error_ = 0;
  started_ = differs_ = false;
  size_ = fed_ = 0;
}

void LibraryFile::Staging::Free::operator()(uint8_t* p) const {
  std::free(p);
}

std::string LibraryFile::temp_name(const char* dstpath, const char* dstlib) {
  return std::string(dstpath) +
         (ascii_equal_nocase(dstlib, kTempLibraryName) ? kTempLibraryNameAlt : kTempLibraryName);
}

LibraryFile::Leftover LibraryFile::remove_leftover(const char* dstpath, const char* dstlib) {
  switch (pc::dos_remove_plain(temp_name(dstpath, dstlib).c_str())) {
    case pc::PlainRemoved::kNothingThere:
      return Leftover::kNone;
    case pc::PlainRemoved::kRemoved:
      return Leftover::kRemoved;
    case pc::PlainRemoved::kNotPlain:
      return Leftover::kNameTaken;
    case pc::PlainRemoved::kFailed:
      break;
  }
  return Leftover::kFailed;
}

LibraryFile::Created LibraryFile::create(const char* dstpath, const char* dstlib) {
  discard();
  return open_file(dstpath, dstlib);
}

LibraryFile::Created LibraryFile::open_file(const char* dstpath, const char* dstlib) {
  std::string temp = temp_name(dstpath, dstlib);
  if (temp.size() >= sizeof progress.tmp_library) {
    errno = ENAMETOOLONG;
    return Created::kNo;
  }
  bool unnamed = false;
  error_ = 0;
  f_ = pc::dos_create_unnamed(temp.c_str(), 0666, &unnamed);
  if (f_ == nullptr) return errno == EEXIST ? Created::kNameTaken : Created::kNo;
  temp_ = temp;
  named_ = !unnamed;
  if (named_) record_tmp_library(temp.c_str());
  return Created::kYes;
}

LibraryFile::Room LibraryFile::compare_first(const char* installed, uint64_t size,
                                             std::function<void()> open) {
  discard();
  installed_piece_.reset(static_cast<uint8_t*>(std::aligned_alloc(kStagingAlign, kStagingSize)));
  if (!installed_piece_) return Room::kNoMemory;
  comparing_ = true;
  read_error_ = 0;
  source_read_error_ = 0;
  open_ = std::move(open);
  compare_.start(installed, size);
  // A library that could not be looked at or opened is told as such once the file is
  // complete, though the compare that knew it is gone by then.
  if (compare_.error() != 0) read_error_ = compare_.error();
  // Another size, or no library there: no byte can be the same.
  if (compare_.differs()) found_difference();
  return Room::kYes;
}

void LibraryFile::found_difference() {
  if (!comparing_) return;
  if (open_) {
    materialise();
  } else {
    known_differs_ = true;
  }
}

void LibraryFile::wait_for_compares() {
  post_ranges();
  behind_.wait_all();
  for (pc::Worker& w : rangers_) w.wait_all();
}

// The file takes the place of the comparison: what the buffers hold is written, the ranges
// from the first not known to match are copied from where they lie, and everything else
// before, which matched (or was the installed library's own), from the installed library;
// each by the host.
void LibraryFile::materialise() {
  wait_for_compares();  // every compare is done (or passed over, after one that differed)
  behind_.reset();      // and the writes start afresh
  for (pc::Worker& w : rangers_) w.reset();
  comparing_ = false;
  open_();
  open_ = nullptr;
  Staging& st = stage_;
  const int other = st.current ^ 1;
  const uint64_t held_from =
      st.other_full ? st.window - kStagingSize + st.other_from : st.window + st.fresh_from;
  FILE* installed = compare_.installed();
  uint64_t copied = 0;
  auto copy = [&](FILE* in, int64_t from, uint64_t n) {
    if (n > 0 && !st.failed &&
        !pc::dos_copy_range(in, from, f_, static_cast<int64_t>(copied), static_cast<int64_t>(n)))
      st.failed = true;
    copied += n;
  };
  auto r = ranges_.begin();
  while (r != ranges_.end() && r->state == kSame) ++r;
  for (; r != ranges_.end(); ++r) {
    copy(installed, static_cast<int64_t>(copied), r->at - copied);
    copy(r->in, r->from, r->n);
  }
  copy(installed, static_cast<int64_t>(copied), held_from - copied);
  ranges_.clear();
  range_source_.reset();
  range_differs_ = false;
  if (!st.failed && st.other_full)
    st.ticket[other] =
        behind_.write_at(f_, st.buffers[other].get() + st.other_from, kStagingSize - st.other_from,
                         static_cast<int64_t>(held_from));
  if (!st.failed && st.begin > st.fresh_from)
    st.ticket[st.current] =
        behind_.write_at(f_, st.buffer() + st.fresh_from, st.begin - st.fresh_from,
                         static_cast<int64_t>(st.window + st.fresh_from));
  // From the start: the copied bytes go on to the disk with the next written.
  st.writeback_from = 0;
  compare_.stop();
  installed_piece_.reset();
}

bool LibraryFile::pass_over(FILE* from, int64_t from_offset, uint64_t n) {
  if (!comparing_ || known_differs_ || from == nullptr || from_offset < 0 ||
      static_cast<uint64_t>(from_offset) != position() || compare_.installed() == nullptr)
    return false;
  pc::FileId a, b;
  if (!pc::dos_file_id(from, &a) || !pc::dos_file_id(compare_.installed(), &b) || !(a == b))
    return false;
  hand_on();
  // Only after everything before has matched: the buffers then need hold nothing older.
  if (!behind_.wait_all() || !compare_.take(n)) {
    found_difference();
    return false;
  }
  const uint64_t to = position() + n;
  stage_.window = to - to % kStagingSize;
  stage_.begin = stage_.end = stage_.fresh_from = static_cast<size_t>(to - stage_.window);
  stage_.other_full = false;
  return true;
}

// The ranges taken since the last post, to the next of the workers as one job: a handing
// over for each driver file would cost more than its compare.
void LibraryFile::post_ranges() {
  if (batch_.empty()) return;
  const int k = next_ranger_;
  next_ranger_ = (next_ranger_ + 1) % kRangeWorkers;
  FILE* installed = compare_.installed();
  uint8_t* ours = range_pieces_[k][0].get();
  uint8_t* theirs = range_pieces_[k][1].get();
  std::atomic<bool>* any_differs = &range_differs_;
  std::atomic<int>* installed_error = &read_error_;
  std::atomic<int>* source_error = &source_read_error_;
  rangers_[k].post([ranges = std::move(batch_), installed, ours, theirs, any_differs,
                    installed_error, source_error] {
    for (Range* range : ranges) {
      // Once a difference is known, the rest need not be read.
      if (any_differs->load(std::memory_order_relaxed)) return 0;
      for (uint64_t done = 0; done < range->n;) {
        const size_t piece =
            range->n - done < kRangePiece ? static_cast<size_t>(range->n - done) : kRangePiece;
        const auto want = static_cast<int64_t>(piece);
        // A read that fails is no difference: the run says which library it could not read.
        const int64_t got_ours =
            pc::dos_pread(range->in, ours, piece, range->from + static_cast<int64_t>(done));
        if (got_ours < 0) source_error->store(errno != 0 ? errno : EIO);
        const int64_t got_theirs =
            got_ours == want
                ? pc::dos_pread(installed, theirs, piece, static_cast<int64_t>(range->at + done))
                : 0;
        if (got_theirs < 0) installed_error->store(errno != 0 ? errno : EIO);
        if (got_ours != want || got_theirs != want || std::memcmp(ours, theirs, piece) != 0) {
          range->state = kDiffers;
          any_differs->store(true, std::memory_order_relaxed);
          return kBytesDiffer;
        }
        done += piece;
      }
      range->state = kSame;
    }
    return 0;
  });
  batch_.clear();
  batch_bytes_ = 0;
}

bool LibraryFile::take_range(FILE* from, int64_t from_offset, uint64_t n) {
  if (!comparing_ || known_differs_ || from == nullptr || from_offset < 0 || n == 0 ||
      compare_.installed() == nullptr)
    return false;
  if (range_differs_.load(std::memory_order_relaxed)) {
    found_difference();
    return false;
  }
  // Read through a stream of its own, which no change of volume closes under a job.
  pc::FileId id, held;
  if (!pc::dos_file_id(from, &id)) return false;
  if (!range_source_ || !pc::dos_file_id(range_source_.get(), &held) || !(id == held)) {
    post_ranges();
    for (pc::Worker& w : rangers_) w.wait_all();
    // The ranges read through the last one can be copied only while it is open.
    if (range_differs_.load()) {
      found_difference();
      return false;
    }
    range_source_.reset(pc::dos_share(from));
    if (!range_source_) return false;
  }
  // The batch this range joins is read into the next worker's pieces; without them it is
  // handed on and compared here.
  for (auto& piece : range_pieces_[next_ranger_]) {
    if (!piece) piece.reset(static_cast<uint8_t*>(std::aligned_alloc(kStagingAlign, kRangePiece)));
    if (!piece) return false;
  }
  hand_on();
  // What the buffers hold is compared before they move on past it.
  if (!behind_.wait_all() || !compare_.take(n)) {
    found_difference();
    return false;
  }
  Range* range = &ranges_.emplace_back();
  range->at = position();
  range->from = from_offset;
  range->n = n;
  range->in = range_source_.get();
  batch_.push_back(range);
  batch_bytes_ += n;
  if (batch_bytes_ >= kRangeBatch) post_ranges();
  const uint64_t to = range->at + n;
  stage_.window = to - to % kStagingSize;
  stage_.begin = stage_.end = stage_.fresh_from = static_cast<size_t>(to - stage_.window);
  stage_.other_full = false;
  return true;
}

LibraryFile::Written LibraryFile::write(const void* bytes, size_t size) {
  if (f_ == nullptr && !comparing_) return Written::kFailed;
  const auto* from = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    uint8_t* to = nullptr;
    size_t n = 0;
    if (room(size, &to, &n) == Room::kNoMemory) return Written::kNoMemory;
    std::memcpy(to, from, n);
    if (!filled(n)) return Written::kFailed;
    from += n;
    size -= n;
  }
  return failed() ? Written::kFailed : Written::kYes;
}

LibraryFile::Room LibraryFile::room(size_t want, uint8_t** at, size_t* size) {
  if (!stage_.buffers[0] || !stage_.buffers[1]) {
    for (auto& b : stage_.buffers) {
      if (!b) b.reset(static_cast<uint8_t*>(std::aligned_alloc(kStagingAlign, kStagingSize)));
      if (!b) return Room::kNoMemory;
    }
  }
  const size_t free = kStagingSize - stage_.end;
  *size = want < free ? want : free;
  *at = stage_.buffer() + stage_.end;
  return Room::kYes;
}

bool LibraryFile::filled(size_t n) {
  stage_.end += n;
  if (stage_.end >= kStagingSize) {
    hand_on();
    // The other buffer fills next, once the write (or compare) handed from it is done. A
    // compare that differed makes the file while both buffers still hold their bytes.
    const int other = stage_.current ^ 1;
    if (!behind_.wait(stage_.ticket[other])) {
      if (comparing_) {
        found_difference();
        if (!comparing_ && !behind_.wait(stage_.ticket[other])) {
          stage_.failed = true;
          note_error();
        }
      } else {
        stage_.failed = true;
        note_error();
      }
    }
    stage_.current = other;
    stage_.other_full = true;
    stage_.other_from = stage_.fresh_from;
    stage_.window += kStagingSize;
    stage_.begin = stage_.end = stage_.fresh_from = 0;
  }
  return !failed();
}

// The staged bytes to the host, written behind; every few megabytes the host is then asked
// to send what was written on to the disk, once it is written.
void LibraryFile::hand_on() {
  if (comparing_) {
    if (stage_.end <= stage_.begin) return;
    const size_t n = stage_.end - stage_.begin;
    if (!known_differs_ && compare_.take(n)) {
      // Read and compared on the writer's thread, while the next bytes are read here.
      FILE* in = compare_.installed();
      const uint8_t* bytes = stage_.buffer() + stage_.begin;
      uint8_t* piece = installed_piece_.get();
      const auto at = static_cast<int64_t>(stage_.window + stage_.begin);
      std::atomic<int>* read_error = &read_error_;
      stage_.ticket[stage_.current] = behind_.post([in, bytes, piece, n, at, read_error] {
        const int64_t got = pc::dos_pread(in, piece, n, at);
        // An installed library that cannot be read is not taken for one that differs.
        if (got < 0) read_error->store(errno != 0 ? errno : EIO);
        return got == static_cast<int64_t>(n) && std::memcmp(piece, bytes, n) == 0 ? 0
                                                                                   : kBytesDiffer;
      });
    }
    stage_.begin = stage_.end;
    // Past the planned size, or a range that differed: no need to compare further.
    if (compare_.differs() || range_differs_.load(std::memory_order_relaxed)) found_difference();
    return;
  }
  if (f_ == nullptr || stage_.end <= stage_.begin) return;
  const size_t n = stage_.end - stage_.begin;
  const uint64_t written = stage_.window + stage_.end;
  uint64_t writeback_n = 0;
  if (written - stage_.writeback_from >= kWritebackStep) {
    writeback_n = written - stage_.writeback_from;
    stage_.writeback_from = written;
  }
  if (!stage_.failed) {
    const uint64_t ticket = stage_.ticket[stage_.current] = behind_.write_at(
        f_, stage_.buffer() + stage_.begin, n, static_cast<int64_t>(stage_.window + stage_.begin));
    // Sending the written range on to the disk takes as long as a good part of the write;
    // on a thread of its own it keeps the writer writing.
    if (writeback_n > 0) {
      FILE* f = f_;
      const auto from = static_cast<int64_t>(written - writeback_n);
      const auto length = static_cast<int64_t>(writeback_n);
      sender_.post_after(behind_, ticket, [f, from, length] {
        pc::dos_start_writeback(f, from, length);
        return 0;
      });
    }
  }
  stage_.begin = stage_.end;
}

bool LibraryFile::settle() {
  if (comparing_) {
    post_ranges();
    bool same = behind_.wait_all();
    for (pc::Worker& w : rangers_) same = w.wait_all() && same;
    if (!same || range_differs_.load()) {
      found_difference();
      // The writes of what the buffers held, when that made the file.
      if (!comparing_ && !behind_.wait_all()) {
        stage_.failed = true;
        note_error();
      }
    }
  } else if (!behind_.wait_all()) {
    stage_.failed = true;
    note_error();
  }
  const int error = errno;
  sender_.wait_all();
  errno = error;
  return !failed();
}

void LibraryFile::note_error() {
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void LibraryFile::restage() {
  // No job may still use the buffers; a difference found now makes no file.
  wait_for_compares();
  sender_.wait_all();
  for (pc::Worker& w : rangers_) w.reset();
  ranges_.clear();
  batch_.clear();
  batch_bytes_ = 0;
  range_source_.reset();
  range_differs_ = false;
  behind_.reset();
  sender_.reset();
  stage_ = Staging{{std::move(stage_.buffers[0]), std::move(stage_.buffers[1])}};
}

void LibraryFile::reserve(uint64_t bytes) {
  if (f_ != nullptr) pc::dos_reserve(f_, static_cast<int64_t>(bytes));
}

bool LibraryFile::flush() {
  hand_on();
  if (!settle()) return false;
  if (comparing_) return true;
  if (f_ == nullptr || std::fflush(f_) != 0) {
    note_error();
    return false;
  }
  return !failed();
}

bool LibraryFile::sync() {
  if (!flush()) return false;
  if (f_ == nullptr) return false;
  if (!pc::dos_sync(f_)) {
    note_error();
    return false;
  }
  return true;
}

bool LibraryFile::failed() const {
  if (stage_.failed) return true;
  if (f_ == nullptr) return !comparing_;
  return std::ferror(f_) != 0;
}

bool LibraryFile::finish() {
  const bool staged_out = flush();
  if (staged_out && !named_) {
    // Recorded first, so that no moment passes with the name on the disk and not in the
    // record; the name is this run's to take, as the lock is.
    record_tmp_library(temp_.c_str());
    if (remove_leftover_at(temp_) && pc::dos_link_unnamed(f_, temp_.c_str())) {
      named_ = true;
    } else {
      note_error();
      forget_tmp_library();
    }
  }
  FILE* f = f_;
  f_ = nullptr;
  const bool closed = f != nullptr && pc::dos_close(f) == 0;
  if (!closed) note_error();
  if (!closed || !staged_out || !named_) {
    const int error = error_;
    discard();
    error_ = error;
    return false;
  }
  restage();
  compare_.stop();
  return true;
}

void LibraryFile::installed() {
  temp_.clear();
  named_ = false;
  forget_tmp_library();
}

bool LibraryFile::commit(const char* destination) {
  if (!finish()) return false;
  if (!pc::dos_replace(temp_.c_str(), destination)) {
    note_error();
    const int error = error_;
    discard();
    error_ = error;
    return false;
  }
  installed();
  return true;
}

bool LibraryFile::same_as_installed() {
  // A file made holds what differs from the installed library.
  if (!comparing_) {
    flush();
    return false;
  }
  if (!flush()) return false;
  if (!known_differs_ && compare_.same()) return true;
  // Every byte matched, and the installed file holds more: it is made all the same.
  found_difference();
  if (!comparing_) flush();
  return false;
}

void LibraryFile::discard() {
  error_ = 0;
  restage();  // staged bytes go with the file, once no write uses them
  compare_.stop();
  comparing_ = known_differs_ = false;
  open_ = nullptr;
  installed_piece_.reset();
  if (f_ != nullptr) {
    pc::dos_close(f_);
    f_ = nullptr;
  }
  if (named_) {
    pc::dos_remove(temp_.c_str());
    named_ = false;
    forget_tmp_library();
  }
  temp_.clear();
}
