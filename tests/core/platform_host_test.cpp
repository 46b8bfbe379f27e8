// The host heap's front end: the freed blocks it keeps are bounded, given back
// by PlatformHeapCompact, and out of AddressSanitizer's reach while kept.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/platform.h"

// Present when AddressSanitizer is linked in.
extern "C" int __asan_address_is_poisoned(const volatile void* address) __attribute__((weak));

namespace {

TEST(HostHeapTest, KeepsAtMost64KiBOfFreedBlocksPoisonedUntilTakenAgainOrCompacted) {
  // Without the sanitizer's quarantine glibc may hand out any freed address
  // again, and nothing is poisoned: the host preset always builds with it.
  ASSERT_NE(__asan_address_is_poisoned, nullptr) << "built without AddressSanitizer (use the host preset)";
  void* heap = PlatformHeapCreate();
  constexpr int kBlocks = 200;
  constexpr size_t kSize = 1024;  // 64 of them fill what the heap keeps
  auto round = [heap](std::set<void*>* freed) {
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; i++) blocks.push_back(PlatformHeapAlloc(heap, kSize, 0));
    int again = 0;
    for (void* b : blocks) {
      again += freed->count(b) ? 1 : 0;
      EXPECT_FALSE(__asan_address_is_poisoned(static_cast<char*>(b) + kSize - 1));
    }
    freed->clear();
    for (void* b : blocks) {
      PlatformHeapFree(heap, b);
      EXPECT_TRUE(__asan_address_is_poisoned(b));
      freed->insert(b);
    }
    return again;
  };
  // Each round takes back what the round before left kept: the bound counts
  // the blocks kept now, so taking them, or compacting, makes room again.
  struct Round {
    const char* what;
    bool compact_first;
    int again;  // blocks of the round before handed out again
  } rounds[] = {
      {"the first", false, 0},
      {"the second takes what the first kept", false, 64},
      {"the third: taking them made room", false, 64},
      {"after a compact", true, 0},
      {"the next: the compact made room", false, 64},
  };
  std::set<void*> freed;
  for (const Round& r : rounds) {
    if (r.compact_first) PlatformHeapCompact(heap);
    EXPECT_EQ(round(&freed), r.again) << r.what;
  }
  PlatformHeapDestroy(heap);
}

}  // namespace
