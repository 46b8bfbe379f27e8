/*
 * Drives the block allocator through its create, allocate, free, clear and destroy calls and
 * judges it by its own bookkeeping: total_slots, the lists of full and available chunks, and the
 * shared entry's reference count. Elements come from chunks, so the tests mostly watch when a
 * chunk appears, which list it is on and when it goes. Each test builds its own allocators and
 * destroys them at the end.
 */
#include "core/block_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Follows next until null, so an empty list counts 0.
int Chunks(BlockChunk* c) {
  int n = 0;
  for (; c; c = c->next) n++;
  return n;
}

TEST(BlockAllocatorTest, ChunksAreMadeAtTheMinimumAndFreedWhenEmpty) {
  BlockAllocator* a = BlockAllocatorCreate(24, 16, 256, kBlockNoLock);
  ASSERT_NE(a, nullptr);
  std::vector<void*> first;
  for (int i = 0; i < 16; i++) first.push_back(BlockAlloc(a));
  EXPECT_EQ(a->total_slots, 16);
  EXPECT_EQ(Chunks(a->full_chunks), 1);
  EXPECT_EQ(Chunks(a->available_chunks), 0);
  // The first chunk's 16 slots are all taken, so this call needs a second chunk: 32 slots in
  // total, 15 of them free, which puts the new chunk on the available list.
  void* seventeenth = BlockAlloc(a);
  EXPECT_EQ(a->total_slots, 32);
  EXPECT_EQ(Chunks(a->available_chunks), 1);
  for (void* e : first) BlockFree(a, e);
  EXPECT_EQ(a->total_slots, 16);
  EXPECT_EQ(Chunks(a->full_chunks), 0);
  BlockFree(a, seventeenth);
  EXPECT_EQ(a->total_slots, 0);
  BlockAllocatorDestroy(a);
}

TEST(BlockAllocatorTest, ChunkSizesFollowASixteenthOfWhatIsInUse) {
  BlockAllocator* a = BlockAllocatorCreate(24, 16, 256, kBlockNoLock);
  // A model of the chunk-size rule, checked as the allocator grows.
  int32_t total = 0, in_chunk = 0, left = 0;
  for (int i = 0; i < 10000; i++) {
    if (left == 0) {
      // A sixteenth of the total, rounded down to a multiple of 16. Nothing is freed here, so at
      // this point the total is also the number in use. At 496 slots it gives 16, at 512 it gives
      // 32, and from 4096 on it reaches the 256 limit.
      int32_t n = (total >> 4) & ~15;
      n = n < 16 ? 16 : (n > 256 ? 256 : n);
      total += n;
      in_chunk = n;
      left = n;
    }
    ASSERT_NE(BlockAlloc(a), nullptr);
    left--;
    // Checked after each allocation, so a chunk made one element early or late fails at that step.
    ASSERT_EQ(a->total_slots, total) << i;
  }
  EXPECT_EQ(in_chunk, 256);
  BlockAllocatorDestroy(a);
}

// Element sizes with and without a pointer-size multiple: every element is
// pointer-aligned (its slot header holds a pointer) and keeps its bytes.
TEST(BlockAllocatorTest, ElementsNeverOverlapThroughRandomChurn) {
  for (int32_t size : {24, 13}) {
    BlockAllocator* a = BlockAllocatorCreate(size, 16, 256, 0);
    std::mt19937 random(7);
    std::vector<std::pair<unsigned char*, unsigned char>> live;
    for (int step = 0; step < 50000; step++) {
      // Two steps in three allocate, so the live set keeps growing while random elements leave it.
      if (live.empty() || random() % 3 != 0) {
        auto* e = static_cast<unsigned char*>(BlockAlloc(a));
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(e) % alignof(void*), 0u) << "element size " << size;
        auto tag = static_cast<unsigned char>(step);
        std::memset(e, tag, static_cast<size_t>(size));
        live.emplace_back(e, tag);
      } else {
        size_t k = random() % live.size();
        // The bytes were written when the element was made; a neighbour's write or the allocator's
        // own bookkeeping reaching into them would show here.
        for (int b = 0; b < size; b++) ASSERT_EQ(live[k].first[b], live[k].second) << "element size " << size;
        BlockFree(a, live[k].first);
        live[k] = live.back();
        live.pop_back();
      }
    }
    for (auto& [e, tag] : live) BlockFree(a, e);
    EXPECT_EQ(a->total_slots, 0);
    EXPECT_EQ(a->available_chunks, nullptr);
    EXPECT_EQ(a->full_chunks, nullptr);
    BlockAllocatorDestroy(a);
  }
}

// A slot given back to a full chunk waits as the allocator's pending slot
// (chunk sizes fixed at 2, 3 and 16 slots, inline and locked paths).
TEST(BlockAllocatorTest, ASlotGivenBackToAFullChunkIsTakenNextAndItsChunkStillGoesWhenEmpty) {
  for (int32_t flags : {kBlockNoLock, 0}) {
    for (int32_t n : {2, 3, 16}) {
      BlockAllocator* a = BlockAllocatorCreate(24, n, n, flags);
      std::vector<void*> first, second;  // two full chunks
      for (int i = 0; i < n; i++) first.push_back(BlockAlloc(a));
      for (int i = 0; i < n; i++) second.push_back(BlockAlloc(a));
      BlockFree(a, first[0]);
      EXPECT_EQ(BlockAlloc(a), first[0]) << n;
      BlockFree(a, first[0]);
      // Two full chunks have now each given a slot back, with no allocation in between.
      BlockFree(a, second[0]);
      EXPECT_EQ(BlockAlloc(a), second[0]) << n;  // the later one first
      EXPECT_EQ(a->total_slots, 2 * n) << n;
      BlockFree(a, second[0]);
      // Each chunk has n - 1 slots in use and must last until the final one is freed. With n = 3,
      // total_slots reads 6 before first[1] and first[2] go, then 3.
      for (int i = 1; i < n; i++) {
        EXPECT_EQ(a->total_slots, 2 * n) << n << " " << i;
        BlockFree(a, first[i]);
      }
      EXPECT_EQ(a->total_slots, n) << n;
      for (int i = 1; i < n; i++) {
        EXPECT_EQ(a->total_slots, n) << n << " " << i;
        BlockFree(a, second[i]);
      }
      EXPECT_EQ(a->total_slots, 0) << n;
      EXPECT_EQ(a->available_chunks, nullptr);
      EXPECT_EQ(a->full_chunks, nullptr);
      BlockAllocatorDestroy(a);
    }
  }
}

TEST(BlockAllocatorTest, ClearDropsEveryChunk) {
  BlockAllocator* a = BlockAllocatorCreate(12, 128, 1024, kBlockNoLock);
  // At 128 slots a chunk this takes 8 chunks: seven full and one with 104 slots used, so both
  // lists hold something to clear.
  for (int i = 0; i < 1000; i++) BlockAlloc(a);
  BlockAllocatorClear(a);
  EXPECT_EQ(a->total_slots, 0);
  EXPECT_EQ(a->available_chunks, nullptr);
  EXPECT_EQ(a->full_chunks, nullptr);
  EXPECT_NE(BlockAlloc(a), nullptr);
  BlockAllocatorDestroy(a);
}

TEST(BlockAllocatorTest, SharedAllocatorsAreCountedPerSlotSizeAndFlags) {
  BlockAllocator* a = BlockAllocatorCreate(20, 16, 64, kBlockShared);
  BlockAllocator* b = BlockAllocatorCreate(18, 16, 64, kBlockShared);  // same slot size
  BlockAllocator* c = BlockAllocatorCreate(20, 16, 64, kBlockShared | kBlockNoLock);
  ASSERT_NE(a, nullptr);
  // Rounded up to pointer size, 20 and 18 bytes both come to 24 with 8-byte pointers, or 20 with
  // 4-byte ones.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a->shared_entry->reference_count, 2);
  void* e = BlockAlloc(a);
  BlockAllocatorDestroy(b);
  EXPECT_EQ(a->shared_entry->reference_count, 1);
  BlockFree(a, e);  // still alive after one release
  BlockAllocatorDestroy(a);
  BlockAllocatorDestroy(c);
  BlockAllocator* again = BlockAllocatorCreate(20, 16, 64, kBlockShared);
  // Both earlier references are gone, so counting starts afresh. This needs every other user of
  // the same slot size and flags to have released theirs.
  EXPECT_EQ(again->shared_entry->reference_count, 1);
  BlockAllocatorDestroy(again);
}

TEST(BlockAllocatorTest, BadSizesFailCleanly) {
  EXPECT_EQ(BlockAllocatorCreate(-1, 16, 256, 0), nullptr);
  EXPECT_EQ(BlockAllocatorCreate(1 << 30, 16, 256, 0), nullptr);
  // Bad chunk bounds are clamped to something that works.
  BlockAllocator* a = BlockAllocatorCreate(8, 0, -5, 0);
  ASSERT_NE(a, nullptr);
  void* e = BlockAlloc(a);
  ASSERT_NE(e, nullptr);
  BlockFree(a, e);
  BlockAllocatorDestroy(a);
  EXPECT_EQ(BlockAlloc(nullptr), nullptr);
}

}  // namespace
