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

// The staging buffer: the piece the file is handed to the host in. Its size is a multiple
// of the page, and of the buffer's alignment, so each piece starts on a page of the file
// and of memory alike.
constexpr size_t kStagingSize = 1 << 20;
constexpr size_t kStagingAlign = 4096;
// How much is written before the host is asked to put it on the disk.
constexpr uint64_t kWritebackStep = 4 << 20;

}  // namespace

void LibraryFile::Staging::Free::operator()(uint8_t* p) const {
  std::free(p);
}

std::string LibraryFile::temp_name(const char* dstpath, const char* dstlib) {
  return std::string(dstpath) +
         (ascii_equal_nocase(dstlib, kTempLibraryName) ? kTempLibraryNameAlt : kTempLibraryName);
}

LibraryFile::Created LibraryFile::create(const char* dstpath, const char* dstlib) {
  discard();
  std::string temp = temp_name(dstpath, dstlib);
  if (temp.size() >= sizeof run.tmp_library) {
    errno = ENAMETOOLONG;
    return Created::kNo;
  }
  // Whatever is at the name stays: it may be another's, and only one run writes here.
  f_ = pc::dos_create_exclusive(temp.c_str(), 0666);
  if (f_ == nullptr) return errno == EEXIST ? Created::kNameTaken : Created::kNo;
  temp_ = temp;
  record_tmp_library(temp.c_str());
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
  if (!stage_.buffer) {
    stage_.buffer.reset(static_cast<uint8_t*>(std::aligned_alloc(kStagingAlign, kStagingSize)));
    if (!stage_.buffer) end_run(ExitCode::kOutOfMemory);
  }
  const size_t free = kStagingSize - stage_.end;
  *size = want < free ? want : free;
  return stage_.buffer.get() + stage_.end;
}

bool LibraryFile::filled(size_t n) {
  stage_.end += n;
  if (stage_.end >= kStagingSize) {
    hand_on();
    stage_.window += kStagingSize;
    stage_.begin = stage_.end = 0;
  }
  return !failed();
}

// The staged bytes to the host; the piece that has filled up is then sent on to the disk.
void LibraryFile::hand_on() {
  if (f_ == nullptr || stage_.end <= stage_.begin) return;
  const size_t n = stage_.end - stage_.begin;
  if (!stage_.failed && pc::dos_write(f_, stage_.buffer.get() + stage_.begin, n) != n)
    stage_.failed = true;
  stage_.begin = stage_.end;
  const uint64_t written = stage_.window + stage_.end;
  if (!stage_.failed && written - stage_.writeback_from >= kWritebackStep) {
    pc::dos_start_writeback(f_, static_cast<int64_t>(stage_.writeback_from),
                            static_cast<int64_t>(written - stage_.writeback_from));
    stage_.writeback_from = written;
  }
}

void LibraryFile::reserve(uint64_t bytes) {
  if (f_ != nullptr) pc::dos_reserve(f_, static_cast<int64_t>(bytes));
}

bool LibraryFile::flush() {
  hand_on();
  return f_ != nullptr && std::fflush(f_) == 0 && !failed();
}

bool LibraryFile::sync() {
  return flush() && pc::dos_sync(f_);
}

bool LibraryFile::commit(const char* destination) {
  const bool staged_out = flush();
  FILE* f = f_;
  f_ = nullptr;
  if (f == nullptr || pc::dos_close(f) != 0 || !staged_out ||
      !pc::dos_replace(temp_.c_str(), destination)) {
    discard();
    return false;
  }
  temp_.clear();
  forget_tmp_library();
  stage_ = Staging{std::move(stage_.buffer)};  // the next file starts afresh
  return true;
}

void LibraryFile::discard() {
  stage_ = Staging{std::move(stage_.buffer)};  // staged bytes go with the file
  if (f_ != nullptr) {
    pc::dos_close(f_);
    f_ = nullptr;
  }
  if (!temp_.empty()) {
    pc::dos_remove(temp_.c_str());
    temp_.clear();
    forget_tmp_library();
  }
}
