// SPDX-License-Identifier: Apache-2.0
#include "catalogue/arena.h"

#include <cstdint>
#include <new>
#include <utility>

#include "pc/memory.h"

#ifdef DRVSET_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

#ifdef DRVSET_ARENA_ASAN
// Poisoned bytes behind every piece, so that a write past its end is caught.
constexpr size_t kRedzone = 16;
void poison(const void* p, size_t n) {
  ASAN_POISON_MEMORY_REGION(p, n);
}
void unpoison(const void* p, size_t n) {
  ASAN_UNPOISON_MEMORY_REGION(p, n);
}
#else
constexpr size_t kRedzone = 0;
void poison(const void*, size_t) {}
void unpoison(const void*, size_t) {}
#endif

// Blocks start small and double, so that a catalogue of a few thousand printers takes no
// more than it uses; from the fifth on they are large pages, which a catalogue of 100,000
// printers needs four of. (A large page is resident whole once touched: 4,000 printers in
// one would hold 2 MB for their 350 KB.)
constexpr size_t kFirstBlock = size_t{64} << 10;
constexpr size_t kLastSmallBlock = size_t{512} << 10;

size_t round_up(size_t n, size_t to) {
  return (n + to - 1) / to * to;
}

}  // namespace

struct RecordArena::Block {
  Block* next;
  size_t bytes;
};

struct RecordArena::FreePiece {
  FreePiece* next;
};

static_assert(RecordArena::kLargest % RecordArena::kGrain == 0);

RecordArena::RecordArena(RecordArena&& other) noexcept {
  *this = std::move(other);
}

RecordArena& RecordArena::operator=(RecordArena&& other) noexcept {
  if (this == &other) return *this;
  clear();
  blocks_ = std::exchange(other.blocks_, nullptr);
  next_ = std::exchange(other.next_, nullptr);
  end_ = std::exchange(other.end_, nullptr);
  reserved_ = std::exchange(other.reserved_, 0);
  for (size_t i = 0; i < sizeof free_ / sizeof free_[0]; ++i)
    free_[i] = std::exchange(other.free_[i], nullptr);
  return *this;
}

RecordArena::~RecordArena() {
  clear();
}

void* RecordArena::carve(size_t step) {
  const size_t need = step + kRedzone;
  if (static_cast<size_t>(end_ - next_) < need) {
    // What is left of the block before is too little for this piece and stays unused.
    size_t bytes = blocks_ == nullptr                 ? kFirstBlock
                   : blocks_->bytes < kLastSmallBlock ? blocks_->bytes * 2
                                                      : pc::kLargePage;
    const size_t header = round_up(sizeof(Block), kGrain);
    bytes = round_up(bytes < header + need ? header + need : bytes, pc::page_size());
    auto* block = static_cast<Block*>(pc::page_block_alloc(bytes));
    block->next = blocks_;
    block->bytes = bytes;
    blocks_ = block;
    reserved_ += bytes;
    next_ = reinterpret_cast<char*>(block) + header;
    end_ = reinterpret_cast<char*>(block) + bytes;
    poison(next_, static_cast<size_t>(end_ - next_));
  }
  char* piece = next_;
  next_ += need;
  return piece;
}

// A free piece of the size, a new piece (in a new block when the newest is used up) or a
// heap block.
void* RecordArena::allocate_elsewhere(size_t size) {
  if (size > kLargest) return ::operator new(size);
  const size_t step = round_up(size == 0 ? 1 : size, kGrain);
  FreePiece*& list = free_[step / kGrain];
  void* piece;
  if (list != nullptr) {
    piece = list;
    unpoison(piece, sizeof(FreePiece));
    list = list->next;
    poison(piece, step);
  } else {
    piece = carve(step);
  }
  unpoison(piece, size);
  return piece;
}

void RecordArena::release(void* piece, size_t size) {
  if (piece == nullptr) return;
  if (size > kLargest) {
    ::operator delete(piece);
    return;
  }
  const size_t step = round_up(size == 0 ? 1 : size, kGrain);
  unpoison(piece, step);
  auto* freed = static_cast<FreePiece*>(piece);
  FreePiece*& list = free_[step / kGrain];
  freed->next = list;
  list = freed;
  poison(piece, step);
}

void RecordArena::clear() {
  while (blocks_ != nullptr) {
    Block* block = blocks_;
    blocks_ = block->next;
    const size_t bytes = block->bytes;
    // The host may hand the same pages out again, to someone who has not poisoned them.
    unpoison(block, bytes);
    pc::page_block_free(block, bytes);
  }
  next_ = end_ = nullptr;
  reserved_ = 0;
  for (FreePiece*& list : free_) list = nullptr;
}
