// The low arena's memory on Windows: the free regions below the limit,
// lowest first, at the system's 64 KiB granularity.
#include <windows.h>

#include "registry_test_heap.h"

void* LowArenaMapBelow(uintptr_t limit, size_t bytes) {
  for (uintptr_t at = 0x10000; at < limit;) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(reinterpret_cast<void*>(at), &region, sizeof region) == 0) break;
    auto start = reinterpret_cast<uintptr_t>(region.BaseAddress);
    uintptr_t end = start + region.RegionSize;
    uintptr_t aligned = (start + 0xFFFF) & ~uintptr_t(0xFFFF);
    if (region.State == MEM_FREE && aligned + bytes <= end && aligned + bytes <= limit)
      if (void* base = VirtualAlloc(reinterpret_cast<void*>(aligned), bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))
        return base;
    at = end > at ? end : at + 0x10000;
  }
  return nullptr;
}

void LowArenaUnmapAt(void* base, size_t) { VirtualFree(base, 0, MEM_RELEASE); }
