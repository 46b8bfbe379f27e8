// Private heaps: a block keeps its contents and a zero-filled one comes back
// zeroed, however often its memory has been handed out before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/platform.h"

namespace {

struct Live {
  unsigned char* block;
  size_t size;
  unsigned char fill;  // every byte of the block holds it
};

bool Holds(const unsigned char* block, size_t from, size_t to, unsigned char value) {
  return std::all_of(block + from, block + to, [value](unsigned char b) { return b == value; });
}

TEST(PlatformHeapTest, BlocksKeepTheirContentsThroughReuseReallocationAndCompaction) {
  void* heap = PlatformHeapCreate();
  ASSERT_NE(heap, nullptr);
  std::mt19937 rng(20261225);
  // Mostly the sizes a heap's front end keeps, some beyond them.
  auto size_of = [&rng] {
    return rng() % 8 == 0 ? static_cast<size_t>(rng() % 6000) : static_cast<size_t>(rng() % 2200);
  };
  std::vector<Live> live;
  unsigned char next_fill = 1;
  for (int step = 0; step < 20000; step++) {
    const unsigned op = rng() % 3;
    const int zero = static_cast<int>(rng() & 1);
    if (op == 0 || live.empty()) {
      const size_t size = size_of();
      auto* b = static_cast<unsigned char*>(PlatformHeapAlloc(heap, size, zero));
      ASSERT_NE(b, nullptr);
      if (zero) {
        ASSERT_TRUE(Holds(b, 0, size, 0)) << "step " << step << ", " << size << " bytes";
      }
      std::memset(b, next_fill, size);
      live.push_back({b, size, next_fill++});
    } else {
      const size_t i = rng() % live.size();
      Live& l = live[i];
      ASSERT_TRUE(Holds(l.block, 0, l.size, l.fill)) << "step " << step;
      if (op == 1) {
        PlatformHeapFree(heap, l.block);
        live[i] = live.back();
        live.pop_back();
      } else {
        const size_t size = size_of();
        auto* b = static_cast<unsigned char*>(PlatformHeapRealloc(heap, l.block, size, zero));
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(Holds(b, 0, std::min(size, l.size), l.fill)) << "step " << step;
        if (zero && size > l.size) {
          ASSERT_TRUE(Holds(b, l.size, size, 0)) << "step " << step;
        }
        std::memset(b, next_fill, size);
        l = {b, size, next_fill++};
      }
    }
    if (step % 5000 == 4999) PlatformHeapCompact(heap);
  }
  for (const Live& l : live) EXPECT_TRUE(Holds(l.block, 0, l.size, l.fill));
  PlatformHeapCompact(nullptr);
  // What is still allocated, and what the heap keeps, goes with it.
  PlatformHeapDestroy(heap);
}

}  // namespace
