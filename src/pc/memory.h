// SPDX-License-Identifier: Apache-2.0
// Large blocks of memory straight from the host, for allocators that carve them up.
#pragma once
#include <cstddef>

namespace pc {

// The host's large page: one page fault (and one page-table entry) for what takes 512
// small pages.
constexpr size_t kLargePage = size_t{2} << 20;

// A zeroed block of bytes (a multiple of the small page size) whose pages are present from
// the start, instead of each page faulting in as it is first touched. A block of whole large
// pages starts on a large-page boundary and asks for large pages: where the host has them,
// its pages cost a tenth of the time that small ones do. When the host has no memory the
// new-handler runs, as for operator new.
void* page_block_alloc(size_t bytes);
void page_block_free(void* block, size_t bytes);
size_t page_size();

}  // namespace pc
