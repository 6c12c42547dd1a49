// SPDX-License-Identifier: Apache-2.0
#include "pc/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace pc {

namespace {

char* map(size_t bytes, int flags) {
  for (;;) {
    void* block =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
    if (block != MAP_FAILED) return static_cast<char*>(block);
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* page_block_alloc(size_t bytes) {
  if (bytes % kLargePage != 0) return map(bytes, MAP_POPULATE);
  // One large page more than asked, then the ends trimmed, so that the block starts on a
  // large-page boundary.
  char* raw = map(bytes + kLargePage, 0);
  const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
  const size_t head = (kLargePage - at % kLargePage) % kLargePage;
  char* block = raw + head;
  if (head > 0) munmap(raw, head);
  if (kLargePage - head > 0) munmap(block + bytes, kLargePage - head);
  // Either advice may be refused (large pages switched off; a kernel before 5.14): the
  // block then has small pages, or gets them as they are touched.
  madvise(block, bytes, MADV_HUGEPAGE);
  madvise(block, bytes, MADV_POPULATE_WRITE);
  return block;
}

void page_block_free(void* block, size_t bytes) {
  if (block != nullptr) munmap(block, bytes);
}

size_t page_size() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace pc
