#include "builder/library_file.h"

#include <cerrno>

#include "base/exit.h"
#include "base/settings.h"
#include "pc/ascii.h"
#include "pc/dosfs.h"
#include "screen/util.h"

namespace {

// The destination's stream buffer. 20,480 bytes did for diskettes; a disk writes and syncs
// a file given in 1 MB pieces at twice the speed.
constexpr size_t kDestinationBuffer = 1 << 20;
// Handed no buffer, the C library keeps its own block-sized one whatever size is asked.
// Static, so that it outlives the stream even when the run ends with the stream open.
char destination_buffer[kDestinationBuffer];

}  // namespace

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
  if (std::setvbuf(f_, destination_buffer, _IOFBF, kDestinationBuffer) != 0)
    end_run(ExitCode::kOutOfMemory);
  return Created::kYes;
}

bool LibraryFile::write(const void* bytes, size_t size) {
  if (f_ == nullptr) return false;
  std::fwrite(bytes, 1, size, f_);
  return !failed();
}

bool LibraryFile::flush() {
  return f_ != nullptr && std::fflush(f_) == 0 && !failed();
}

bool LibraryFile::sync() {
  return flush() && pc::dos_sync(f_);
}

bool LibraryFile::commit(const char* destination) {
  FILE* f = f_;
  f_ = nullptr;
  if (f == nullptr || pc::dos_close(f) != 0 || !pc::dos_replace(temp_.c_str(), destination)) {
    discard();
    return false;
  }
  temp_.clear();
  forget_tmp_library();
  return true;
}

void LibraryFile::discard() {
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
