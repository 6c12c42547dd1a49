// SPDX-License-Identifier: Apache-2.0
#include "library/index.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/exit.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/settings.h"
#include "base/state.h"
#include "base/texts.h"
#include "library/volume.h"
#include "pc/files.h"
#include "pc/streams.h"
#include "pc/worker.h"
#include "screen/output.h"

SourceIndex source_index;
OldLibraryIndex old_library_index;

namespace {
[[maybe_unused]] const bool source_registered =
    state_register({[] { index_table_clear(&source_index); }, nullptr});
// The exit routine closes the image's stream as well, or the record would close it a
// second time once the program's objects go.
[[maybe_unused]] const bool old_registered = state_register({[] { discard_old_library_index(); },
                                                             [] {
                                                               old_library_index.image.reset();
                                                               close_old_library_stream();
                                                             }});
}  // namespace

namespace {

// Header and index in two reads, as they lie at the start of the library. Only the bytes
// that really came are parsed, so a short file leaves the lookups short, never garbage.
// A seek or read the host refused sets *error (the bytes before it are parsed all the
// same); a file that ends early does not.
IndexStatus read_index(FILE* stream, IndexTable* table, int* error) {
  index_table_clear(table);
  *error = 0;
  std::vector<uint8_t> bytes(kFlibHeaderSize);
  size_t got = 0;
  if (stream == nullptr) {
    *error = EBADF;
  } else if (std::fseek(stream, 0, SEEK_SET) != 0) {
    *error = errno != 0 ? errno : EIO;
  } else {
    got = pc::dos_read(stream, bytes.data(), kFlibHeaderSize);
  }
  if (got == static_cast<size_t>(kFlibHeaderSize)) {
    size_t length = get_le16(bytes.data() + 9);
    bytes.resize(kFlibHeaderSize + length);
    got += pc::dos_read(stream, bytes.data() + kFlibHeaderSize, length);
  }
  if (stream != nullptr && std::ferror(stream)) *error = errno != 0 ? errno : EIO;
  return index_table_load(table, bytes.data(), got);
}

}  // namespace

IndexStatus read_source_index() {
  int error = 0;
  errno = 0;
  IndexStatus status = read_index(src_stream(), &source_index, &error);
  // Mend: a read the host refused is no damaged index: it is named with the host's reason.
  if (error != 0)
    end_run_unreadable("SOURCE DRIVER LIBRARY NOT READ:", progress.srclib_found, error,
                       ExitCode::kSourceNotOpened);
  if (status != IndexStatus::kOk) {
    // Mend: a damaged index is named rather than read past; what was read whole is kept.
    print_labelled_name("SOURCE LIBRARY INDEX DAMAGED:", progress.srclib_found);
    win_printf(" %s; %u items usable.\n", index_status_text(status), source_index.item_count);
    win_printf(" Press any key to continue.\n");
    beep();
    key_wait(KeyWait::kAcknowledge);
  }
  return status;
}

int read_old_library_index() {
  discard_old_library_index();
  errno = 0;
  pc::DosFile stream(pc::dos_open_unseen(settings().dstlib_path));
  if (!stream) {
    if (errno == ENOENT || errno == ENOTDIR) return -1;
    installed_library_not_read(errno);
  }
  int error = 0;
  errno = 0;
  const IndexStatus status = read_index(stream.get(), &old_library_index, &error);
  if (error != 0) installed_library_not_read(error);
  if (status != IndexStatus::kOk) {
    // Mend: a damaged old index counts as unreadable, so the merge says so.
    index_table_clear(&old_library_index);
    return -1;
  }
  if (settings().update_run) old_library_index.stream = std::move(stream);
  return 0;
}

void source_library_not_read(int error) {
  end_run_unreadable("SOURCE DRIVER LIBRARY NOT READ:", progress.srclib_found, error,
                     ExitCode::kSourceNotOpened);
}

void installed_library_not_read(int error) {
  end_run_unreadable("INSTALLED LIBRARY NOT READ:", settings().dstlib_path, error,
                     ExitCode::kInstalledNotRead);
}

void discard_old_library_index() {
  index_table_clear(&old_library_index);
  old_library_index.header = flib_header{};
  close_old_library_stream();
  old_library_index.image.reset();
}

FILE* old_library_stream() {
  return old_library_index.stream.get();
}

namespace {
pc::Worker closer;  // closes the old library stream behind
}  // namespace

void close_old_library_stream() {
  // The image made behind uses the stream: its jobs end first.
  old_library_index.behind.reset();
  old_library_index.stream.reset();
  closer.reset();
}

void close_old_library_stream_behind() {
  // The copy is done by now (it was waited for); only the close is left to the thread.
  old_library_index.behind.reset();
  FILE* f = pc::dos_untracked(old_library_index.stream.get());
  if (f == nullptr) {
    close_old_library_stream();
    return;
  }
  old_library_index.stream.release();
  closer.post([f] {
    std::fclose(f);
    return 0;
  });
}

namespace {

// Pieces the image is copied and compared in: large enough that a copy of a library of a
// quarter of a gigabyte is not spent on handing pieces between threads (128 KB pieces
// took 1.4 times as long as these), small enough that the three in hand stay in the cache.
constexpr size_t kImagePiece = size_t{1} << 19;
// A check's result when the piece read back is not the piece written.
constexpr int kPieceDiffers = -1;

}  // namespace

ImageCopied old_library_copy_image(const char* to) {
  OldLibraryIndex& old = old_library_index;
  old.image_whole = false;
  old.image_bytes = 0;
  old.image.reset(pc::dos_create_scratch(to));
  if (!old.image) return ImageCopied::kNotCreated;
  record_tmp_image(to);
  // A copy that failed goes at once (with the room it took), errno kept for the message.
  auto failed = [](ImageCopied result) {
    const int error = errno;
    old_library_index.image.reset();
    errno = error;
    return result;
  };
  FILE* from = old.stream.get();
  FILE* copy = old.image.get();
  if (from == nullptr) return failed(ImageCopied::kNotRead);
  pc::dos_reserve(copy, pc::dos_size(from));
  // Three steps at once, each on a thread of its own: piece k is read from the library
  // while piece k-1 is written to the image and piece k-2 is read back and compared. Each
  // piece's check comes after its write, so that a wait for the check tells the first
  // failure of either.
  constexpr int kInHand = 3;
  std::vector<uint8_t> pieces[kInHand] = {std::vector<uint8_t>(kImagePiece),
                                          std::vector<uint8_t>(kImagePiece),
                                          std::vector<uint8_t>(kImagePiece)};
  std::vector<uint8_t> back(kImagePiece);
  pc::Worker writer, checker;
  uint64_t checked[kInHand] = {0, 0, 0};  // each piece's check, before the piece is read into
  // No job may be under way when the image goes: a check that failed passes over the ones
  // after it, whose writes may still be going.
  auto settle = [&] {
    const int error = errno;
    const int failure = checker.wait_all() ? 0 : errno;
    writer.wait_all();
    errno = error;
    return failure;
  };
  int64_t total = 0;
  int failure = 0;  // of a write or a check: an errno, or kPieceDiffers
  for (int k = 0;; k = (k + 1) % kInHand) {
    if (!checker.wait(checked[k])) {
      failure = errno;
      break;
    }
    uint8_t* piece = pieces[k].data();
    const int64_t got = pc::dos_pread(from, piece, kImagePiece, total);
    if (got < 0) {
      settle();
      return failed(ImageCopied::kNotRead);
    }
    if (got == 0) break;
    const auto n = static_cast<size_t>(got);
    const uint64_t written = writer.write_at(copy, piece, n, total);
    checked[k] = checker.post_after(writer, written, [copy, piece, &back, n, at = total] {
      const int64_t came = pc::dos_pread(copy, back.data(), n, at);
      if (came < 0) return errno != 0 ? errno : EIO;
      return came == static_cast<int64_t>(n) && std::memcmp(piece, back.data(), n) == 0
                 ? 0
                 : kPieceDiffers;
    });
    total += got;
  }
  const int later = settle();
  if (failure == 0) failure = later;
  // A copy that differs from the library is no failure of the copy: the next step finds
  // the image is not the library.
  if (failure != 0 && failure != kPieceDiffers) {
    errno = failure;
    return failed(ImageCopied::kNotWritten);
  }
  // Nothing beyond what was copied.
  old.image_whole = failure == 0 && pc::dos_size(copy) == total;
  old.image_bytes = total;
  return total > 0 ? ImageCopied::kYes : failed(ImageCopied::kEmpty);
}

bool old_library_use_image() {
  OldLibraryIndex& old = old_library_index;
  // The library at dstlib_path is still the file the copy was read from, as long as it was
  // then: one that was replaced or has grown or shrunk since this run read it is not the
  // library the image stands for.
  errno = 0;
  pc::DosFile installed(pc::dos_open_unseen(settings().dstlib_path));
  // A library that cannot be looked at is no other library: it is named as unreadable.
  if (!installed && errno != ENOENT && errno != ENOTDIR) installed_library_not_read(errno);
  pc::FileId now, then;
  if (installed && (!pc::dos_file_id(installed.get(), &now) ||
                    (old.stream && !pc::dos_file_id(old.stream.get(), &then))))
    installed_library_not_read(errno);
  const int64_t size = installed ? pc::dos_size(installed.get()) : -1;
  if (installed && size < 0) installed_library_not_read(errno);
  const bool same = old.image && old.image_whole && installed && old.stream && now == then &&
                    size == old.image_bytes;
  // Mend: the image is read through the stream that was verified, never opened again by a
  // name that may by then be another file's.
  if (same) old.stream = std::move(old.image);
  old.image.reset();
  return same;
}

// The image made behind: the host copies the library into it a step at a time, on a
// thread of its own, and another reads each step back beside the library and compares
// them, each check after its step's copy; what is checked so far is what may be read from
// the image.
class ImageCopy {
 public:
  ImageCopy(pc::DosFile installed, FILE* image, int64_t total)
      : installed_(std::move(installed)), image_(image), total_(total) {}
  ~ImageCopy() { stop(); }
  ImageCopy(const ImageCopy&) = delete;
  ImageCopy& operator=(const ImageCopy&) = delete;

  void start() {
    uint64_t copied = 0;
    for (int64_t at = 0; at < total_; at += kStep) {
      const int64_t n = total_ - at < kStep ? total_ - at : kStep;
      copied = copier_.post([this, at, n] { return copy(at, n); });
      checks_.push_back(
          checker_.post_after(copier_, copied, [this, at, n] { return check(at, n); }));
    }
    // Nothing beyond: the library has not grown since its size was taken.
    ended_ = checker_.post_after(copier_, copied, [this] {
      uint8_t more = 0;
      return pc::dos_pread(installed_.get(), &more, 1, total_) == 0 &&
                     pc::dos_size(image_) == total_
                 ? 0
                 : kNotTheSame;
    });
  }

  // Until [0, end) is checked (all of it, and nothing beyond, when end < 0), or the copy or
  // a check of it failed.
  bool wait_for(int64_t end, bool* copy_failed, int* error) {
    if (end == 0) return true;
    const bool past = end < 0 || end > total_;
    if (checker_.wait(past ? ended_ : checks_[static_cast<size_t>((end - 1) / kStep)]))
      return end < 0 || end <= total_;
    const int failure = errno;
    *copy_failed = failure != kNotTheSame;
    *error = failure == kNotTheSame || failure == kNoReason ? 0 : failure;
    return false;
  }

  // Every job done or passed over; nothing uses the files after this.
  void stop() {
    stopping_ = true;
    checker_.wait_all();  // after it, every copy a check waited for is done
    copier_.wait_all();
    checker_.reset();
    copier_.reset();
  }

 private:
  static constexpr int64_t kStep = int64_t{4} << 20;
  static constexpr size_t kPiece = size_t{1} << 19;
  // A check's result when the image is not the library (or either cannot be read back),
  // and a copy's when the host gave no reason.
  static constexpr int kNotTheSame = -1;
  static constexpr int kNoReason = -2;

  int copy(int64_t at, int64_t n) {
    if (stopping_) return 0;
    errno = 0;
    if (pc::dos_copy_range(installed_.get(), at, image_, at, n)) return 0;
    return errno != 0 ? errno : kNoReason;
  }

  int check(int64_t at, int64_t n) {
    if (stopping_) return 0;
    if (ours_.empty()) {
      ours_.resize(kPiece);
      theirs_.resize(kPiece);
    }
    for (int64_t done = 0; done < n;) {
      const size_t piece =
          n - done < static_cast<int64_t>(kPiece) ? static_cast<size_t>(n - done) : kPiece;
      const auto want = static_cast<int64_t>(piece);
      if (pc::dos_pread(image_, ours_.data(), piece, at + done) != want ||
          pc::dos_pread(installed_.get(), theirs_.data(), piece, at + done) != want ||
          std::memcmp(ours_.data(), theirs_.data(), piece) != 0)
        return kNotTheSame;
      done += want;
    }
    return 0;
  }

  pc::DosFile installed_;  // kept open while it is copied from
  FILE* image_;            // the old library stream's
  const int64_t total_;
  std::atomic<bool> stopping_{false};
  pc::Worker copier_, checker_;
  std::vector<uint64_t> checks_;        // each step's check, in the library's order
  uint64_t ended_ = 0;                  // the check that nothing lies beyond
  std::vector<uint8_t> ours_, theirs_;  // the checker's
};

ImageCopied old_library_copy_image_behind(const char* to) {
  OldLibraryIndex& old = old_library_index;
  old.behind.reset();
  old.image_whole = false;
  old.image_bytes = 0;
  if (!old.stream) return ImageCopied::kNotRead;
  const int64_t total = pc::dos_size(old.stream.get());
  if (total < 0) return ImageCopied::kNotRead;
  if (total == 0) return ImageCopied::kEmpty;
  old.image.reset(pc::dos_create_scratch(to));
  if (!old.image) return ImageCopied::kNotCreated;
  record_tmp_image(to);
  // The library at dstlib_path is still the file this run read, as long as it was then.
  pc::DosFile installed(pc::dos_open_unseen(settings().dstlib_path));
  pc::FileId now, then;
  if (!installed || !pc::dos_file_id(installed.get(), &now) ||
      !pc::dos_file_id(old.stream.get(), &then) || !(now == then) ||
      pc::dos_size(installed.get()) != total) {
    old.image.reset();
    return ImageCopied::kNotTheLibrary;
  }
  pc::dos_reserve(old.image.get(), total);
  old.image_bytes = total;
  // Mend: the image is read through this run's own descriptor, never opened again by a
  // name that may by then be another file's; the library is copied from the stream that
  // was read, kept open until the copy is done.
  pc::DosFile from = std::move(old.stream);
  old.stream = std::move(old.image);
  old.behind = std::make_shared<ImageCopy>(std::move(from), old.stream.get(), total);
  old.behind->start();
  return ImageCopied::kYes;
}

bool old_library_image_ready(int64_t end, bool* copy_failed) {
  OldLibraryIndex& old = old_library_index;
  *copy_failed = false;
  if (!old.behind) return true;
  int error = 0;
  if (old.behind->wait_for(end, copy_failed, &error)) {
    if (end < 0) old.image_whole = true;
    return true;
  }
  // An image that is not the library is read no more.
  old.behind.reset();
  old.stream.reset();
  errno = error;
  return false;
}

const index_item* find_source_item(const char* name) {
  return index_table_find(source_index, name);
}

const index_item* find_old_item(const char* name) {
  return index_table_find(old_library_index, name);
}
