// The registry test's runtime heap: the functions of core/heap.h over a
// platform heap, as runtime/core/heap.cpp has them (registry_test_heap.cpp
// takes that file's place in the test's link), and a low arena.
//
// A 32-bit Windows heap may give a record an address below the static limit,
// inside the table's range; a 64-bit host heap never does. While the low
// arena is in use, MemoryAlloc and MemoryAllocRaw hand out zero-filled blocks
// from memory the test mapped there, in ascending order, so that the registry
// meets such records on every build. Arena blocks are never reused: freeing
// one does nothing, and the memory goes when the arena is unmapped.
#pragma once

#include <cstddef>
#include <cstdint>

// Maps bytes of memory wholly below limit for the arena; false when no free
// space there is large enough.
bool LowArenaMap(uintptr_t limit, size_t bytes);
// Sends allocations to the arena (on) or to the platform heap (off).
void LowArenaUse(bool on);
// The address the next arena block gets.
uintptr_t LowArenaNext();
// One past the arena's last byte, 0 while none is mapped.
uintptr_t LowArenaEnd();
// Stops using the arena and unmaps it; no block of it may be used after.
void LowArenaUnmap();

// The system's side, one source per platform (registry_test_arena_*.cpp):
// bytes of fresh zeroed memory wholly below limit, or 0; and giving it back.
void* LowArenaMapBelow(uintptr_t limit, size_t bytes);
void LowArenaUnmapAt(void* base, size_t bytes);
