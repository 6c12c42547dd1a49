// SPDX-License-Identifier: Apache-2.0
// Memory for the catalogue's records and their texts.
//
// A catalogue of 100,000 printers was 200,000 heap blocks (each record and its profile
// message), every one with a header of its own and every new page of the heap faulted in
// on its own. The arena carves records from a few large blocks whose pages come in whole
// (pc::page_block_alloc). A
// released piece goes on a list of its size and serves the next request of that size;
// clear() gives every block back.
//
// In the AddressSanitizer build the bytes behind each piece and every released piece are
// poisoned, so a write past a record or a use after its release is reported as it is for a
// heap block.
#pragma once
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define DRVSET_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DRVSET_ARENA_ASAN 1
#endif
#endif

class RecordArena {
 public:
  // Pieces are aligned for any record (they hold pointers) and sized in steps of this.
  static constexpr size_t kGrain = alignof(void*);
  // Larger pieces (none of today's records) are heap blocks of their own.
  static constexpr size_t kLargest = 256;

  RecordArena() = default;
  RecordArena(const RecordArena&) = delete;
  RecordArena& operator=(const RecordArena&) = delete;
  RecordArena(RecordArena&& other) noexcept;
  RecordArena& operator=(RecordArena&& other) noexcept;
  ~RecordArena();

  // size bytes; never null (out of memory goes to the new-handler). Inline for the common
  // case, a piece cut from the newest block: it runs for every record.
  void* allocate(size_t size) {
#ifndef DRVSET_ARENA_ASAN
    const size_t step = (size + kGrain - 1) / kGrain * kGrain;
    if (size != 0 && size <= kLargest && free_[step / kGrain] == nullptr &&
        static_cast<size_t>(end_ - next_) >= step) {
      void* piece = next_;
      next_ += step;
      return piece;
    }
#endif
    return allocate_elsewhere(size);
  }
  // Takes back a piece that allocate(size) gave, with that same size.
  void release(void* piece, size_t size);
  // Gives every block back; every piece is gone.
  void clear();

  // Bytes the arena holds from the host, its blocks' headers included (tests).
  size_t reserved() const {
    return reserved_;
  }

 private:
  struct Block;
  struct FreePiece;

  void* allocate_elsewhere(size_t size);
  void* carve(size_t step);

  Block* blocks_ = nullptr;  // newest first
  char* next_ = nullptr;     // the newest block's unused bytes run from next_ to end_
  char* end_ = nullptr;
  size_t reserved_ = 0;
  FreePiece* free_[kLargest / kGrain + 1] = {};
};
