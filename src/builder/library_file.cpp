#include "builder/library_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/exit.h"
#include "base/settings.h"
#include "pc/ascii.h"
#include "pc/dosfs.h"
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

void LibraryComparison::feed(const uint8_t* bytes, size_t n) {
  if (!started_) return;
  const uint64_t at = fed_;
  fed_ += n;
  if (differs_) return;
  if (fed_ > size_) {
    differs_ = true;
  } else {
    constexpr size_t kPiece = 1 << 20;
    size_t done = 0;
    while (done < n && !differs_) {
      const size_t piece = n - done < kPiece ? n - done : kPiece;
      if (buffer_.size() < piece) buffer_.resize(piece);
      const int64_t got =
          pc::dos_pread(installed_.get(), buffer_.data(), piece, static_cast<int64_t>(at + done));
      if (got < 0) {
        fail(errno);
        return;
      }
      differs_ = got != static_cast<int64_t>(piece) ||
                 std::memcmp(buffer_.data(), bytes + done, piece) != 0;
      done += piece;
    }
  }
  if (differs_) installed_.reset();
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
  buffer_.clear();
  buffer_.shrink_to_fit();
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
  std::string temp = temp_name(dstpath, dstlib);
  if (temp.size() >= sizeof run.tmp_library) {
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

bool LibraryFile::write(const void* bytes, size_t size) {
  if (f_ == nullptr) return false;
  const auto* from = static_cast<const uint8_t*>(bytes);
  while (size > 0) {
    size_t n = 0;
    uint8_t* to = room(size, &n);
    std::memcpy(to, from, n);
    if (!filled(n)) return false;
    from += n;
    size -= n;
  }
  return !failed();
}

uint8_t* LibraryFile::room(size_t want, size_t* size) {
  if (!stage_.buffers[0]) {
    for (auto& b : stage_.buffers) {
      b.reset(static_cast<uint8_t*>(std::aligned_alloc(kStagingAlign, kStagingSize)));
      if (!b) end_run(ExitCode::kOutOfMemory);
    }
  }
  const size_t free = kStagingSize - stage_.end;
  *size = want < free ? want : free;
  return stage_.buffer() + stage_.end;
}

bool LibraryFile::filled(size_t n) {
  stage_.end += n;
  if (stage_.end >= kStagingSize) {
    hand_on();
    // The other buffer fills next, once the write that was handed from it is done.
    stage_.current ^= 1;
    if (!behind_.wait(stage_.ticket[stage_.current])) {
      stage_.failed = true;
      note_error();
    }
    stage_.window += kStagingSize;
    stage_.begin = stage_.end = 0;
  }
  return !failed();
}

// The staged bytes to the host, written behind; every few megabytes the host is then asked
// to send what was written on to the disk, once it is written.
void LibraryFile::hand_on() {
  if (f_ == nullptr || stage_.end <= stage_.begin) return;
  const size_t n = stage_.end - stage_.begin;
  compare_.feed(stage_.buffer() + stage_.begin, n);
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
      pc::Worker* writer = &behind_;
      const auto from = static_cast<int64_t>(written - writeback_n);
      const auto length = static_cast<int64_t>(writeback_n);
      sender_.post([writer, ticket, f, from, length] {
        if (writer->wait(ticket)) pc::dos_start_writeback(f, from, length);
        return 0;
      });
    }
  }
  stage_.begin = stage_.end;
}

bool LibraryFile::settle() {
  if (!behind_.wait_all()) {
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
  settle();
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
  if (f_ == nullptr || std::fflush(f_) != 0) {
    note_error();
    return false;
  }
  return !failed();
}

bool LibraryFile::sync() {
  if (!flush()) return false;
  if (!pc::dos_sync(f_)) {
    note_error();
    return false;
  }
  return true;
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
  return flush() && compare_.same();
}

void LibraryFile::discard() {
  error_ = 0;
  restage();  // staged bytes go with the file, once no write uses them
  compare_.stop();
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
