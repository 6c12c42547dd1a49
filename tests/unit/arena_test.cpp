// SPDX-License-Identifier: Apache-2.0
// The catalogue's record arena: pieces that never overlap across many blocks, released
// pieces served again by size, and everything given back at once.
#include "catalogue/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

struct Piece {
  unsigned char* at;
  size_t size;
  unsigned char mark;
};

// Fills every piece with its own byte, so a piece that overlaps another shows as a wrong byte.
Piece take(RecordArena& arena, size_t size, unsigned char mark) {
  auto* at = static_cast<unsigned char*>(arena.allocate(size));
  std::memset(at, mark, size);
  return {at, size, mark};
}

void expect_intact(const std::vector<Piece>& pieces) {
  for (const Piece& p : pieces) {
    for (size_t i = 0; i < p.size; ++i) {
      if (p.at[i] != p.mark) {
        ADD_FAILURE() << "piece of " << p.size << " bytes was overwritten at byte " << i;
        return;
      }
    }
  }
}

TEST(RecordArena, PiecesOfManyBlocksNeverOverlap) {
  RecordArena arena;
  std::vector<Piece> pieces;
  // Some 6 MB: the small blocks and several large ones, pieces of every size up to the largest.
  for (int i = 0; i < 50000; ++i) {
    const size_t size = 1 + static_cast<size_t>(i * 37) % RecordArena::kLargest;
    Piece p = take(arena, size, static_cast<unsigned char>(i));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.at) % RecordArena::kGrain, 0u) << size;
    pieces.push_back(p);
  }
  expect_intact(pieces);
}

TEST(RecordArena, ReleasedPieceServesItsSizeOnly) {
  RecordArena arena;
  std::vector<Piece> kept = {take(arena, 24, 1), take(arena, 70, 2), take(arena, 24, 3)};
  void* freed = arena.allocate(70);
  arena.release(freed, 70);
  // Another size leaves it alone; the same size (to the grain) gets it back.
  Piece other = take(arena, 24, 4);
  EXPECT_NE(other.at, freed);
  Piece same = take(arena, 72, 5);
  EXPECT_EQ(same.at, freed);
  EXPECT_NE(arena.allocate(70), freed) << "a piece is served once";
  kept.push_back(other);
  kept.push_back(same);
  expect_intact(kept);
}

TEST(RecordArena, LargePiecesAndEmptyOnes) {
  RecordArena arena;
  std::vector<Piece> pieces = {take(arena, RecordArena::kLargest + 1, 7), take(arena, 5000, 8),
                               take(arena, 1, 9)};
  void* empty = arena.allocate(0);
  EXPECT_NE(empty, nullptr);
  expect_intact(pieces);
  arena.release(pieces[0].at, pieces[0].size);
  arena.release(pieces[1].at, pieces[1].size);
  arena.release(empty, 0);
  arena.release(nullptr, 12);
}

TEST(RecordArena, ClearAndMoveGiveEverythingBack) {
  RecordArena arena;
  for (int i = 0; i < 30000; ++i) arena.allocate(88);
  EXPECT_GT(arena.reserved(), size_t{2} << 20);
  void* freed = arena.allocate(40);
  arena.release(freed, 40);
  arena.clear();
  EXPECT_EQ(arena.reserved(), 0u);
  std::vector<Piece> pieces = {take(arena, 40, 1), take(arena, 40, 2)};
  expect_intact(pieces);

  // A catalogue is reset by assigning a fresh one: the arena moved into keeps its pieces,
  // the one it replaced is given back.
  RecordArena other;
  take(other, 64, 3);
  other = std::move(arena);
  EXPECT_EQ(arena.reserved(), 0u);
  EXPECT_GT(other.reserved(), 0u);
  expect_intact(pieces);
  pieces.push_back(take(arena, 16, 4));
  expect_intact(pieces);
}

#ifdef DRVSET_ARENA_ASAN
// In the sanitizer build the arena's pieces are watched as heap blocks are.
TEST(RecordArenaDeathTest, UseAfterReleaseIsReported) {
  RecordArena arena;
  auto* piece = static_cast<char*>(arena.allocate(40));
  arena.allocate(40);
  arena.release(piece, 40);
  EXPECT_DEATH(piece[3] = 'x', "use-after-poison");
}

TEST(RecordArenaDeathTest, WritePastThePieceIsReported) {
  RecordArena arena;
  auto* piece = static_cast<char*>(arena.allocate(13));
  arena.allocate(13);
  piece[12] = 'x';
  EXPECT_DEATH(piece[13] = 'x', "use-after-poison");
}
#endif

}  // namespace
